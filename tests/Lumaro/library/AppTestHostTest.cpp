/*
 * Checks the test host together with the app object it creates: calls posted to the UI thread, a
 * quit that arrives during a nested pump, the references held on frame and player, and disc
 * look-ups answered through a window. Each test builds its host over isolated folders and checks
 * CreateResult before using the object. State touched by both threads is atomic or locked, or is
 * handled on the UI thread through Run and RunUntil.
 */
#include "AppTestHost.h"

#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Thread.h"
#include "platform/script/ScriptTestHelpers.h"
#include "platform/window/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using app_test::AppTestHost;

TEST(AppTestHostTest, PostedCallsRunOnTheUiThreadInOrderAndMayPump)
{
    folder_test::IsolatedFolders folders;
    AppTestHost host(folders.DataFolder());
    ASSERT_EQ(host.CreateResult(), S_OK);

    std::mutex lock;
    std::vector<int> ran;
    std::atomic<int> offThread{0};
    // Makes a call that notes its number. The number is captured by copy, because the parameter is
    // gone when the call runs later; the rest refers to locals of the test.
    auto record = [&](int value) {
        return [&, value] {
            // Adds 1 for a call that ran on another thread, so the total must stay 0.
            offThread += GetCurrentThreadId() != host.UiThreadId();
            std::lock_guard hold(lock);
            ran.push_back(value);
        };
    };
    // Takes the lock because the condition is asked on the UI thread while the test's data is
    // shared with the posted calls.
    auto count = [&] {
        std::lock_guard hold(lock);
        return ran.size();
    };
    // The first call waits, pumping, until the last one posted has run.
    std::thread worker([&] {
        AppObject* app = host.Object();
        // This call occupies the UI thread until the three after it have run. They can only do so
        // if its nested RunUntil delivers posted calls, otherwise the count would stay at 0 until
        // the limit.
        EXPECT_EQ(app->PostToUiThread([&] { ASSERT_TRUE(host.RunUntil([&] { return count() == 3; })); }), S_OK);
        for (int value = 1; value <= 3; ++value)
            EXPECT_EQ(app->PostToUiThread(record(value)), S_OK);
    });
    worker.join();
    // Joining the worker shows only that the calls were posted, so the test still has to wait for
    // them to run.
    ASSERT_TRUE(host.RunUntil([&] { return count() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(host.Object()->PostToUiThread(nullptr), E_INVALIDARG);
}

// The host's end posts the quit while a call on the UI thread still pumps: the pump
// must hand the quit back to the thread's loop, or the loop never ends.
TEST(AppTestHostTest, AQuitMetByANestedPumpStillEndsTheUiThread)
{
    folder_test::IsolatedFolders folders;
    // Declared before the host and so destroyed after it, since the posted call still writes to it
    // while the host is ending.
    std::atomic<bool> pumping{false};
    AppTestHost host(folders.DataFolder());
    ASSERT_EQ(host.CreateResult(), S_OK);
    ASSERT_EQ(host.Object()->PostToUiThread([&] {
        // The condition never holds and the limit is ten minutes, so a prompt end can only come
        // from the quit.
        host.RunUntil(
            [&] {
                pumping = true;
                return false;
            },
            std::chrono::minutes(10));
    }),
              S_OK);
    // Waits until the nested pump is running. The test then returns, and the host's destructor
    // sends its last call and the quit into that pump.
    while (!pumping)
        std::this_thread::yield();
}

TEST(AppTestHostTest, TheObjectKeepsTheFrameAndThePlayerOnlyWhenItStarts)
{
    folder_test::IsolatedFolders folders;
    {
        AppTestHost host(folders.DataFolder());
        ASSERT_EQ(host.CreateResult(), S_OK);
        EXPECT_EQ(host.Object()->FrameHost(), host.frame.Get());
        EXPECT_EQ(host.Object()->Player(), host.player.Get());
        // The sink is asked for on the UI thread. The second request gives null once giveSink is
        // off, which shows that the frame is asked again and no earlier sink is reused.
        host.Run([&] { EXPECT_EQ(host.Object()->QueryProgressSink().Get(), host.frame->sink.Get()); });
        host.frame->giveSink = false;
        host.Run([&] { EXPECT_EQ(host.Object()->QueryProgressSink().Get(), nullptr); });
    }
    AppObject::Seams failing;
    // Makes creation fail with this error, which CreateResult must hand on unchanged.
    failing.failManagerStart = E_ACCESSDENIED;
    AppTestHost host(folders.DataFolder(), failing);
    EXPECT_EQ(host.CreateResult(), E_ACCESSDENIED);
    EXPECT_EQ(host.App(), nullptr);
    // A count of 1 is the host's own reference, so the failed creation has let go of the frame and
    // the player.
    EXPECT_EQ(ReferenceCount(host.frame.Get()), 1u);
    EXPECT_EQ(ReferenceCount(host.player.Get()), 1u);
}

// The player identifies the disc on the lookup worker; the job then reaches the reply
// window on the UI thread. A failed look-up answers kind 0 and the drive path as label.
TEST(AppTestHostTest, LookupJobsAskThePlayerAndReachTheReplyWindow)
{
    folder_test::IsolatedFolders folders;
    AppTestHost host(folders.DataFolder());
    ASSERT_EQ(host.CreateResult(), S_OK);
    std::atomic<DWORD> detectThread{0};
    // Set before a job is added, because the look-up worker calls it from its own thread.
    host.player->detectDisc = [&](BSTR drivePath, LONG* kind, BSTR playing, BSTR* label, BSTR* identity,
                                  DiscDataBlock* data) -> HRESULT {
        detectThread = GetCurrentThreadId();
        // Fails before writing an output, so what the second reply holds was filled in by the
        // look-up code.
        if (BstrView(drivePath) == L"/media/none")
            return E_FAIL;
        EXPECT_EQ(BstrView(playing), L"/media/cd");
        *kind = 2;
        *label = SysAllocString(L"Album");
        *identity = SysAllocString(L"disc-1");
        // A single marked byte far into the block shows that the data travels with the job to the
        // reply.
        data->bytes[823] = 7;
        return S_OK;
    };
    // The values are copied while the message is handled, so the checks do not depend on how long
    // the job lives.
    struct Reply {
        std::wstring drive;
        LONG kind;
        std::wstring label;
        std::wstring identity;
        BYTE last;
        bool onUiThread;
    };
    std::vector<Reply> replies;
    std::unique_ptr<TestWindow> window;
    // A window's messages go to the thread that created it, so it is made on the UI thread for the
    // replies to arrive there.
    host.Run([&] {
        window = std::make_unique<TestWindow>([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_USER)
                return std::nullopt;
            // The reply message carries the job's address in wParam.
            const auto& job = *reinterpret_cast<const LookupJob*>(wParam);
            replies.push_back({std::wstring(job.drivePath.view()), job.kind, std::wstring(job.label.view()),
                               std::wstring(job.identity.view()), job.data.bytes[823],
                               GetCurrentThreadId() == host.UiThreadId()});
            return 1;
        });
    });
    for (const wchar_t* drive : {L"/media/disc", L"/media/none"}) {
        auto job = std::make_unique<LookupJob>();
        job->replyWindow = window->Get();
        job->player = host.player.Get();
        job->drivePath = Bstr(drive);
        job->playingCdDrive = Bstr(L"/media/cd");
        // A start value that neither outcome leaves in place: the first reply must show 2 and the
        // failed one 0.
        job->kind = 5;
        ASSERT_EQ(host.Object()->Lookups().Add(std::move(job)), S_OK);
    }
    // The handler and this condition both run on the UI thread, so the list needs no lock.
    ASSERT_TRUE(host.RunUntil([&] { return replies.size() == 2; }));
    EXPECT_NE(detectThread, host.UiThreadId());
    EXPECT_EQ(replies[0].drive, L"/media/disc");
    EXPECT_EQ(replies[0].kind, 2);
    EXPECT_EQ(replies[0].label, L"Album");
    EXPECT_EQ(replies[0].identity, L"disc-1");
    EXPECT_EQ(replies[0].last, 7);
    EXPECT_EQ(replies[1].kind, 0);
    EXPECT_EQ(replies[1].label, L"/media/none");
    EXPECT_TRUE(replies[0].onUiThread && replies[1].onUiThread);
    // A window can only be destroyed by the thread that created it, so this cannot be left to the
    // end of the test.
    host.Run([&] { window.reset(); });
}

} // namespace
