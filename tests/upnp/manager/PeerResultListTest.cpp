// The result lists with the real media server program as the peer, found by SSDP in
// the suite's private network namespace: the server list follows it coming and going,
// a browse of its root shows no data containers, and a browse follows an edit another
// process makes to its library. The in-process server stays off:
// it would stand for a media server of this system on the same machine.
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/EventTestHelpers.h"
#include "support/NetworkNamespace.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/manager/ResultListTestHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace manager_test;

namespace {

class PeerResultListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        GetUpnpAddressFilter().Load();
        program.emplace(folders);
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForLog("Service started")) << program->Log();
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        manager->Start(L"", false);
        ASSERT_TRUE(manager->WaitReady(20000));
    }
    void TearDown() override
    {
        if (manager)
            manager->Stop();
    }

    // The peer, once the manager has taken it on.
    ComPtr<IMediaServerEntry> Peer()
    {
        ComPtr<IMediaServerEntry> peer;
        PumpUntil([&] { return SUCCEEDED(manager->FindServerByUdn(L"", peer.ReleaseAndGetAddressOf())); },
                  std::chrono::seconds(30));
        return peer;
    }

    dms_test::DmsFolders folders;
    std::optional<dms_test::DmsProgram> program;
    std::unique_ptr<UpnpManager> manager;
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
};

}

TEST_F(PeerResultListTest, TheServerListFollowsThePeerAndItsRootShowsNoDataContainers)
{
    ComPtr<IServerList> servers;
    ASSERT_EQ(S_OK, manager->StartServerList(usiContentDirectory, sink.Get(), servers.GetAddressOf()));
    const ComPtr<ShadowListener> shadow = ListenTo(servers.Get());
    ASSERT_TRUE(PumpUntil([&] { return servers->GetCount() == 1; }, std::chrono::seconds(30)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_NE(std::wstring::npos, TitleAt(servers.Get(), 0).find(L": Lumaro Digital Media Server"));
    EXPECT_EQ(shadow->shadow, std::vector<std::wstring>{TitleAt(servers.Get(), 0)});

    ComPtr<IMediaServerEntry> peer;
    servers->GetServer(0, nullptr, nullptr, peer.GetAddressOf());
    ASSERT_TRUE(peer);
    ComPtr<IResultList> root;
    ComPtr<CountingSink> browseSink = MakeComObject<CountingSink>();
    ASSERT_EQ(S_OK,
              manager->StartBrowse(peer.Get(), L"0", TRUE, std::nullopt, {{L"dc:title", L"", true}}, browseSink.Get(),
                                   nullptr, root.GetAddressOf()));
    ASSERT_TRUE(PumpUntil([&] { return browseSink->finished > 0; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::vector<std::wstring> titles = TitlesOf(root.Get());
    EXPECT_NE(titles.end(), std::find(titles.begin(), titles.end(), L"Music"));
    for (const wchar_t* data : {L"Bookmarks", L"QANs", L"Media Data", L"Extended Playlists"})
        EXPECT_EQ(titles.end(), std::find(titles.begin(), titles.end(), data)) << data;

    // Stopped, the program says goodbye and its entry leaves the list.
    EXPECT_EQ(0, program->Stop());
    EXPECT_TRUE(PumpUntil([&] { return servers->GetCount() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(shadow->shadow.empty());
}

TEST_F(PeerResultListTest, ABrowseFollowsAnEditOfThePeersLibraryAfterItsEvent)
{
    gena_test::LibraryIds ids;
    ASSERT_TRUE(gena_test::ReadLibraryIds(folders.DataFolder(), ids));
    const ComPtr<IMediaServerEntry> peer = Peer();
    ASSERT_TRUE(peer);
    ComPtr<IResultList> allMedia;
    ASSERT_EQ(S_OK,
              manager->StartBrowse(peer.Get(), std::to_wstring(ids.allMediaId), TRUE, std::nullopt,
                                   {{L"dc:title", L"", true}}, sink.Get(), nullptr, allMedia.GetAddressOf()));
    const ComPtr<ShadowListener> shadow = ListenTo(allMedia.Get());
    ASSERT_TRUE(PumpUntil([&] { return sink->finished > 0; }));

    ASSERT_TRUE(gena_test::ImportContainers(folders.DataFolder(), 1));
    // The server's event, then the request's 2-s quiet time, then the new answer.
    auto listed = [&] {
        const std::vector<std::wstring> titles = TitlesOf(allMedia.Get());
        return std::find(titles.begin(), titles.end(), L"Edit 0") != titles.end();
    };
    EXPECT_TRUE(PumpUntil(listed, std::chrono::seconds(30)));
    EXPECT_TRUE(PumpUntil([&] { return sink->finished == 2; }));
    EXPECT_EQ(2, sink->started);
    EXPECT_EQ(TitlesOf(allMedia.Get()), shadow->shadow);
}

TEST_F(PeerResultListTest, ASearchOverBothPeersMergesTheirTracksAndSumsTheirMatches)
{
    if (access(control_test::MiniDlna, X_OK) != 0)
        GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
    test_support::TemporaryFolder folder("lumaro-minidlna-search");
    ASSERT_TRUE(control_test::MakePeerFolder(folder, "Tracks", {"Zebra", "Apple", "Mango"}));
    control_test::MiniDlnaPeer miniDlna(folder);
    ASSERT_TRUE(miniDlna.Start());

    ASSERT_TRUE(
        PumpUntil([&] { return SUCCEEDED(manager->FindServerByName(L"Tracks", nullptr)); }, std::chrono::seconds(30)));
    std::vector<SearchCriterion> criteria(1);
    criteria[0].property = L"upnp:class";
    criteria[0].value = L"object.item.audioItem";
    criteria[0].op = usoDerivedFrom;
    // Until its search capabilities have arrived, a server of another make is asked
    // nothing; a search started again then gets its tracks.
    const std::vector<std::wstring> tracks{L"Apple", L"Mango", L"Zebra"};
    ComPtr<ISortedResultList> search;
    ComPtr<ShadowListener> shadow;
    auto searchAgain = [&] {
        sink = MakeComObject<CountingSink>();
        EXPECT_EQ(S_OK,
                  manager->StartSearch(nullptr, FALSE, FALSE, criteria, std::nullopt, {{L"dc:title", L"", true}},
                                       sink.Get(), nullptr, search.ReleaseAndGetAddressOf()));
        shadow = ListenTo(search.Get());
        PumpUntil([&] { return sink->Settled(); });
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        return TitlesOf(search.Get()) == tracks;
    };
    bool found = false;
    for (int attempt = 0; attempt < 40 && !found; ++attempt)
        found = searchAgain();
    ASSERT_TRUE(found) << ::testing::PrintToString(TitlesOf(search.Get()));
    EXPECT_EQ(tracks, shadow->shadow);
    EXPECT_EQ(3, search->GetTotalMatches());
    miniDlna.Stop(SIGTERM);
}
