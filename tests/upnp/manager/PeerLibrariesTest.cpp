// The result lists over three real servers in the suite's private network namespace:
// the in-process server on the fixture library, the media server program on "another
// computer" with a copy of that library, and MiniDLNA on a folder of generated MP3s.
#include "common/TextEncoders.h"
#include "idl/ContentDirectoryClient.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/ComIdentity.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/gena/EventRecorders.h"
#include "upnp/manager/ResultListTestHelpers.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include <unistd.h>

using namespace manager_test;

namespace {

// Starts the servers and a manager for each test, and offers searches whose rows are checked
// against a shadow list. Tests that need MiniDLNA skip themselves when it is not installed; the
// others run with two servers.
class PeerLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        const std::wstring libraryA = services_test::ContentLibrary::Get().DataFolder();
        ASSERT_TRUE(other.Prepare());
        // The copy has to be in place before the other server starts on that folder further down.
        // As both libraries begin alike, an id from the fixture library is valid on either server.
        CopyLibrary(WideToUtf8(libraryA), other.DataFolder());
        GetUpnpAddressFilter().Load();

        // Without the program, miniDlna stays null, and that is what the tests and the wait below
        // look at.
        if (access(control_test::MiniDlna, X_OK) == 0) {
            ASSERT_TRUE(control_test::MakePeerFolder(miniDlnaFolder, "Tracks", {"Zebra", "Apple", "Mango"}));
            miniDlna = std::make_unique<control_test::MiniDlnaPeer>(miniDlnaFolder);
            ASSERT_TRUE(miniDlna->Start());
        }
        ASSERT_TRUE(other.Start());

        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        manager->Start(libraryA, true);
        ASSERT_TRUE(manager->WaitReady(20000));
        ASSERT_EQ(S_OK, manager->FindServerByUdn(L"", local.GetAddressOf()));
        // The predicate runs many times, so remote is released before each lookup rather than
        // overwritten with its reference still held. MiniDLNA is merely looked up by name; its
        // entry is not kept.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return SUCCEEDED(manager->FindServerByUdn(OtherUdn, remote.ReleaseAndGetAddressOf()))
                    && (!miniDlna || SUCCEEDED(manager->FindServerByName(L"Tracks", nullptr)));
            },
            std::chrono::seconds(40)));
    }

    // GoogleTest calls this even when an ASSERT ended SetUp early, hence the null checks. The
    // manager is stopped before the servers it talks to.
    void TearDown() override
    {
        if (manager)
            manager->Stop();
        manager.reset();
        other.Stop();
        if (miniDlna)
            miniDlna->Stop(SIGTERM);
    }

    // The file names are appended directly, so both folder paths must end with a separator. SQLite
    // can keep committed changes in the -wal file until a checkpoint, so the database file alone
    // might lack recent rows; the -wal file may also be absent, which is why each file is tested
    // for.
    static void CopyLibrary(const std::string& from, const std::string& to)
    {
        for (const char* file : {"MediaLibrary.db", "MediaLibrary.db-wal"}) {
            if (std::filesystem::exists(from + file))
                std::filesystem::copy_file(from + file, to + file);
        }
    }

    // An audio search sorted by title, settled; empty when it did not finish.
    std::vector<std::wstring> Search(IMediaServerEntry* server, BOOL allowDuplicates, ComPtr<ISortedResultList>& search)
    {
        // A single criterion on the class. Derived from, rather than equal, also finds subclasses
        // such as object.item.audioItem.musicTrack.
        std::vector<SearchCriterion> criteria(1);
        criteria[0].property = L"upnp:class";
        criteria[0].value = L"object.item.audioItem";
        criteria[0].op = usoDerivedFrom;
        // Replaced for each search, so the counters a test reads afterwards belong to the last one
        // alone.
        searchSink = MakeComObject<CountingSink>();
        EXPECT_EQ(S_OK,
                  manager->StartSearch(server, allowDuplicates, FALSE, criteria, std::nullopt,
                                       {{L"dc:title", L"", true}}, searchSink.Get(), nullptr,
                                       search.ReleaseAndGetAddressOf()));
        // Attached right after the start, before this function pumps any message, so that the
        // shadow can follow the list from its beginning.
        searchShadow = ListenTo(search.Get());
        if (!PumpUntil([&] { return searchSink->Settled(); }))
            return {};
        // Lets list notices that are still queued after the end arrive before the list and its
        // shadow are compared.
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        const std::vector<std::wstring> titles = TitlesOf(search.Get());
        EXPECT_EQ(titles, searchShadow->shadow);
        return titles;
    }

    // The search over every server, started again until MiniDLNA's tracks are in: it is
    // asked nothing until its search capabilities have arrived.
    std::vector<std::wstring> SearchWithMiniDlna(BOOL allowDuplicates, ComPtr<ISortedResultList>& search)
    {
        std::vector<std::wstring> titles;
        // Apple stands for all of MiniDLNA's tracks; the other titles do not affect the retry.
        auto answered = [&] { return std::find(titles.begin(), titles.end(), L"Apple") != titles.end(); };
        // Gives up after 40 searches and returns the last titles, so a track that never arrives
        // shows up as a failed comparison in the caller. The null server means all servers.
        for (int attempt = 0; attempt < 40 && !answered(); ++attempt)
            titles = Search(nullptr, allowDuplicates, search);
        return titles;
    }

    // A test's manual clock lives until TearDown has stopped the manager: its threads
    // read the current clock until they end.
    std::optional<InstalledManualClock> manualClock;
    OtherLumaroDms other;
    test_support::TemporaryFolder miniDlnaFolder{"lumaro-minidlna"};
    // Declared after its folder and therefore destroyed before it, so the folder outlives the peer
    // that serves it.
    std::unique_ptr<control_test::MiniDlnaPeer> miniDlna;
    std::unique_ptr<UpnpManager> manager;
    ComPtr<IMediaServerEntry> local;
    ComPtr<IMediaServerEntry> remote;
    // The progress and the shadow list of the last search.
    ComPtr<CountingSink> searchSink;
    ComPtr<ShadowListener> searchShadow;
};

// With a null timestamp the element carries no such attribute, which is how the media id is stored
// below.
void AddElement(MediaObject& object, const wchar_t* name, const std::wstring& value, const wchar_t* timestamp)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    if (timestamp)
        element->AddAttribute(L"timestamp", timestamp);
    object.AddElement(std::move(element));
}

// Returns null when the server has no ContentDirectory service or the service does not offer the
// client interface, so callers have to check.
ComPtr<IContentDirectoryClient> DirectoryOf(IMediaServerEntry* server)
{
    ComPtr<IUpnpServiceClient> service;
    ComPtr<IContentDirectoryClient> client;
    if (SUCCEEDED(server->GetService(usiContentDirectory, TRUE, service.GetAddressOf())) && service)
        service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    return client;
}

// A CreateObject in the container (a fixture library id) through the server's ContentDirectory.
bool CreateOn(IMediaServerEntry* server, std::int64_t container, std::unique_ptr<MediaObject> object)
{
    const ComPtr<IContentDirectoryClient> client = DirectoryOf(server);
    // The sink collects the outcome of this one call, so an earlier creation cannot be mistaken
    // for it.
    const ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    // The order matters: the client is tested before it is used, and the wait begins only once the
    // call was accepted, since a refused one might not report an outcome.
    if (!client || FAILED(client->CreateObject(std::to_wstring(container), std::move(object), sink.Get()))
        || !PumpUntil([&] { return sink->Outcomes() > 0; }))
        return false;
    const std::vector<std::wstring> calls = sink->Calls();
    // Any outcome ends the wait, so the last recorded line decides: unless it begins with "create
    // ", the creation counts as failed.
    return !calls.empty() && calls.back().starts_with(L"create ");
}

// Creates the data record of the media id in the server's "Media Data" container.
bool CreateDataRecord(IMediaServerEntry* server, const std::wstring& mediaId, const std::wstring& title,
                      const wchar_t* stamp, const wchar_t* playCount)
{
    // The title and the play count share one timestamp, while the media id has none. A null
    // playCount leaves the element out, which is different from a count of zero.
    std::unique_ptr<MediaObject> record = MakeObject({L"", L"", L"object.item.mediadata"});
    AddElement(*record, L"dc:title", title, stamp);
    AddElement(*record, L"upnp:lmrmediaid", mediaId, nullptr);
    if (playCount)
        AddElement(*record, L"upnp:lmrplaycount", playCount, stamp);
    // The container id is read from the fixture library and also fits the other server, whose
    // library is a copy.
    return CreateOn(server, services_test::ContentLibrary::Get().Predefined(PredefinedMediaData), std::move(record));
}

// Builds the expected order with the user's default text comparison, so it follows the locale and
// not character codes. The stable sort leaves titles that compare equal in the order they came in.
std::vector<std::wstring> SortedTitles(std::vector<std::wstring> titles)
{
    std::stable_sort(titles.begin(), titles.end(), [](const std::wstring& left, const std::wstring& right) {
        return CompareStringUserDefault(left, right) < 0;
    });
    return titles;
}

}

TEST_F(PeerLibrariesTest, ASearchOverThreeServersMergesSharedTitlesOnceAndSumsTheMatches)
{
    if (!miniDlna)
        GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
    // The program shares what its library shares: "Secret" stays on this machine.
    ComPtr<ISortedResultList> search;
    // Each library is searched alone first, and those results are the basis for what the merged
    // searches must give.
    const std::vector<std::wstring> libraryA = Search(local.Get(), FALSE, search);
    const LONG matchesA = search->GetTotalMatches();
    const std::vector<std::wstring> libraryB = Search(remote.Get(), FALSE, search);
    const LONG matchesB = search->GetTotalMatches();
    ASSERT_NE(libraryA.end(), std::find(libraryA.begin(), libraryA.end(), L"Secret"));
    ASSERT_EQ(libraryB.end(), std::find(libraryB.begin(), libraryB.end(), L"Secret"));
    // The other computer must report all the titles of the local library but one, so that its part
    // of the merged list consists purely of shared titles.
    ASSERT_EQ(static_cast<std::size_t>(matchesB), libraryA.size() - 1);
    const std::vector<std::wstring> tracks{L"Apple", L"Mango", L"Zebra"};
    // The other computer's titles are left out of this list because each of them is already in
    // libraryA.
    std::vector<std::wstring> once = libraryA;
    once.insert(once.end(), tracks.begin(), tracks.end());
    once = SortedTitles(once);

    const std::vector<std::wstring> merged = SearchWithMiniDlna(FALSE, search);
    ASSERT_EQ(once, merged);
    // The total adds up what the servers report, before equal titles are merged. With 10 matches
    // here and 9 there it would be 22, while the list shows 10 + 3 = 13 rows.
    EXPECT_EQ(matchesA + matchesB + 3, search->GetTotalMatches());
    // A title both libraries hold comes from the first record, the in-process server.
    const auto snow = std::find(merged.begin(), merged.end(), L"Snow");
    ASSERT_NE(merged.end(), snow);
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    ASSERT_EQ(S_OK, search->GetItem(static_cast<LONG>(snow - merged.begin()), &copy, origin.GetAddressOf()));
    ASSERT_TRUE(copy);
    ComPtr<IUpnpServiceClient> service;
    local->GetService(usiContentDirectory, TRUE, service.GetAddressOf());
    // The two pointers may be different interfaces of one object. COM guarantees a single IUnknown
    // per object, so the identities are compared and not the pointers.
    EXPECT_EQ(ComIdentity(service.Get()).Get(), ComIdentity(origin.Get()).Get());

    std::vector<std::wstring> twice = libraryA;
    twice.insert(twice.end(), libraryB.begin(), libraryB.end());
    twice.insert(twice.end(), tracks.begin(), tracks.end());
    // No retry is needed here: the merged search above has shown that MiniDLNA already answers.
    EXPECT_EQ(SortedTitles(twice), Search(nullptr, TRUE, search));
    EXPECT_EQ(matchesA + matchesB + 3, search->GetTotalMatches());
}

TEST_F(PeerLibrariesTest, ATrackCreatedOnTheOtherComputerJoinsTheSearchInItsPlaceAfterTheQuietTime)
{
    if (!miniDlna)
        GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
    // The manual clock drives the refresh timer; the waits below keep real time.
    manualClock.emplace();
    InstalledManualClock& clock = *manualClock;
    ComPtr<ISortedResultList> search;
    const std::vector<std::wstring> before = SearchWithMiniDlna(FALSE, search);
    ASSERT_NE(before.end(), std::find(before.begin(), before.end(), L"Apple"));
    // Makes sure the title is new, as a leftover from another test would make the comparison at
    // the end meaningless.
    ASSERT_EQ(before.end(), std::find(before.begin(), before.end(), L"Hail"));

    // Registered after the search's own receiver, so once this one has heard the
    // change, the search has heard it too.
    const ComPtr<IContentDirectoryClient> directory = DirectoryOf(remote.Get());
    ASSERT_TRUE(directory);
    const ComPtr<gena_test::RecordingEventReceiver> heard = MakeComObject<gena_test::RecordingEventReceiver>();
    directory->AddEventReceiver(heard.Get());
    // The id comes from the fixture library; the container has the same one in the other
    // computer's copy.
    const std::int64_t songs = services_test::ContentLibrary::Get().Id(L"Songs");
    ASSERT_TRUE(CreateOn(remote.Get(), songs, MakeObject({L"", L"Hail", L"object.item.audioItem.musicTrack"})));
    auto containerEvent = [&] {
        const std::vector<std::wstring> lines = heard->Take();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::wstring& line) { return line.starts_with(L"containers "); });
    };
    // Waits in real time for the event to cross the network, while the manual clock stands still
    // and the quiet time cannot run out.
    ASSERT_TRUE(PumpUntil(containerEvent, std::chrono::seconds(30)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    // 100 ms short of the two seconds. The search must not have started again, and the list must
    // be as before.
    clock.Advance(1900);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(1, searchSink->started);
    EXPECT_EQ(before, TitlesOf(search.Get()));

    // After the quiet time only the other computer's record is asked again.
    clock.Advance(100);
    // The new title is added and the whole list sorted again, so the check also covers the
    // position of the row and not just its presence.
    std::vector<std::wstring> after = before;
    after.push_back(L"Hail");
    after = SortedTitles(after);
    // Finished is heard a second time on the same sink, since the refresh belongs to the search
    // already running and not to a new one.
    ASSERT_TRUE(PumpUntil([&] { return searchSink->finished == 2; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(after, TitlesOf(search.Get()));
    EXPECT_EQ(after, searchShadow->shadow);
    EXPECT_EQ(2, searchSink->started);
    directory->RemoveEventReceiver(heard.Get());
}

TEST_F(PeerLibrariesTest, AnItemsQueryOverBothLibrariesKeepsTheRequestedOrder)
{
    const services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
    const std::vector<std::wstring> shared{L"Snow",  L"Bells", L"Frost", L"Wall", L"Gate",
                                           L"Quiet", L"Still", L"Beach", L"Dunes"};
    // 120 pairs alternating between the servers; two ids no library holds and one
    // server nobody knows are left out of the answer.
    const std::set<std::size_t> unanswered{7, 64, 101};
    std::vector<std::wstring> udns;
    std::vector<std::wstring> ids;
    std::vector<std::wstring> expected;
    for (std::size_t at = 0; at < 120; ++at) {
        // Since 5 and 9 have no common factor, the index visits all nine titles: 0, 5, 1, 6, 2, 7,
        // 3, 8, 4. Nine is odd and the servers alternate, so each title is asked of both. Pairs
        // repeat after 18 positions, so the answer has to keep repeated items as separate rows.
        const std::wstring& title = shared[(at * 5) % shared.size()];
        udns.push_back(at % 2 == 0 ? std::wstring(OwnUdn) : std::wstring(OtherUdn));
        ids.push_back(std::to_wstring(library.Id(title)));
        if (!unanswered.count(at))
            expected.push_back(title);
    }
    // Position 7 belongs to the other computer and position 64 to this one, so each server is
    // asked for an id it does not have.
    ids[7] = L"987654321";
    ids[64] = L"987654320";
    udns[101] = L"00000000-0000-00000000000000000000";

    const ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<IResultList> items;
    ASSERT_EQ(S_OK, manager->StartItemsQuery(udns, ids, sink.Get(), nullptr, items.GetAddressOf()));
    const ComPtr<ShadowListener> shadow = ListenTo(items.Get());
    // Waits for any end at all; the exact count is checked after the drain, when a second Finished
    // would have had time to arrive.
    ASSERT_TRUE(PumpUntil([&] { return sink->finished > 0; }, std::chrono::seconds(30)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(expected, TitlesOf(items.Get()));
    EXPECT_EQ(expected, shadow->shadow);
    EXPECT_EQ(1, sink->finished);
}

TEST_F(PeerLibrariesTest, MediaDataFromBothServersMergesTheLaterTitleAndTheFirstServersPlayCount)
{
    constexpr wchar_t early[] = L"2006-01-01T10:00:00";
    constexpr wchar_t late[] = L"2006-03-01T09:00:00";
    struct Case {
        const wchar_t* mediaId;
        bool localIsLater;
        const wchar_t* localCount;
    };
    // In the first case the remote title wins while the local count of 3 is kept over the remote
    // 8. In the second the local title wins, and the remote 8 must not fill in for the missing
    // local count. The media ids differ because the records of the first case are still stored
    // when the second runs.
    for (const Case& test : {Case{L"peer-1:41", false, L"3"}, Case{L"peer-1:42", true, nullptr}}) {
        SCOPED_TRACE(WideToUtf8(test.mediaId));
        ASSERT_TRUE(
            CreateDataRecord(local.Get(), test.mediaId, L"Local", test.localIsLater ? late : early, test.localCount));
        ASSERT_TRUE(CreateDataRecord(remote.Get(), test.mediaId, L"Remote", test.localIsLater ? early : late, L"8"));

        const ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
        ComPtr<IMediaDataResult> result;
        ASSERT_EQ(S_OK, manager->QueryMediaData(test.mediaId, sink.Get(), nullptr, result.GetAddressOf()));
        ASSERT_TRUE(PumpUntil([&] { return sink->Settled(); }, std::chrono::seconds(30)));
        std::unique_ptr<MediaObject> merged;
        ASSERT_EQ(S_OK, result->GetMergedObject(&merged));
        ASSERT_TRUE(merged);
        EXPECT_EQ(test.localIsLater ? L"Local" : L"Remote", merged->GetElementValue(L"dc:title", L""));
        EXPECT_EQ(std::wstring_view(late), merged->GetElementValue(L"dc:title", L"timestamp"));
        // The in-process server was taken on first: only its play count counts.
        if (test.localCount)
            EXPECT_EQ(std::wstring_view(test.localCount), merged->GetElementValue(L"upnp:lmrplaycount", L""));
        else
            EXPECT_EQ(nullptr, merged->FindElement(L"upnp:lmrplaycount"));
    }
}

TEST_F(PeerLibrariesTest, TheServerListFollowsMiniDlnaStoppingAndStartingInNameOrder)
{
    if (!miniDlna)
        GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
    const ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<IServerList> servers;
    ASSERT_EQ(S_OK, manager->StartServerList(usiContentDirectory, sink.Get(), servers.GetAddressOf()));
    const ComPtr<ShadowListener> shadow = ListenTo(servers.Get());
    // Waits up to 40 s for the count, then drains for another 50 ms so that the shadow and the
    // sink catch up before they are compared.
    auto listed = [&](LONG count) {
        const bool reached = PumpUntil([&] { return servers->GetCount() == count; }, std::chrono::seconds(40));
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
        return reached;
    };
    // Names are compared in lower case, so capitals do not affect the order; equal names may stand
    // in either order.
    auto inNameOrder = [&] {
        const std::vector<std::wstring> names = TitlesOf(servers.Get());
        auto before = [](const std::wstring& left, const std::wstring& right) {
            return ToLowerText(left) < ToLowerText(right);
        };
        return std::is_sorted(names.begin(), names.end(), before);
    };
    ASSERT_TRUE(listed(3));
    const std::vector<std::wstring> all = TitlesOf(servers.Get());
    EXPECT_TRUE(inNameOrder()) << ::testing::PrintToString(all);
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), L"Tracks"));
    EXPECT_EQ(all, shadow->shadow);

    // SIGTERM: its goodbye takes its entry out; started again, it comes back in its place.
    int updates = sink->updates;
    miniDlna->Stop(SIGTERM);
    ASSERT_TRUE(listed(2));
    // The expected list is the earlier one without Tracks, so the remaining servers must keep
    // their order.
    std::vector<std::wstring> left = all;
    left.erase(std::find(left.begin(), left.end(), L"Tracks"));
    EXPECT_EQ(left, TitlesOf(servers.Get()));
    EXPECT_EQ(left, shadow->shadow);
    // Asks for at least one more update and no exact number, so several notices for one change are
    // accepted.
    EXPECT_LT(updates, sink->updates);

    updates = sink->updates;
    ASSERT_TRUE(miniDlna->Start());
    ASSERT_TRUE(listed(3));
    // Equality with the first list shows that the server is back at its old position and is listed
    // once, without an entry left from before.
    EXPECT_EQ(all, TitlesOf(servers.Get()));
    EXPECT_EQ(all, shadow->shadow);
    EXPECT_LT(updates, sink->updates);
}
