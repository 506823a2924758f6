// The application object's web-service results against a loopback server: a list filled
// by rules given from a script, the whole answer as a document, and answers that arrive
// later than the call.
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/collections/SearchResult.h"
#include "common/MediaFileTypes.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace {

// Two items that differ in title and media type. The upper-case LIVE is deliberate input for the
// lower-case filter, and the channel's own title must not be counted among the items.
const char kFeed[] = "<?xml version=\"1.0\"?><rss><channel><title>News</title>"
                     "<item><title>LIVE at Five</title><enclosure url=\"http://h/1.mp4\" type=\"video/mp4\"/></item>"
                     "<item><title>Archive</title><enclosure url=\"http://h/2.mp3\" type=\"audio/mpeg\"/></item>"
                     "</channel></rss>";

class WebServiceResultTest : public ::testing::Test {
protected:
    // Waits for the application to report ready, so tests can call it at once. The flag starts as
    // false, so a failing IsReady call counts as not ready.
    void SetUp() override
    {
        // The empty wide literal in front makes the joined path literal wide, since the source
        // folder macro is a narrow string.
        MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L"");
        host = std::make_unique<app_test::AppTestHost>(folders.DataFolder());
        ASSERT_EQ(host->CreateResult(), S_OK);
        ASSERT_TRUE(host->RunUntil([&] {
            VARIANT_BOOL ready = VARIANT_FALSE;
            host->App()->IsReady(&ready);
            return ready != VARIANT_FALSE;
        }));
    }
    void TearDown() override { host.reset(); }

    std::wstring Url(const std::string& path) const
    {
        const std::string url = server.Url(path);
        return std::wstring(url.begin(), url.end());
    }

    test_support::TestHttpServer server;
    folder_test::IsolatedFolders folders;
    std::unique_ptr<app_test::AppTestHost> host;
};

}

// The rules make one row per item element and fill its properties from paths relative to the item.
// The filter then keeps "LIVE at Five", although it is written in lower case, and drops "Archive",
// so the count is 1.
TEST_F(WebServiceResultTest, AScriptGivesTheRulesAndReadsTheItems)
{
    server.Add(test_support::HttpReply::Ok(kFeed, "application/rss+xml"));
    // The list is read directly after the call, which needs the load to finish within it; the last
    // argument is false for that. The text is put together before Disconnect, while the list still
    // holds its rows.
    ASSERT_EQ(S_OK,
              host->LoadScript(L"function load(url) {"
                               L"  var info = lumaro.CreateWebServiceParserInfo();"
                               L"  info.SetItemParserCount(1);"
                               L"  info.SetItemParserPath(0, '/rss/channel/item');"
                               L"  info.AddItemParserEntry(0, 'dc:title', '{./title}', '.');"
                               L"  info.AddItemParserEntry(0, 'res', '{./enclosure/@url}', './enclosure');"
                               L"  info.AddItemParserEntry(0, 'upnp:class', '{$classFromMIME(./enclosure/@type)}',"
                               L"                          './enclosure');"
                               L"  info.SetFilter('dc:title contains \"live\"');"
                               L"  var list = lumaro.GetWebServiceResult(url, false, info, false);"
                               L"  var item = list.Item(0);"
                               L"  var text = list.Count + ' ' + list.GetItemTitle(0) + ' ' + item.GetRes() + ' '"
                               L"      + item.GetClass();"
                               L"  list.Disconnect();"
                               L"  return text;"
                               L"}"));
    // The view points into a temporary string, which lives until the end of this whole statement
    // and therefore through the script call.
    Variant answer = host->CallScript(L"load", {Variant(std::wstring_view(Url("/feed.xml")))});
    // A script that throws gives no string, so the first script error is shown as the reason if
    // there is one.
    ASSERT_EQ(VT_BSTR, answer.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
    EXPECT_EQ(L"1 LIVE at Five http://h/1.mp4 object.item.videoItem", BstrView(answer.bstrVal));
}

TEST_F(WebServiceResultTest, ListsNeedRulesAndCarryClassesAndResources)
{
    server.Add(test_support::HttpReply::Ok(kFeed, "application/rss+xml"));
    host->Run([&] {
        ComPtr<ISearchResult> list;
        // Without rules the call is refused. The request count at the end of the test shows that
        // it was refused before anything was fetched.
        EXPECT_EQ(E_INVALIDARG,
                  host->App()->GetWebServiceResult(Bstr(Url("/feed.xml")).Get(), VARIANT_FALSE, nullptr, VARIANT_FALSE,
                                                   list.GetAddressOf()));
        ComPtr<ILumaroWebServiceResultParsingInfo> info;
        ASSERT_EQ(S_OK, host->App()->CreateWebServiceParserInfo(info.GetAddressOf()));
        // The rules go into parser 0, so the count is set before the path and the entries refer to
        // that index.
        info->SetItemParserCount(1);
        info->SetItemParserPath(0, Bstr(L"/rss/channel/item").Get());
        info->AddItemParserEntry(0, Bstr(L"dc:title").Get(), Bstr(L"{./title}").Get(), Bstr(L".").Get());
        info->AddItemParserEntry(0, Bstr(L"upnp:class").Get(), Bstr(L"{$classFromMIME(./enclosure/@type)}").Get(),
                                 Bstr(L"./enclosure").Get());
        ASSERT_EQ(S_OK,
                  host->App()->GetWebServiceResult(Bstr(Url("/feed.xml")).Get(), VARIANT_FALSE, info.Get(),
                                                   VARIANT_FALSE, list.GetAddressOf()));
        LONG count = 0;
        list->get_Count(&count);
        // No filter is set this time, so both items become rows.
        EXPECT_EQ(2, count);
        ComPtr<IListDataSource> source;
        list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        Bstr objectClass;
        // Row 1 is the second item, whose audio/mpeg type is turned into the audio class by the
        // rule above.
        source->GetItemProperty(1, L"upnp:class", L"", &objectClass);
        EXPECT_EQ(L"object.item.audioItem", objectClass.view());
        list->Disconnect();
    });
    // Only the call with rules reached the server; a 2 here would mean that the refused call had
    // sent its request as well.
    EXPECT_EQ(1u, server.Requests().size());
}

// Covers both ways of loading: the first result has its document when the call returns, the second
// gets it later. The replies carry no path prefix and are queued in the order of the two calls.
TEST_F(WebServiceResultTest, DocumentsArriveWholeAndOnlyOnceLoaded)
{
    server.Add(test_support::HttpReply::Ok(kFeed, "application/rss+xml"));
    test_support::HttpReply late = test_support::HttpReply::Ok(kFeed, "application/rss+xml");
    // Long enough for the check right after the second call to run before the answer arrives.
    late.stallBeforeStatus = std::chrono::milliseconds(500);
    server.Add(late);
    host->Run([&] {
        ComPtr<ISearchResultXML> result;
        ASSERT_EQ(S_OK,
                  host->App()->GetWebServiceResultXML(Bstr(Url("/now.xml")).Get(), VARIANT_FALSE, VARIANT_FALSE,
                                                      result.GetAddressOf()));
        EXPECT_EQ(E_POINTER, result->GetXMLDoc(nullptr));
        ComPtr<IXMLDOMDocument> document;
        ASSERT_EQ(S_OK, result->GetXMLDoc(document.GetAddressOf()));
        ASSERT_TRUE(document);
        ComPtr<IXMLDOMNodeList> titles;
        // The path asks for titles inside items only, so the channel title is left out and 2 of
        // the 3 titles match.
        ASSERT_EQ(S_OK, document->selectNodes(L"//item/title", titles.GetAddressOf()));
        LONG length = 0;
        titles->get_length(&length);
        EXPECT_EQ(2, length);
    });
    ComPtr<ISearchResultXML> later;
    host->Run([&] {
        ASSERT_EQ(S_OK,
                  host->App()->GetWebServiceResultXML(Bstr(Url("/later.xml")).Get(), VARIANT_FALSE, VARIANT_TRUE,
                                                      later.GetAddressOf()));
        ComPtr<IXMLDOMDocument> document;
        // A document that hasn't arrived is reported as success with an empty pointer, so callers
        // must test the pointer and not the result code.
        EXPECT_EQ(S_OK, later->GetXMLDoc(document.GetAddressOf()));
        EXPECT_FALSE(document);
    });
    // Each round asks again with a new pointer, since the result object stays the same and only
    // its document appears.
    ASSERT_TRUE(host->RunUntil([&] {
        ComPtr<IXMLDOMDocument> document;
        later->GetXMLDoc(document.GetAddressOf());
        return document != nullptr;
    }));
    // Released inside Run, like the calls that used it, and before TearDown destroys the host.
    host->Run([&] { later = nullptr; });
}

// Checks that the document's nodes can be used from script. The loop puts a space before each
// title, giving "2: LIVE at Five Archive". The first enclosure then adds its type, its parent's
// name item, and 2 for its url and type attributes.
TEST_F(WebServiceResultTest, AScriptWalksTheDocument)
{
    server.Add(test_support::HttpReply::Ok(kFeed, "application/rss+xml"));
    ASSERT_EQ(S_OK,
              host->LoadScript(L"function walk(url) {"
                               L"  var doc = lumaro.GetWebServiceResultXML(url, false, false).GetXMLDoc();"
                               L"  var titles = doc.selectNodes('/rss/channel/item/title');"
                               L"  var text = titles.length + ':';"
                               L"  for (var i = 0; i < titles.length; i++) text += ' ' + titles.item(i).text;"
                               L"  var enclosure = doc.documentElement.selectSingleNode('//enclosure');"
                               L"  return text + ' ' + enclosure.getAttribute('type') + ' '"
                               L"      + enclosure.parentNode.nodeName + ' ' + enclosure.attributes.length;"
                               L"}"));
    Variant answer = host->CallScript(L"walk", {Variant(std::wstring_view(Url("/doc.xml")))});
    ASSERT_EQ(VT_BSTR, answer.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
    EXPECT_EQ(L"2: LIVE at Five Archive video/mp4 item 2", BstrView(answer.bstrVal));
}
