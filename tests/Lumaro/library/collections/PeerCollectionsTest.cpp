// The collections over three servers in the suite's private network namespace: the
// program's own library (the in-process server on the content-service fixture), the
// media server program on "another computer" with a copy of that library, and MiniDLNA
// with three generated MP3s.
#include "CollectionTestHelpers.h"
#include "Lumaro/library/AppTestHost.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "common/TextEncoders.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "support/OtherComputer.h"
#include "support/ServerUdns.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <unistd.h>

using app_test::AppTestHost;
using collections_test::SourceTitles;

namespace {

using collections_test::AudioCriteria;
using test_support::OtherUdn;
using test_support::OwnUdn;

// A test body starts only once this process can find both the second server and MiniDLNA, so a
// missing title or row in a test comes from the collections and not from slow discovery. The
// second server works on a copy of library A, which is why nearly every title exists twice under
// different device ids.
class PeerCollectionsTest : public ::testing::Test {
protected:
    // The order of the steps gives each server its identity. The UDN and the allowed peers are
    // written first while otherFolders is the only DmsFolders, then again with OwnUdn once own
    // exists. Creating own earlier would send the other server's settings to the wrong place.
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        if (access(control_test::MiniDlna, X_OK) != 0)
            GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
        const std::wstring libraryA = services_test::ContentLibrary::Get().DataFolder();
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OtherUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        const std::string otherData = otherFolders.DataFolder();
        // SQLite can hold committed data in the write-ahead log that has not reached the main file
        // yet, so the copy takes both; the log may also be absent. File names are appended without
        // a separator, so both folder paths must end in one.
        for (const char* file : {"MediaLibrary.db", "MediaLibrary.db-wal"}) {
            if (std::filesystem::exists(WideToUtf8(libraryA) + file))
                std::filesystem::copy_file(WideToUtf8(libraryA) + file, otherData + file);
        }
        own = std::make_unique<dms_test::DmsFolders>();
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OwnUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        // Loaded after AllowPeers, so that the filter of this process takes in the peer address
        // just written.
        GetUpnpAddressFilter().Load();

        // "Snow" is also a title in library A and its copy, which gives the tests one title that
        // all three servers share; "Apple" and "Zebra" come from MiniDLNA alone.
        ASSERT_TRUE(control_test::MakePeerFolder(miniDlnaFolder, "Tracks", {"Zebra", "Apple", "Snow"}));
        miniDlna = std::make_unique<control_test::MiniDlnaPeer>(miniDlnaFolder);
        ASSERT_TRUE(miniDlna->Start());
        ASSERT_TRUE(other.Start(LUMARO_DMS_PROGRAM,
                                {"LUMARO_DATA_DIR=" + otherData, "LUMARO_RUNTIME_DIR=" + otherFolders.RuntimeFolder(),
                                 "LSAN_OPTIONS=exitcode=23"}));

        host = std::make_unique<AppTestHost>(WideToUtf8(libraryA));
        ASSERT_EQ(S_OK, host->CreateResult());
        // Discovery runs in the background, hence the polling for up to 40 seconds. The null
        // out-pointers ask only whether a server is known.
        ASSERT_TRUE(host->RunUntil(
            [&] {
                UpnpManager* manager = host->Object()->Manager();
                return SUCCEEDED(manager->FindServerByUdn(OtherUdn, nullptr))
                    && SUCCEEDED(manager->FindServerByName(L"Tracks", nullptr));
            },
            std::chrono::seconds(40)));
    }

    // Runs after a skipped or failed SetUp too, so miniDlna may be null. SIGCONT comes first
    // because a test that failed between SIGSTOP and SIGCONT leaves the server stopped, and a
    // stopped process does not act on SIGTERM. The host goes before the servers it talks to.
    void TearDown() override
    {
        other.Signal(SIGCONT);
        host.reset();
        other.Stop();
        if (miniDlna)
            miniDlna->Stop(SIGTERM);
    }

    // A synchronous audio search sorted by title; its rows' titles.
    std::vector<std::wstring> Search(bool allowDuplicates, ComPtr<ISearchResult>& result)
    {
        HRESULT hr = E_FAIL;
        std::vector<std::wstring> titles;
        host->Run([&] {
            // The last of the three flags is false, which makes the call wait for its rows instead
            // of returning early. ReleaseAndGetAddressOf drops the result of an earlier search, so
            // a caller may pass the same pointer again and again.
            hr = host->App()->Search(Bstr(AudioCriteria).Get(), Bstr(L"*").Get(), Bstr(L"+dc:title").Get(),
                                     allowDuplicates ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                     VARIANT{}, result.ReleaseAndGetAddressOf());
            ComPtr<IListDataSource> source;
            if (SUCCEEDED(hr))
                result->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
            if (source)
                titles = SourceTitles(source.Get());
        });
        EXPECT_EQ(S_OK, hr);
        return titles;
    }

    static std::wstring DeviceOf(ISearchResultItem* item)
    {
        Bstr id;
        if (item)
            item->GetDeviceId(&id);
        return std::wstring(id.view());
    }

    // Members are destroyed from the last to the first: the host and the server processes are gone
    // before the folders they work in.
    dms_test::DmsFolders otherFolders;
    // A pointer, unlike otherFolders, because it may be created only after the other server's
    // settings are written.
    std::unique_ptr<dms_test::DmsFolders> own;
    test_support::TemporaryFolder miniDlnaFolder{"lumaro-minidlna"};
    std::unique_ptr<control_test::MiniDlnaPeer> miniDlna;
    OtherComputer other;
    std::unique_ptr<AppTestHost> host;
};

TEST_F(PeerCollectionsTest, TheServerListAndOneSearchSpanTheThreeServers)
{
    ComPtr<ISearchResultContainer> root;
    host->Run([&] {
        ASSERT_EQ(S_OK,
                  host->App()->GetContainer(Bstr(L"").Get(), Bstr(L"").Get(), Bstr(L"*").Get(), Bstr(L"").Get(),
                                            VARIANT_FALSE, root.GetAddressOf()));
    });
    ComPtr<IListDataSource> servers;
    ASSERT_EQ(S_OK, root->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(servers.GetAddressOf())));
    // GetContainer returns before the list is complete; the rows arrive while the host runs.
    ASSERT_TRUE(host->RunUntil([&] { return servers->GetCount() == 3; }));
    host->Run([&] {
        const std::vector<std::wstring> names = SourceTitles(servers.Get());
        const auto tracks = std::find(names.begin(), names.end(), L"Tracks");
        ASSERT_NE(names.end(), tracks);
        ComPtr<IBrowseItem> miniDlnaItem;
        // The position in the data source is also the index for get_Item, so the row found by name
        // can be opened by number.
        ASSERT_EQ(S_OK, root->get_Item(static_cast<LONG>(tracks - names.begin()), miniDlnaItem.GetAddressOf()));
        ComPtr<ISearchResultContainer> top;
        ASSERT_EQ(S_OK,
                  miniDlnaItem->GetContainer(Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE, top.GetAddressOf()));
        Bstr text;
        top->GetId(&text);
        // "0" is the id of the root object in a UPnP ContentDirectory. Its parent is reported here
        // as an empty string.
        EXPECT_EQ(L"0", text.view());
        top->GetParentId(&text);
        EXPECT_EQ(L"", text.view());
        top->GetTitle(&text);
        EXPECT_EQ(L"Tracks", text.view());
        LONG count = 0;
        top->get_Count(&count);
        EXPECT_GT(count, 0);
        root->Disconnect();
    });

    // The library's own tracks, the copy's (all shared ones again) and MiniDLNA's, merged
    // and sorted; a shared title appears once. MiniDLNA is asked nothing until its
    // search capabilities have come.
    std::vector<std::wstring> expected = services_test::SearchLibrary(AudioCriteria).Titles();
    expected.insert(expected.end(), {L"Apple", L"Snow", L"Zebra"});
    // Uses the user's collation, since ordering by character code could place titles differently
    // from the search. Sorting has to come before std::unique, which removes only neighbours:
    // "Snow" from library A and "Snow" from MiniDLNA become adjacent, and one stays.
    std::stable_sort(expected.begin(), expected.end(), [](const std::wstring& left, const std::wstring& right) {
        return CompareStringUserDefault(left, right) < 0;
    });
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ComPtr<ISearchResult> result;
    std::vector<std::wstring> merged;
    // merged starts empty, so at least one search is made. Each further attempt repeats the whole
    // search until MiniDLNA's titles are in it, at most 40 times.
    for (int attempt = 0; attempt < 40 && merged != expected; ++attempt)
        merged = Search(false, result);
    ASSERT_EQ(expected, merged);
    host->Run([&] {
        LONG total = 0;
        result->get_total(&total);
        // Library A's audio items, the copy's shared ones (all but "Secret"), MiniDLNA's three.
        const LONG libraryA = static_cast<LONG>(services_test::SearchLibrary(AudioCriteria).total);
        // The total counts the servers' items before equal titles are merged, so it exceeds the
        // number of rows. If library A had 10 audio items, it would be 10 + 9 + 3 = 22.
        EXPECT_EQ(libraryA + (libraryA - 1) + 3, total);
        result->Disconnect();
    });

    // With duplicates, "Snow" is a row per server, and GetItemByTitle finds the first.
    merged = Search(true, result);
    // One row each from the library, its copy and MiniDLNA.
    EXPECT_EQ(3, std::count(merged.begin(), merged.end(), L"Snow"));
    host->Run([&] {
        const auto first = std::find(merged.begin(), merged.end(), L"Snow");
        ComPtr<ISearchResultItem> byTitle;
        ComPtr<ISearchResultItem> byIndex;
        ASSERT_EQ(S_OK, result->GetItemByTitle(Bstr(L"Snow").Get(), byTitle.GetAddressOf()));
        ASSERT_EQ(S_OK, result->get_Item(static_cast<LONG>(first - merged.begin()), byIndex.GetAddressOf()));
        // All three rows have the same title, so the device id is what shows that both calls mean
        // the same row.
        EXPECT_EQ(DeviceOf(byIndex.Get()), DeviceOf(byTitle.Get()));
        result->Disconnect();
    });
}

// The other computer's server stops answering while a script waits for a search; the
// user cancels through the frame.
TEST_F(PeerCollectionsTest, ACancelledWaitAnswersAbortAndTheRequestEndsAtTheHostLater)
{
    // A stopped process keeps its sockets open but answers nothing, so the request hangs instead
    // of failing at once as it would with a server that had ended.
    other.Signal(SIGSTOP);
    app_test::RecordingProgressSink& frame = *host->frame->sink;
    // The cancel goes through the UI thread's queue, so it comes while the script waits:
    // one that came while the search was still being offered to the servers would end
    // each server's part unasked.
    std::thread user([&] {
        // BeginWait shows that the script is now waiting. A failed ASSERT here leaves only this
        // lambda; the cancel is then never posted.
        ASSERT_TRUE(dms_test::WaitUntil([&] { return frame.Count("BeginWait") >= 1; }));
        host->Object()->PostToUiThread([&] { frame.cancel = true; });
    });
    HRESULT hr = S_OK;
    ComPtr<ISearchResult> result;
    host->Run([&] {
        hr = host->App()->Search(Bstr(AudioCriteria).Get(), Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE,
                                 VARIANT_FALSE, VARIANT_FALSE, VARIANT{}, result.GetAddressOf());
    });
    user.join();
    // The frame's recorded calls are printed on failure, as they show how far the wait got.
    EXPECT_EQ(E_ABORT, hr) << ::testing::PrintToString(frame.Calls());
    EXPECT_FALSE(result);
    // Cleared before the server runs again, because the flag would also cancel the later request
    // below.
    frame.cancel = false;
    other.Signal(SIGCONT);
    // The aborted call has long returned, yet its request is still open. Its end reaches the frame
    // only after the continued server has answered.
    EXPECT_TRUE(host->RunUntil([&] { return frame.Count("EndWait 0x00000000") == 1; }));
    // A later request through the frame is a query again.
    host->Run([&] {
        // With the last flag true the call does not wait: it returns S_OK at once, and the frame
        // sees a query, whose EndQuery is awaited below, instead of a wait.
        hr = host->App()->Search(Bstr(AudioCriteria).Get(), Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE,
                                 VARIANT_FALSE, VARIANT_TRUE, VARIANT{}, result.ReleaseAndGetAddressOf());
    });
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(host->RunUntil([&] { return frame.Count("EndQuery") == 1; }, std::chrono::seconds(30)));
    host->Run([&] {
        // Disconnected and released inside Run while the host still exists; TearDown destroys the
        // host before the local result would go out of scope.
        result->Disconnect();
        result.Reset();
    });
}

}
