// Answers parsed into media objects: item building, dropped resources, links that are no
// web addresses, containers, item attributes, the success check and the filter.
#include "upnp/webservice/WebServiceTestHelpers.h"

#include <gtest/gtest.h>

using namespace webservice_test;

namespace {

const std::wstring kFeed = LR"(<?xml version="1.0"?>
<rss xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Channel</title>
<item><title>  LIVE at Five </title><guid>g1</guid><enclosure url="http://h/1.flv" type="video/x-flv"/>
  <category>Pop</category><category>Rock</category></item>
<item><title>Archive</title><guid>g2</guid><enclosure url="http://h/2.swf" type="application/x-shockwave-flash"/>
  <category>Jazz</category></item>
<item><guid>g3</guid></item>
</channel></rss>)";

const std::vector<Entry> kFeedEntries = {
    {L"dc:title", L"{./title}", L"."},
    {L"res", L"{./enclosure/@url}", L"./enclosure"},
    {L"res@protocolInfo", L"http-get:*:{./enclosure/@type}:*", L"./enclosure"},
    {L"upnp:genre", L"{./category}", L"./category"},
    {L"@id", L"{./guid}", L"."},
};

}

TEST(ResponseParsingTest, FeedItemsCarryTitlesResourcesGenresAndIds)
{
    ComPtr<WebServiceResultParsingInfo> info = MakeInfo(L"/rss/channel/item", kFeedEntries);
    ParseOutcome outcome = ParseAnswer(*info, kFeed);
    EXPECT_EQ(S_OK, outcome.result);
    ASSERT_EQ(3u, outcome.items.size());

    const MediaObject& first = *outcome.items[0];
    EXPECT_EQ((std::vector<std::wstring>{L"LIVE at Five"}), ValuesOf(first, L"dc:title"));
    EXPECT_EQ((std::vector<std::wstring>{L"http://h/1.flv"}), ValuesOf(first, L"res"));
    EXPECT_EQ(L"http-get:*:video/x-flv:*", first.GetElementValue(L"res", L"protocolInfo"));
    EXPECT_EQ((std::vector<std::wstring>{L"Pop", L"Rock"}), ValuesOf(first, L"upnp:genre"));
    EXPECT_EQ(L"g1", first.GetAttribute(L"id"));
    EXPECT_EQ(L"object.item", first.upnpClass.GetText());
    EXPECT_TRUE(first.IsRestricted());
    EXPECT_FALSE(first.IsSearchable());
    EXPECT_FALSE(first.IsContainer());

    // The flash resource is dropped; values of one item never leak into the next.
    EXPECT_TRUE(ValuesOf(*outcome.items[1], L"res").empty());
    EXPECT_EQ((std::vector<std::wstring>{L"Jazz"}), ValuesOf(*outcome.items[1], L"upnp:genre"));
    EXPECT_TRUE(ValuesOf(*outcome.items[2], L"dc:title").empty());
    EXPECT_TRUE(ValuesOf(*outcome.items[2], L"upnp:genre").empty());
}

TEST(ResponseParsingTest, LinksThatAreNoWebAddressesAreNotListedAndSuchArtIsLeftOut)
{
    const std::wstring feed = LR"feed(<?xml version="1.0"?>
<rss xmlns:media="http://search.yahoo.com/mrss/"><channel>
<item><title>Script</title><enclosure url="javascript:alert(1)"/></item>
<item><title>File</title><enclosure url="file:///etc/passwd"/></item>
<item><title>Data</title><enclosure url="data:video/mp4;base64,AAAA"/></item>
<item><title>Path</title><enclosure url="/etc/passwd"/></item>
<item><title>Web</title><enclosure url="http://h/1.mp4"/><media:thumbnail url="/home/user/face.jpg"/></item>
</channel></rss>)feed";
    ComPtr<WebServiceResultParsingInfo> info =
        MakeInfo(L"/rss/channel/item", {{L"dc:title", L"{./title}", L"."},
                                        {L"res", L"{./enclosure/@url}", L"."},
                                        {L"upnp:albumArtURI", L"{./media:thumbnail/@url}", L"."}});
    ParseOutcome outcome = ParseAnswer(*info, feed);
    EXPECT_EQ(S_OK, outcome.result);
    ASSERT_EQ(1u, outcome.items.size());
    EXPECT_EQ((std::vector<std::wstring>{L"Web"}), ValuesOf(*outcome.items[0], L"dc:title"));
    EXPECT_EQ((std::vector<std::wstring>{L"http://h/1.mp4"}), ValuesOf(*outcome.items[0], L"res"));
    EXPECT_TRUE(ValuesOf(*outcome.items[0], L"upnp:albumArtURI").empty());
}

TEST(ResponseParsingTest, ClassEntriesAndUnmatchedRoots)
{
    ComPtr<WebServiceResultParsingInfo> folders =
        MakeInfo(L"/rss/channel/item", {{L"upnp:class", L"object.container.storageFolder", L"."}});
    ParseOutcome outcome = ParseAnswer(*folders, kFeed);
    ASSERT_EQ(3u, outcome.items.size());
    EXPECT_TRUE(outcome.items[0]->IsContainer());
    EXPECT_EQ(L"object.container.storageFolder", outcome.items[0]->upnpClass.GetText());

    ComPtr<WebServiceResultParsingInfo> other = MakeInfo(L"/feed/entry", kFeedEntries);
    EXPECT_TRUE(ParseAnswer(*other, kFeed).items.empty());
}

TEST(ResponseParsingTest, AFailedSuccessCheckEndsTheParseAndKeepsEarlierItems)
{
    const std::wstring answer = LR"(<rsp stat="ok"><photos><photo id="1"/><photo id="2"/></photos></rsp>)";
    ComPtr<WebServiceResultParsingInfo> info = MakeInfo(L"/rsp/photos/photo", {{L"@id", L"{./@id}", L"."}});
    info->SetSuccessCheck(Bstr(L"/rsp/@stat").Get(), Bstr(L"ok").Get());
    EXPECT_EQ(2u, ParseAnswer(*info, answer).items.size());

    ParseOutcome failed = ParseAnswer(*info, LR"(<rsp stat="fail"><photos><photo id="1"/></photos></rsp>)");
    EXPECT_TRUE(FAILED(failed.result));
    EXPECT_TRUE(failed.items.empty());

    // An element check fails at its end, after the items before it.
    info->SetSuccessCheck(Bstr(L"/rsp/state").Get(), Bstr(L"ok").Get());
    ParseOutcome late = ParseAnswer(*info, LR"(<rsp><photos><photo id="1"/></photos><state>bad</state>
        <photos><photo id="2"/></photos></rsp>)");
    EXPECT_TRUE(FAILED(late.result));
    EXPECT_EQ(1u, late.items.size());
}

TEST(ResponseParsingTest, FilterTermsKeepMatchingItems)
{
    struct FilterCase {
        const wchar_t* filter;
        std::vector<std::wstring> ids;
    };
    const FilterCase cases[] = {
        {L"dc:title contains \"live\"", {L"g1"}},
        {L"upnp:genre = \"rock\"", {L"g1"}},
        {L"dc:title doesNotContain \"live\"", {L"g2"}},
        {L"dc:title exists false", {L"g3"}},
        {L"res@protocolInfo exists true or upnp:genre = \"jazz\"", {L"g1", L"g2"}},
        {L"upnp:class derivedfrom \"object.item\" and dc:title < \"b\"", {L"g2"}},
    };
    for (const FilterCase& test : cases) {
        ComPtr<WebServiceResultParsingInfo> info = MakeInfo(L"/rss/channel/item", kFeedEntries);
        info->SetFilter(Bstr(test.filter).Get());
        std::vector<std::wstring> ids;
        for (const auto& item : ParseAnswer(*info, kFeed).items)
            ids.emplace_back(item->GetAttribute(L"id"));
        EXPECT_EQ(test.ids, ids) << test.filter;
    }
}
