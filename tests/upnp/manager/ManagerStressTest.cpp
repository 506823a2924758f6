// Many manager lifecycles with MiniDLNA announcing and a request pending, and a stop
// while a SOAP worker sends to a window of the stopping thread: every cycle ends,
// without a leak (ASan) and without a deadlock.
#include "LumaroDMS/DmsTestHelpers.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "support/NetworkNamespace.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/UpnpManager.h"
#include "upnp/soap/SoapWorkerPool.h"

#include <gtest/gtest.h>

using namespace manager_test;

namespace {

constexpr int Cycles = 100;

// Sends WM_USER to the window from a SOAP worker once it has said it is running.
class SendingJob final : public SoapJob {
public:
    SendingJob(HWND window, HANDLE running) : window_(window), running_(running) {}
    void Run() override
    {
        SetEvent(running_);
        answer = SendMessageW(window_, WM_USER, 5, 0);
    }
    std::atomic<LRESULT> answer{0};

private:
    HWND window_;
    HANDLE running_;
};

class CountingWindowSink final : public IProgressWindowSink {
public:
    void OnMessage(UINT, WPARAM, LPARAM) override { ++messages; }
    void OnTimer(UINT_PTR) override {}
    std::atomic<int> messages{0};
};

}

TEST(ManagerStressTest, CyclesWithAPeerAndAPendingRequestAllEnd)
{
    REQUIRE_PRIVATE_NETWORK();
    dms_test::DmsFolders folders;
    test_support::TemporaryFolder peerFolder("lumaro-minidlna");
    ASSERT_TRUE(control_test::MakePeerFolder(peerFolder, "Peer", {"One"}));
    control_test::MiniDlnaPeer peer(peerFolder);
    ASSERT_TRUE(peer.Start());

    int sawPeer = 0;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        std::unique_ptr<UpnpManager> manager;
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        manager->Start(L"", false);
        ASSERT_TRUE(manager->WaitReady(20000)) << cycle;
        ComPtr<TestRequest> request;
        ASSERT_EQ(S_OK, StartTestRequest(*manager, request));
        // Now and then the peer arrives while the request is pending.
        if (cycle % 10 == 0 && PumpUntil([&] { return !request->Starts().empty(); }, std::chrono::seconds(10)))
            ++sawPeer;
        EXPECT_EQ(S_OK, manager->Stop()) << cycle;
        manager.reset();
    }
    EXPECT_GT(sawPeer, 0);
}

TEST(ManagerStressTest, StopDeliversWhatASoapWorkerSendsToTheStoppingThread)
{
    REQUIRE_PRIVATE_NETWORK();
    std::unique_ptr<UpnpManager> manager;
    ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
    manager->Start(L"", false);
    ASSERT_TRUE(manager->WaitReady(20000));

    CountingWindowSink sink;
    HWND window = nullptr;
    ASSERT_EQ(S_OK, ProgressWindow::Create(&sink, &window));
    UniqueHandle running(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SendingJob job(window, running.Get());
    ASSERT_EQ(S_OK, SoapWorkerPool::Instance().Submit(&job, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(running.Get(), 20000));
    // The worker now waits in its send; the pool's shutdown inside Stop delivers it.
    EXPECT_EQ(S_OK, manager->Stop());
    EXPECT_EQ(1, sink.messages);
    EXPECT_EQ(1, job.answer);
    ProgressWindow::Destroy(window);
}
