// The manager's lifecycle: readiness, the not-ready answers, stop and destroy, with
// the worker's set-up held or failed through its test seams.
#include "upnp/manager/UpnpManager.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <gtest/gtest.h>

using namespace manager_test;

namespace {

// SetUp creates the manager without starting it, so a test can install seams or take measurements
// first.
class UpnpManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
    }

    dms_test::DmsFolders folders;
    std::unique_ptr<UpnpManager> manager;
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
};

}

TEST_F(UpnpManagerTest, ReadinessWaitsForTheSetUp)
{
    // Before Start no worker exists to signal readiness, so the wait runs its full second and
    // gives false.
    EXPECT_FALSE(manager->WaitReady(1000));
    // Nothing to pause, resume or search again before the chain exists.
    manager->Suspend();
    manager->Resume();
    EXPECT_EQ(S_OK, manager->Rescan());

    UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Seams go in before Start, because the worker meets them during its set-up. This one makes it
    // wait for the event.
    manager->SetSeams({false, hold.Get(), nullptr});
    manager->Start(L"", false);
    EXPECT_FALSE(manager->WaitReady(1000));
    // While the set-up is held, a search reports "not ready", which callers can tell from the
    // E_FAIL of a search that found nothing.
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY, manager->FindServerByName(L"", nullptr));
    SetEvent(hold.Get());
    EXPECT_TRUE(manager->WaitReady(10000));
    // No server in the private network.
    EXPECT_EQ(E_FAIL, manager->FindServerByName(L"", nullptr));
    manager->Suspend();
    manager->Resume();
    EXPECT_EQ(S_OK, manager->Rescan());
    EXPECT_EQ(S_OK, manager->Stop());
}

TEST_F(UpnpManagerTest, AWorkerThatEndsEarlyLeavesEveryOperationNotReady)
{
    manager->SetSeams({true, nullptr, nullptr});
    manager->Start(L"", true);
    // Readiness means the set-up is over, not that it worked. A caller that waited successfully
    // still has to check the result of each operation.
    EXPECT_TRUE(manager->WaitReady(10000));

    ComPtr<IMediaServerEntry> entry;
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY, manager->FindServerByName(L"", entry.GetAddressOf()));
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY, manager->FindServerByUdn(L"x", entry.GetAddressOf()));
    ComPtr<IUpnpServiceClient> local;
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY, manager->GetLocalContentDirectory(local.GetAddressOf()));
    ComPtr<TestRequest> request;
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY, StartTestRequest(*manager, request, sink.Get()));
    // A refused start hands back no request, so there is nothing to release or stop.
    EXPECT_FALSE(request);
    ComPtr<IUnknown> result;
    EXPECT_EQ(UPNP_E_MANAGER_NOT_READY,
              manager->GetWebServiceResult(L"http://127.0.0.1/", FALSE, FALSE, nullptr, nullptr, nullptr,
                                           result.GetAddressOf(), nullptr));
    EXPECT_EQ(S_OK, manager->Stop());
}

TEST_F(UpnpManagerTest, RequestsAfterStopFindNoServersAndOutliveTheManager)
{
    manager->Start(Utf8ToWide(folders.DataFolder()), true);
    ASSERT_TRUE(manager->WaitReady(20000));
    ComPtr<TestRequest> before;
    ASSERT_EQ(S_OK, StartTestRequest(*manager, before, sink.Get()));
    // The in-process server, even over an empty library folder.
    EXPECT_EQ(1u, before->Starts().size());

    EXPECT_EQ(S_OK, manager->Stop());
    ComPtr<TestRequest> after;
    ASSERT_EQ(S_OK, StartTestRequest(*manager, after, sink.Get()));
    // After Stop a request can still be made, but it is offered no servers. This differs from a
    // failed set-up, where making one is refused.
    EXPECT_TRUE(after->Starts().empty());
    EXPECT_EQ(E_FAIL, manager->FindServerByUdn(L"", nullptr));

    // Both requests are still held here, so the core they share must not depend on the manager
    // object being alive.
    manager.reset();
    // Released after the manager: the core they hold answers for it.
    before = nullptr;
    after = nullptr;
}

TEST_F(UpnpManagerTest, DestroyWithoutStopEndsTheWorker)
{
    // Taken before Start, so the worker and whatever it starts count as extra threads.
    const int threads = ThreadCount();
    manager->Start(L"", false);
    ASSERT_TRUE(manager->WaitReady(10000));
    ComPtr<TestRequest> pending;
    ASSERT_EQ(S_OK, StartTestRequest(*manager, pending, sink.Get()));
    // A request is still open and Stop was never called, so the destructor alone has to end the
    // worker.
    manager.reset();
    pending = nullptr;
    // Threads may take a moment to disappear, so the count is polled. One more than at the
    // beginning is accepted.
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threads + 1; }));
}
