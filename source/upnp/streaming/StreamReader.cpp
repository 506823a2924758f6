/*
 * Runs one thread per lane, each asleep in epoll_wait until the lane's counter or a parked socket
 * reports, and turns each event into at most one job. Queue and QueueWhenWritable take the
 * reader's lock first and the lane's second, and TakeJob takes only the lane's. Jobs run with
 * neither held, which lets RunRead queue or park itself again.
 */
#include "upnp/streaming/StreamReader.h"

#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The event key of a lane's queue counter; parked jobs have keys from 1 up.
constexpr std::uint64_t QueueKey = 0;

void Count(int counter)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(counter, &one, sizeof(one));
}

} // namespace

StreamReader::~StreamReader()
{
    Stop();
}

void StreamReader::Start()
{
    std::lock_guard hold(lock_);
    if (running_)
        return;
    stopping_ = false;
    // Built aside, so that a failure halfway leaves the reader not running, with no thread started
    // and the descriptors closed.
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < threadCount_; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->poll.Reset(epoll_create1(EPOLL_CLOEXEC));
        // As a semaphore, the counter drops by one per read and stays readable while jobs remain,
        // so three queued jobs wake the thread three times.
        lane->queued.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = QueueKey;
        if (!lane->poll || !lane->queued || epoll_ctl(lane->poll.Get(), EPOLL_CTL_ADD, lane->queued.Get(), &event) != 0)
            return;
        lanes.push_back(std::move(lane));
    }
    lanes_ = std::move(lanes);
    // Each thread keeps a reference to its lane. The lanes are held by pointer, so they stay in
    // place when Stop swaps the vector.
    for (const std::unique_ptr<Lane>& lane : lanes_)
        lane->thread = std::thread([this, &lane = *lane] { Loop(lane); });
    running_ = true;
}

void StreamReader::Stop()
{
    std::vector<std::unique_ptr<Lane>> lanes;
    {
        std::lock_guard hold(lock_);
        if (!running_)
            return;
        stopping_ = true;
        running_ = false;
        // Taken out so that the join runs without the lock; a job still running may call Queue,
        // which needs it.
        lanes.swap(lanes_);
    }
    // The counters stay readable, so every thread wakes and sees the flag.
    for (const std::unique_ptr<Lane>& lane : lanes)
        Count(lane->queued.Get());
    for (const std::unique_ptr<Lane>& lane : lanes)
        lane->thread.join();
}

int StreamReader::AssignLane()
{
    return static_cast<int>(nextLane_.fetch_add(1) % static_cast<unsigned>(threadCount_));
}

// The caller must hold the reader's lock, or Stop could take the lane away during use.
StreamReader::Lane* StreamReader::LaneOf(int lane)
{
    if (!running_ || stopping_ || lanes_.empty())
        return nullptr;
    return lanes_[static_cast<std::size_t>(lane) % lanes_.size()].get();
}

bool StreamReader::Queue(std::shared_ptr<StreamReadJob> job, int laneNumber)
{
    std::lock_guard hold(lock_);
    Lane* lane = LaneOf(laneNumber);
    if (!lane)
        return false;
    std::lock_guard holdLane(lane->lock);
    lane->jobs.push_back(std::move(job));
    Count(lane->queued.Get());
    return true;
}

bool StreamReader::QueueWhenWritable(std::shared_ptr<StreamReadJob> job, int descriptor, int laneNumber)
{
    std::lock_guard hold(lock_);
    Lane* lane = LaneOf(laneNumber);
    if (!lane || descriptor < 0)
        return false;
    std::lock_guard holdLane(lane->lock);
    const std::uint64_t key = lane->nextKey++;
    epoll_event event{};
    // One-shot, so a socket that stays writable does not wake the thread again before its job is
    // taken.
    event.events = EPOLLOUT | EPOLLONESHOT;
    event.data.u64 = key;
    // The event may fire before the job is stored below, but TakeJob then waits for the lane's
    // lock and finds it.
    if (epoll_ctl(lane->poll.Get(), EPOLL_CTL_ADD, descriptor, &event) != 0)
        return false;
    lane->parked.emplace(key, Parked{std::move(job), descriptor});
    return true;
}

bool StreamReader::IsStopping() const
{
    return stopping_;
}

std::shared_ptr<StreamReadJob> StreamReader::TakeJob(Lane& lane, std::uint64_t key)
{
    std::lock_guard hold(lane.lock);
    if (key != QueueKey) {
        const auto found = lane.parked.find(key);
        if (found == lane.parked.end())
            return nullptr;
        // A watch lives as long as the socket: it goes before the job may watch again.
        epoll_ctl(lane.poll.Get(), EPOLL_CTL_DEL, found->second.descriptor, nullptr);
        std::shared_ptr<StreamReadJob> job = std::move(found->second.job);
        lane.parked.erase(found);
        return job;
    }
    std::uint64_t one = 0;
    // The flag is tested before the read, so a stop does not use up the count that woke the
    // thread.
    if (stopping_ || read(lane.queued.Get(), &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))
        || lane.jobs.empty())
        return nullptr;
    std::shared_ptr<StreamReadJob> job = std::move(lane.jobs.front());
    lane.jobs.pop_front();
    return job;
}

void StreamReader::Loop(Lane& lane)
{
    while (!stopping_) {
        epoll_event event{};
        const int ready = epoll_wait(lane.poll.Get(), &event, 1, -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready != 1)
            continue;
        if (const std::shared_ptr<StreamReadJob> job = TakeJob(lane, event.data.u64))
            job->RunRead();
    }
}
