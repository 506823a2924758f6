// The server list with real peers in the private network: MiniDLNA and the media server
// program beside the test, and a second media server program on "another computer".
#include "LumaroDMS/DmsTestHelpers.h"
#include "common/ComputerName.h"
#include "platform/com/ComIdentity.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/UpnpManager.h"

#include <gtest/gtest.h>

#include <future>

using namespace manager_test;

namespace {

constexpr wchar_t PeerName[] = L"Peer";

BOOL Flag(IMediaServerEntry& entry, HRESULT (IMediaServerEntry::*getter)(BOOL*))
{
    // Starts at a value that is neither TRUE nor FALSE, so a getter that fails to write its output
    // fails either comparison.
    BOOL flag = -1;
    (entry.*getter)(&flag);
    return flag;
}

// Three real servers surround the manager under test: a MiniDLNA peer, a media server program on
// this machine and a second one posing as another computer. The manager itself is left to each
// test, since they differ in whether it runs its local server.
class ServerListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(other.Prepare());
        ASSERT_TRUE(control_test::MakePeerFolder(peerFolder, WideToUtf8(PeerName), {"One"}));
        peer = std::make_unique<control_test::MiniDlnaPeer>(peerFolder);
        ASSERT_TRUE(peer->Start());
        program = std::make_unique<dms_test::DmsProgram>(other.Own());
        // Under sanitizers on a loaded machine the start alone can take tens of seconds.
        ASSERT_TRUE(program->WaitForLog("Service started", std::chrono::seconds(90))) << program->Log();
        // Started last, once the program on this machine has logged that its service is up.
        ASSERT_TRUE(other.Start());
    }

    void TearDown() override
    {
        // The manager goes first, while the servers it watches still run. The check covers a SetUp
        // that ended before a manager was made.
        if (manager)
            manager->Stop();
        manager.reset();
        other.Stop();
        program.reset();
    }

    void StartManager(bool enableLocalServer)
    {
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        // Uses the same data folder as the program on this machine, which is how both come to
        // stand for one server.
        manager->Start(Utf8ToWide(other.Own().DataFolder()), enableLocalServer);
        ASSERT_TRUE(manager->WaitReady(20000));
    }

    bool Listed(const wchar_t* udn, const wchar_t* name)
    {
        return PumpUntil(
            [&] {
                // Both servers must be found in the same poll, so one that comes and goes does not
                // count. The null output asks just whether an entry exists.
                return SUCCEEDED(manager->FindServerByUdn(udn, nullptr))
                    && SUCCEEDED(manager->FindServerByName(name, nullptr));
            },
            std::chrono::seconds(40));
    }

    OtherLumaroDms other;
    test_support::TemporaryFolder peerFolder{"lumaro-minidlna"};
    std::unique_ptr<control_test::MiniDlnaPeer> peer;
    std::unique_ptr<dms_test::DmsProgram> program;
    std::unique_ptr<UpnpManager> manager;
};

}

TEST_F(ServerListTest, TheLocalEntryStandsForTheServerOnThisMachine)
{
    StartManager(true);
    const std::wstring ownName = Utf8ToWide(GetComputerName() + FriendlyNameSuffix);
    ASSERT_TRUE(Listed(OtherUdn, PeerName));

    const std::vector<ComPtr<IMediaServerEntry>> servers = manager->Core()->Servers();
    // Three entries for the local server, the other computer and the peer: the separate program on
    // this machine does not add a fourth.
    ASSERT_EQ(3u, servers.size());
    EXPECT_EQ(ownName, Text(*servers[0], &IMediaServerEntry::GetFriendlyName));
    EXPECT_EQ(OwnUdn, Text(*servers[0], &IMediaServerEntry::GetUdn));
    // The local entry is expected first, but the remaining two may be found in either order, so
    // they are compared as a set. One is recognised by its UDN, the other by its friendly name.
    std::set<std::wstring> others;
    for (std::size_t at = 1; at < servers.size(); ++at)
        others.insert(Text(*servers[at], &IMediaServerEntry::GetUdn) == OtherUdn
                          ? L"other"
                          : Text(*servers[at], &IMediaServerEntry::GetFriendlyName));
    EXPECT_EQ((std::set<std::wstring>{L"other", PeerName}), others);

    ComPtr<IMediaServerEntry> remote;
    ASSERT_EQ(S_OK, manager->FindServerByUdn(OtherUdn, remote.GetAddressOf()));
    // The two flags are independent: this server is of the own model yet runs elsewhere.
    EXPECT_EQ(FALSE, Flag(*remote, &IMediaServerEntry::IsOnThisMachine));
    EXPECT_EQ(TRUE, Flag(*remote, &IMediaServerEntry::IsOwnServerModel));

    ComPtr<IUpnpServiceClient> local;
    ComPtr<IUpnpServiceClient> slot;
    ASSERT_EQ(S_OK, manager->GetLocalContentDirectory(local.GetAddressOf()));
    ASSERT_EQ(S_OK, servers[0]->GetService(usiContentDirectory, TRUE, slot.GetAddressOf()));
    // Compares COM identity, because two interface pointers to one object need not be equal.
    EXPECT_TRUE(local && IsSameObject(local.Get(), slot.Get()));
}

TEST_F(ServerListTest, WithoutTheLocalServerTheOwnProgramIsListedAndLeavingServersAreReported)
{
    StartManager(false);
    ASSERT_TRUE(Listed(OwnUdn, PeerName));
    ComPtr<IMediaServerEntry> own;
    ASSERT_EQ(S_OK, manager->FindServerByUdn(OwnUdn, own.GetAddressOf()));
    EXPECT_EQ(TRUE, Flag(*own, &IMediaServerEntry::IsOnThisMachine));

    ComPtr<TestRequest> request;
    ASSERT_EQ(S_OK, StartTestRequest(*manager, request));
    // Two servers are certain, as Listed has just seen them. The other computer's may or may not
    // have been found by now, so the count is a lower bound.
    ASSERT_GE(request->Starts().size(), 2u);

    // Told after the manager lock is released: another thread's find completes inside.
    std::atomic<int> removed{0};
    // Atomic, so the callback may run on a different thread from the one polling.
    std::atomic<bool> findCompleted{false};
    request->onRemoved = [&](LONG index) {
        auto find = std::async(std::launch::async, [&] { return manager->FindServerByUdn(OwnUdn, nullptr); });
        // The time limit tells a find that finished from one held up by the manager lock.
        findCompleted = find.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // A negative index means the departure closed no record of this request, so it is not
        // counted.
        if (index >= 0)
            ++removed;
    };
    peer->Stop(SIGTERM);
    ASSERT_TRUE(PumpUntil([&] { return removed > 0; }, std::chrono::seconds(40)));
    EXPECT_TRUE(findCompleted);
    // The callback does not say which server left; this confirms that it was the stopped peer.
    EXPECT_EQ(E_FAIL, manager->FindServerByName(PeerName, nullptr));
}
