/*
 * Checks how the worker pool queues, nests and shuts down jobs. Jobs block on a gate so that a
 * test can hold workers busy for as long as it needs, and events tell it when a job has started or
 * finished. Jobs are passed as raw pointers and stay owned by the test, so they have to outlive
 * their run; Shutdown, or a wait on the done event, gives that point. Most tests use a pool of
 * their own, and one uses the shared instance.
 */
#include "upnp/soap/SoapWorkerPool.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Bounds the test's waits, so that a stuck job fails the test and does not hang it.
constexpr DWORD GenerousMs = 20000;

// Manual reset: the event stays signalled after a wait and needs ResetEvent before it is used for
// another job.
UniqueHandle MakeEvent()
{
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// A gate that jobs wait at until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock hold(mutex_);
        // The condition is tested before sleeping, so a job that arrives after Open passes at
        // once. Nothing closes the gate again.
        changed_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class CountingJob : public SoapJob {
public:
    explicit CountingJob(Gate* gate = nullptr) : gate_(gate) {}
    void Run() override
    {
        // Signalled before the gate and counted after it, so a test can tell a job that occupies a
        // worker from one that has finished.
        started.Set();
        if (gate_)
            gate_->Pass();
        ++runs;
    }
    struct Started {
        UniqueHandle event = MakeEvent();
        void Set() { SetEvent(event.Get()); }
    } started;
    std::atomic<int> runs{0};

private:
    Gate* gate_;
};

// Submits a nested job from its worker and waits for it.
class OuterJob : public SoapJob {
public:
    OuterJob(SoapWorkerPool& pool, Gate& gate) : pool_(pool), gate_(gate) {}
    void Run() override
    {
        UniqueHandle done = MakeEvent();
        // The event is local, so Run must not return while an accepted nested job could still
        // signal it. A refused job would leave the event unset, and waiting for it would not end.
        nestedResult = pool_.Submit(&nested, done.Get());
        if (SUCCEEDED(nestedResult))
            WaitForSingleObject(done.Get(), INFINITE);
        gate_.Pass();
        ++runs;
    }
    CountingJob nested;
    // The starting value differs from both results the tests look for, S_OK and E_FAIL, so a job
    // that never submitted is noticed.
    HRESULT nestedResult = E_PENDING;
    std::atomic<int> runs{0};

private:
    SoapWorkerPool& pool_;
    Gate& gate_;
};

}

TEST(SoapWorkerPoolTest, NinthSubmissionQueuesWithoutBlockingAndRunsWhenAWorkerFrees)
{
    SoapWorkerPool pool;
    Gate gate;
    std::vector<std::unique_ptr<CountingJob>> busy;
    for (int i = 0; i < 8; ++i) {
        busy.push_back(std::make_unique<CountingJob>(&gate));
        ASSERT_EQ(S_OK, pool.Submit(busy.back().get(), nullptr));
        // Waiting for each job to start proves that eight workers are occupied before the ninth is
        // submitted.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(busy.back()->started.event.Get(), GenerousMs));
    }
    CountingJob ninth;
    UniqueHandle done = MakeEvent();
    ASSERT_EQ(S_OK, pool.Submit(&ninth, done.Get()));
    EXPECT_EQ(8u, pool.WorkerCount());
    // Not a race: the workers stay at the closed gate, so the ninth job cannot have run yet.
    EXPECT_EQ(0, ninth.runs.load());
    gate.Open();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done.Get(), GenerousMs));
    EXPECT_EQ(1, ninth.runs.load());
    // The busy jobs were submitted without an event, so Shutdown is what guarantees that they have
    // finished before their counts are read.
    pool.Shutdown(false);
    for (const auto& job : busy)
        EXPECT_EQ(1, job->runs.load());
}

// If nested jobs had to wait for one of the eight workers, the outer jobs could hold them all and
// wait for each other's nested jobs without end. The gate is open from the start, so it plays no
// part here.
TEST(SoapWorkerPoolTest, EightOuterJobsWaitingForNestedJobsAllFinish)
{
    SoapWorkerPool pool;
    Gate gate;
    gate.Open();
    std::vector<std::unique_ptr<OuterJob>> outer;
    std::vector<UniqueHandle> done;
    for (int i = 0; i < 8; ++i) {
        outer.push_back(std::make_unique<OuterJob>(pool, gate));
        done.push_back(MakeEvent());
        ASSERT_EQ(S_OK, pool.Submit(outer.back().get(), done.back().Get()));
    }
    for (const UniqueHandle& event : done)
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event.Get(), GenerousMs));
    for (const auto& job : outer) {
        EXPECT_EQ(S_OK, job->nestedResult);
        EXPECT_EQ(1, job->nested.runs.load());
    }
    pool.Shutdown(false);
}

TEST(SoapWorkerPoolTest, ShutdownRefusesNestedSubmissionsAndRunsEveryAcceptedJobOnce)
{
    SoapWorkerPool pool;
    Gate gate;
    std::vector<std::unique_ptr<OuterJob>> outer;
    // Eight run, four wait in the queue.
    for (int i = 0; i < 12; ++i) {
        outer.push_back(std::make_unique<OuterJob>(pool, gate));
        ASSERT_EQ(S_OK, pool.Submit(outer.back().get(), nullptr));
    }
    // The delay lets Shutdown begin while the running jobs are still held at the gate. Those left
    // in the queue then start during the shutdown, and their nested submissions are refused.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    pool.Shutdown(false);
    opener.join();
    int refused = 0;
    for (const auto& job : outer) {
        EXPECT_EQ(1, job->runs.load());
        // Which nested jobs got in before the shutdown depends on timing, so the test asks for at
        // least one refusal and for a single run of each accepted one.
        if (job->nestedResult == E_FAIL)
            ++refused;
        else
            EXPECT_EQ(1, job->nested.runs.load());
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(0u, pool.WorkerCount());
}

TEST(SoapWorkerPoolTest, AfterShutdownANewSubmissionStartsANewWorker)
{
    SoapWorkerPool& pool = SoapWorkerPool::Instance();
    CountingJob first;
    UniqueHandle done = MakeEvent();
    ASSERT_EQ(S_OK, pool.Submit(&first, done.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done.Get(), GenerousMs));
    pool.Shutdown(false);
    EXPECT_EQ(0u, pool.WorkerCount());
    CountingJob second;
    // Without the reset the event would still be signalled by the first job, and the wait below
    // would return before the second had run.
    ResetEvent(done.Get());
    ASSERT_EQ(S_OK, pool.Submit(&second, done.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done.Get(), GenerousMs));
    EXPECT_EQ(1, second.runs.load());
    EXPECT_EQ(1u, pool.WorkerCount());
    // Leaves the shared instance without workers for whatever runs next in this process.
    pool.Shutdown(false);
}

// SendMessageW blocks the worker until the window's thread handles the message, and that thread is
// inside Shutdown waiting for the worker. Without pumping, each would wait for the other.
TEST(SoapWorkerPoolTest, ShutdownWithPumpServesMessagesSentToTheWaitingThread)
{
    std::atomic<int> received{0};
    TestWindow window([&received](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_APP)
            return std::nullopt;
        ++received;
        return 7;
    });
    class SendingJob final : public SoapJob {
    public:
        explicit SendingJob(HWND window) : window_(window) {}
        void Run() override { answer = SendMessageW(window_, WM_APP, 0, 0); }
        LRESULT answer = 0;

    private:
        HWND window_;
    };
    SoapWorkerPool pool;
    SendingJob job(window.Get());
    ASSERT_EQ(S_OK, pool.Submit(&job, nullptr));
    pool.Shutdown(true);
    // A plain field is enough here: it is read after Shutdown has waited for the job that writes
    // it.
    EXPECT_EQ(7, job.answer);
    EXPECT_EQ(1, received.load());
}
