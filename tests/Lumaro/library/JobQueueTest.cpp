// The work queue with real worker threads: order and priority, cancelling by a
// selection and clearing (a cancelled job publishes nothing), stopping with jobs
// queued, starting again, a stop that delivers what the ending job sends, and a
// list that cannot grow.
#include "Lumaro/library/JobQueue.h"
#include "AppObjectTestHelpers.h"
#include "platform/window/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

// How a job ends: at once, once it is cancelled, or once the test releases it.
enum class Ending { AtOnce, WhenCancelled, WhenReleased };

struct TestJob {
    explicit TestJob(int id, Ending ending = Ending::AtOnce, int key = 0) : id(id), ending(ending), key(key) {}
    std::atomic<bool> cancelled{false};
    int id;
    Ending ending;
    int key;
};

// (id, published): a job publishes unless it finds itself cancelled under the queue lock.
using Runs = std::vector<std::pair<int, bool>>;

class RecordingOwner : public JobQueueOwner<TestJob> {
public:
    HRESULT RunJob(TestJob& job, std::mutex& queueLock) override
    {
        if (job.ending != Ending::AtOnce) {
            std::unique_lock hold(lock_);
            started_ = job.id;
            changed_.notify_all();
            // Work that checks its flag now and then, as the queue's owners do.
            while (job.ending == Ending::WhenCancelled ? !job.cancelled.load() : !released_)
                changed_.wait_for(hold, std::chrono::milliseconds(1));
            released_ = false;
        }
        if (sendTo_ != nullptr)
            sentAnswer_ = SendMessageW(sendTo_, WM_USER, 0, 0);
        bool publish = false;
        {
            std::lock_guard hold(queueLock);
            publish = !job.cancelled;
        }
        std::lock_guard hold(lock_);
        ran_.push_back({job.id, publish});
        workerNice_ = ThreadNice("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)));
        changed_.notify_all();
        return S_OK;
    }

    // Every job run, once count have run.
    Runs WaitForRuns(std::size_t count)
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(30), [&] { return ran_.size() >= count; });
        return ran_;
    }

    int WorkerNice()
    {
        std::lock_guard hold(lock_);
        return workerNice_;
    }

    // Waits until the job that waits for its cancel or its release has started.
    void WaitUntilStarted(int id)
    {
        std::unique_lock hold(lock_);
        ASSERT_TRUE(changed_.wait_for(hold, std::chrono::seconds(30), [&] { return started_ == id; }));
    }

    void Release()
    {
        std::lock_guard hold(lock_);
        released_ = true;
        changed_.notify_all();
    }

    // Each job sends WM_USER to the window before it publishes.
    void SendTo(HWND window) { sendTo_ = window; }
    LRESULT SentAnswer() const { return sentAnswer_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Runs ran_;
    int started_ = 0;
    bool released_ = false;
    int workerNice_ = 0;
    HWND sendTo_ = nullptr;
    std::atomic<LRESULT> sentAnswer_{0};
};

int RunningId(const JobQueue<TestJob>& queue)
{
    return queue.ReadRunning([](const TestJob* job) { return job ? job->id : -1; });
}

TEST(JobQueue, RunsJobsInOrderOnAWorkerAtTheLowestPriority)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(queue.Add(std::make_unique<TestJob>(id)), S_OK);
    EXPECT_EQ(owner.WaitForRuns(3), (Runs{{1, true}, {2, true}, {3, true}}));
    EXPECT_EQ(owner.WorkerNice(), 19);
}

TEST(JobQueue, CancellingAKeyRemovesEveryPendingJobOfItAndTheRunningOnePublishesNothing)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    queue.Add(std::make_unique<TestJob>(1, Ending::WhenCancelled, 7));
    queue.Add(std::make_unique<TestJob>(2, Ending::AtOnce, 7));
    queue.Add(std::make_unique<TestJob>(3, Ending::AtOnce, 8));
    queue.Add(std::make_unique<TestJob>(4, Ending::AtOnce, 7));
    owner.WaitUntilStarted(1);
    EXPECT_EQ(RunningId(queue), 1);

    EXPECT_FALSE(queue.CancelWhere([](const TestJob& job) { return job.key == 9; }));
    EXPECT_TRUE(queue.CancelWhere([](const TestJob& job) { return job.key == 7; }));
    EXPECT_EQ(owner.WaitForRuns(2), (Runs{{1, false}, {3, true}}));
    queue.Stop();
    EXPECT_EQ(RunningId(queue), -1);
}

TEST(JobQueue, ClearDuringARunAnswersTrueAndTheRunningJobPublishesNothing)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    EXPECT_FALSE(queue.Clear());
    ASSERT_EQ(queue.Start(), S_OK);
    queue.Add(std::make_unique<TestJob>(1, Ending::WhenCancelled));
    queue.Add(std::make_unique<TestJob>(2));
    owner.WaitUntilStarted(1);
    EXPECT_TRUE(queue.Clear());
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(owner.WaitForRuns(1), (Runs{{1, false}}));
    EXPECT_FALSE(queue.HasWork());
}

TEST(JobQueue, AStopWithJobsQueuedEndsAfterTheRunningJobAndAStartRunsOnlyNewJobsAfterAClear)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    queue.Add(std::make_unique<TestJob>(1, Ending::WhenReleased));
    queue.Add(std::make_unique<TestJob>(2));
    queue.Add(std::make_unique<TestJob>(3));
    owner.WaitUntilStarted(1);
    queue.RequestStop();
    owner.Release();
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_TRUE(queue.HasWork());
    EXPECT_EQ(owner.WaitForRuns(1), (Runs{{1, true}}));

    EXPECT_TRUE(queue.Clear());
    EXPECT_FALSE(queue.HasWork());
    ASSERT_EQ(queue.Start(), S_OK);
    EXPECT_TRUE(queue.IsRunning());
    queue.Add(std::make_unique<TestJob>(4));
    EXPECT_EQ(owner.WaitForRuns(2), (Runs{{1, true}, {4, true}}));
}

TEST(JobQueue, AStopCompletesWhileTheEndingJobSendsToTheStoppingThread)
{
    TestWindow window([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return message == WM_USER ? std::optional<LRESULT>(8) : std::nullopt;
    });
    RecordingOwner owner;
    owner.SendTo(window.Get());
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    queue.Add(std::make_unique<TestJob>(1, Ending::WhenReleased));
    owner.WaitUntilStarted(1);
    // The job sends only once this thread waits in the stop.
    owner.Release();
    queue.Stop();
    EXPECT_EQ(owner.SentAnswer(), 8);
    EXPECT_EQ(owner.WaitForRuns(1), (Runs{{1, true}}));
}

std::atomic<bool> refuseAllocations{false};

template <class T>
struct RefusingAllocator {
    using value_type = T;
    RefusingAllocator() = default;
    template <class U>
    RefusingAllocator(const RefusingAllocator<U>&)
    {}
    T* allocate(std::size_t count)
    {
        if (refuseAllocations)
            throw std::bad_alloc();
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, std::size_t count) { std::allocator<T>().deallocate(pointer, count); }
    friend bool operator==(const RefusingAllocator&, const RefusingAllocator&) { return true; }
};

TEST(JobQueue, AnAddThatCannotGrowTheListAnswersOutOfMemoryAndQueuesNothing)
{
    RecordingOwner owner;
    JobQueue<TestJob, RefusingAllocator<std::unique_ptr<TestJob>>> queue(owner);
    refuseAllocations = true;
    int added = 0;
    HRESULT refused = S_OK;
    // The list grows in blocks: adds succeed until one needs a new block.
    while (added < 10000 && (refused = queue.Add(std::make_unique<TestJob>(added + 1))) == S_OK)
        ++added;
    refuseAllocations = false;
    EXPECT_EQ(refused, E_OUTOFMEMORY);

    ASSERT_EQ(queue.Start(), S_OK);
    const Runs runs = owner.WaitForRuns(static_cast<std::size_t>(added));
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(added));
    EXPECT_EQ(runs.back().first, added);
}

} // namespace
