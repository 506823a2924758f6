#pragma once
// The stream reader threads: they run the block reads and sends of every streaming
// request. Each thread serves a lane of its own, and a request keeps the lane it was
// given (AssignLane hands them out in turn), so that, as long as there are no more
// requests than threads, each client has a thread to itself, woken straight by its
// socket. A job runs when queued, or, parked on a socket, once the socket polls
// writable (or fails). A caller queues or parks a job again only once it ran, so one
// request's steps never overlap. Queue and park are safe from any thread. Stop sets the
// stopping flag, wakes the threads and joins them; jobs still queued or parked are
// dropped, and with them the references they hold.
#include "platform/com/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StreamReadJob {
public:
    virtual ~StreamReadJob() = default;
    // Runs on a reader thread: the read and its completion.
    virtual void RunRead() = 0;
};

class StreamReader {
public:
    explicit StreamReader(int threads = 1) : threadCount_(threads < 1 ? 1 : threads) {}
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    void Start();
    void Stop();
    // The lane for a new request, in turn.
    int AssignLane();
    // False (and the job dropped) when the reader is not running.
    bool Queue(std::shared_ptr<StreamReadJob> job, int lane = 0);
    // Runs the job on its lane once the descriptor polls writable, hung up or failed. The
    // descriptor must stay open until then (the job, which the reader holds, may own
    // it) and be watched for no other job at once. False (and the job dropped) when the
    // reader is not running or the descriptor cannot be watched.
    bool QueueWhenWritable(std::shared_ptr<StreamReadJob> job, int descriptor, int lane = 0);
    bool IsStopping() const;

private:
    struct Parked {
        std::shared_ptr<StreamReadJob> job;
        int descriptor;
    };
    // One thread's share: its poll set, its queued jobs and its parked ones.
    struct Lane {
        std::mutex lock;
        UniqueFd poll;
        // Counts queued jobs (one read takes one); a stop makes it readable for good.
        UniqueFd queued;
        std::deque<std::shared_ptr<StreamReadJob>> jobs;
        std::map<std::uint64_t, Parked> parked;
        std::uint64_t nextKey = 1;
        std::thread thread;
    };

    Lane* LaneOf(int lane);
    void Loop(Lane& lane);
    // The job that the event stands for, or none.
    std::shared_ptr<StreamReadJob> TakeJob(Lane& lane, std::uint64_t key);

    // Guards running_ and the lanes' existence; stopping_ is read without it.
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<bool> stopping_{false};
    bool running_ = false;
    std::atomic<unsigned> nextLane_{0};
    int threadCount_;
};
