#include "AppObjectTestHelpers.h"
#include "Lumaro/library/JobQueue.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct TestJob {
    explicit TestJob(int id, bool waitForCancel = false) : id(id), waitForCancel(waitForCancel) {}
    std::atomic<bool> cancelled{false};
    int id;
    bool waitForCancel;
};

class RecordingOwner : public JobQueue<TestJob>::Owner {
public:
    HRESULT RunJob(TestJob& job, std::mutex&) override
    {
        if (job.waitForCancel) {
            {
                std::lock_guard hold(lock_);
                started_ = true;
            }
            changed_.notify_all();
            // Work that checks its flag now and then, as the queue's owners do.
            while (!job.cancelled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard hold(lock_);
        ran_.push_back({job.id, job.cancelled.load()});
        workerNice_ = ThreadNice("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)));
        changed_.notify_all();
        return S_OK;
    }

    // (id, cancelled) of every job run, once count have run.
    std::vector<std::pair<int, bool>> WaitForRuns(std::size_t count)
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

    // Waits until the job that waits for its cancel has started.
    void WaitUntilStarted()
    {
        std::unique_lock hold(lock_);
        ASSERT_TRUE(changed_.wait_for(hold, std::chrono::seconds(30), [&] { return started_; }));
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<int, bool>> ran_;
    bool started_ = false;
    int workerNice_ = 0;
};

using Runs = std::vector<std::pair<int, bool>>;

TEST(JobQueue, RunsJobsInOrderOnAWorkerAtTheLowestPriority)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(queue.Add(std::make_unique<TestJob>(id)), S_OK);
    EXPECT_EQ(owner.WaitForRuns(3), (Runs{{1, false}, {2, false}, {3, false}}));
    EXPECT_EQ(owner.WorkerNice(), 19);
}

TEST(JobQueue, CancelDropsSelectedPendingJobsAndFlagsTheRunningOne)
{
    RecordingOwner owner;
    JobQueue<TestJob> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    queue.Add(std::make_unique<TestJob>(1, true));
    queue.Add(std::make_unique<TestJob>(2));
    queue.Add(std::make_unique<TestJob>(3));
    owner.WaitUntilStarted();
    EXPECT_EQ(queue.ReadRunning([](const TestJob* job) { return job ? job->id : -1; }), 1);

    // Only job 2 is selected: the running one goes on.
    queue.CancelWhere([](const TestJob& job) { return job.id == 2; });
    queue.CancelWhere([](const TestJob& job) { return job.id == 1; });
    EXPECT_EQ(owner.WaitForRuns(2), (Runs{{1, true}, {3, false}}));
    // Job 3 is recorded before its run returns; once the worker has ended, none runs.
    queue.Stop();
    EXPECT_EQ(queue.ReadRunning([](const TestJob* job) { return job ? job->id : -1; }), -1);
}

TEST(JobQueue, StopAfterCancelReturnsOnceTheRunningJobEndedAndNeverRunsThePendingOnes)
{
    RecordingOwner owner;
    {
        JobQueue<TestJob> queue(owner);
        ASSERT_EQ(queue.Start(), S_OK);
        queue.Add(std::make_unique<TestJob>(1, true));
        queue.Add(std::make_unique<TestJob>(2));
        owner.WaitUntilStarted();
        queue.Cancel();
        queue.Stop();
        EXPECT_FALSE(queue.IsRunning());
    }
    EXPECT_EQ(owner.WaitForRuns(1), (Runs{{1, true}}));
}

} // namespace
