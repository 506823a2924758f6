// The content and connection actions answering a peer: each answer is written through
// the test responder and read back by the client side of the same action.
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/CdsActions.h"
#include "upnp/soap/CmActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace services_test;

namespace {

// Object ids are decimal text in the actions. A title the fixture does not hold would give -1 and
// so the id "-1".
std::wstring Id(std::int64_t id)
{
    return std::to_wstring(id);
}

std::vector<SortCriterion> Sort(const std::wstring& text)
{
    std::vector<SortCriterion> sort;
    // A parse failure is recorded but does not stop the test: the caller still gets whatever Parse
    // left in the vector.
    EXPECT_EQ(S_OK, UpnpSortCriteria::Parse(text, sort));
    return sort;
}

bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    return text.starts_with(start);
}

}

TEST(ContentServerRoleTest, BrowseOfAFolderPagesSortsAndNamesTheRequestsAddress)
{
    ContentLibrary& library = ContentLibrary::Get();
    // The address is kept in network byte order: on a little-endian machine 0x0100007F lies in
    // memory as 7F 00 00 01, which the URL checked below spells as 127.0.0.1.
    const ServerAddressRecord addresses{5555, {0x0100007F}};
    const ServerAnswer answer = RunServerRole(
        uaiBrowse,
        [&](UpnpAction& action) {
            auto& browse = static_cast<CdsBrowseAction&>(action);
            browse.objectId = Id(library.Id(L"Songs"));
            browse.browseFlag = ubfBrowseDirectChildren;
            browse.sortCriteria = Sort(L"+dc:title");
            // Sorted by title the children begin Beach, Bells, Dunes, Frost. Starting at index 1
            // skips Beach, and a count of three then gives Bells, Dunes and Frost, so the page
            // comes out right only if the sort runs before the paging.
            browse.startingIndex = 1;
            browse.requestedCount = 3;
        },
        &addresses);
    ASSERT_EQ(S_OK, answer.hr);
    // Eleven shared children; the unshared track is not one of them.
    ASSERT_EQ(4u, answer.calls.size());
    EXPECT_EQ(L"object Bells", answer.calls[0]);
    EXPECT_EQ(L"object Dunes", answer.calls[1]);
    EXPECT_EQ(L"object Frost", answer.calls[2]);
    // The closing call carries the total and then the returned count. The total stays at eleven
    // because it counts the children before paging. Matching the start alone leaves the rest of
    // the call out of the comparison.
    EXPECT_TRUE(StartsWith(answer.calls[3], L"browse 11 3 ")) << answer.calls[3];
    EXPECT_NE(std::string::npos, answer.body.find("http://127.0.0.1:5555/media/R"));
    // The peer gets a streaming URL made with the address passed in; the path on this disk must
    // not appear in the answer.
    EXPECT_EQ(std::string::npos, answer.body.find(library.MediaPath("bells.mp3")));
}

TEST(ContentServerRoleTest, AnEmptyContainerAnswersAnEmptyResultAndTheCounters)
{
    ContentLibrary& library = ContentLibrary::Get();
    const ServerAnswer answer = RunServerRole(uaiBrowse, [&](UpnpAction& action) {
        auto& browse = static_cast<CdsBrowseAction&>(action);
        browse.objectId = Id(library.Id(L"Road Trip"));
        browse.browseFlag = ubfBrowseDirectChildren;
    });
    ASSERT_EQ(S_OK, answer.hr);
    // With no objects to report, the closing call is the sole one.
    ASSERT_EQ(1u, answer.calls.size());
    EXPECT_TRUE(StartsWith(answer.calls[0], L"browse 0 0 ")) << answer.calls[0];
    EXPECT_NE(std::string::npos, answer.body.find("<NumberReturned>0</NumberReturned><TotalMatches>0</TotalMatches>"));
}

TEST(ContentServerRoleTest, SearchWithCriteriaAnswersTheMatchesInOrder)
{
    const ServerAnswer answer = RunServerRole(uaiSearch, [](UpnpAction& action) {
        auto& search = static_cast<CdsSearchAction&>(action);
        search.containerId = L"0";
        EXPECT_EQ(
            S_OK,
            UpnpSearchCriteria::ParseText(L"upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"B\"",
                                          search.searchCriteria));
        // Three tracks have the artist B: Wall, Gate and Frost, the last on an album of artist A,
        // so the match is on the track's own artist. Descending titles put Wall first and Frost
        // last.
        search.sortCriteria = Sort(L"-dc:title");
    });
    ASSERT_EQ(S_OK, answer.hr);
    ASSERT_EQ(4u, answer.calls.size());
    EXPECT_EQ(L"object Wall", answer.calls[0]);
    EXPECT_EQ(L"object Gate", answer.calls[1]);
    EXPECT_EQ(L"object Frost", answer.calls[2]);
    EXPECT_TRUE(StartsWith(answer.calls[3], L"search 3 3 ")) << answer.calls[3];
}

TEST(ContentServerRoleTest, TextThatIsNotAsciiArrivesWhole)
{
    ContentLibrary& library = ContentLibrary::Get();
    const ServerAnswer answer = RunServerRole(uaiBrowse, [&](UpnpAction& action) {
        // No browse flag is set, so the action's default applies: the object itself comes back,
        // followed by the closing call, which makes two calls.
        static_cast<CdsBrowseAction&>(action).objectId = Id(library.Id(L"Ünïcode Ω 日本"));
    });
    ASSERT_EQ(S_OK, answer.hr);
    ASSERT_EQ(2u, answer.calls.size());
    EXPECT_EQ(L"object Ünïcode Ω 日本", answer.calls[0]);
}

TEST(ContentServerRoleTest, CapabilitiesConnectionsAndProtocols)
{
    const ServerAnswer search = RunServerRole(uaiGetSearchCapabilities, [](UpnpAction&) {});
    ASSERT_EQ(S_OK, search.hr);
    EXPECT_NE(std::string::npos, search.body.find("<SearchCaps>*</SearchCaps>"));
    EXPECT_EQ(std::vector<std::wstring>{L"search-caps all none"}, search.calls);

    const ServerAnswer sort = RunServerRole(uaiGetSortCapabilities, [](UpnpAction&) {});
    EXPECT_NE(std::string::npos, sort.body.find("<SortCaps>*</SortCaps>"));

    const ServerAnswer connections = RunServerRole(uaiGetCurrentConnectionIDs, [](UpnpAction&) {});
    ASSERT_EQ(S_OK, connections.hr);
    EXPECT_NE(std::string::npos, connections.body.find("<ConnectionIDs>0</ConnectionIDs>"));
    EXPECT_EQ(std::vector<std::wstring>{L"connection-ids 0"}, connections.calls);

    const std::wstring sources[] = {L"audio/lpcm", L"audio/mpeg",     L"audio/x-mpeg",  L"audio/mpg",
                                    L"audio/mp3",  L"video/mpeg",     L"video/mpeg2",   L"video/x-mpeg",
                                    L"video/mpg",  L"video/MP1S",     L"image/jpeg",    L"image/jpg",
                                    L"image/bmp",  L"image/x-ms-bmp", L"audio/mpegurl", L"audio/x-mpegurl"};
    // The expected text follows the order of the list, so a reordered protocol table fails here as
    // much as a missing type. For example, audio/mpeg adds " source:http-get:*:audio/mpeg:*".
    std::wstring expected = L"protocol-info";
    for (const std::wstring& type : sources)
        expected += L" source:http-get:*:" + type + L":*";
    // The Sink goes out empty; the client's comma-list reader takes that as one empty entry.
    expected += L" sink:";
    // The second round must give the same sixteen sources: a list that grew with the first answer,
    // or was used up by it, would show here.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const ServerAnswer protocols = RunServerRole(uaiGetProtocolInfo, [](UpnpAction&) {});
        ASSERT_EQ(S_OK, protocols.hr);
        EXPECT_EQ(std::vector<std::wstring>{expected}, protocols.calls);
    }
}

TEST(ContentServerRoleTest, ARefusedCreateObjectAnswersNothing)
{
    ContentLibrary& library = ContentLibrary::Get();
    const ServerAnswer answer = RunServerRole(uaiCreateObject, [&](UpnpAction& action) {
        auto& create = static_cast<CdsCreateObjectAction&>(action);
        create.containerId = Id(library.Id(L"Songs"));
        create.elements.text = ItemDidl(L"<dc:title>Passwords</dc:title><res>/etc/passwd</res>");
    });
    EXPECT_EQ(UPNP_E_BAD_METADATA, answer.hr);
    EXPECT_TRUE(answer.body.empty());
    // The refusal must leave nothing behind either. The library is shared by the process, so a
    // leftover item would also change the child count of "Songs" that the browse test expects.
    EXPECT_TRUE(SearchLibrary(L"dc:title = \"Passwords\"").objects.empty());
}
