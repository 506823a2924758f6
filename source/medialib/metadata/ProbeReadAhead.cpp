/*
 * Runs the opening and closing of media probes on worker threads, around one list of entries
 * guarded by lock_. An entry goes from Waiting through Opening to Opened: Expect adds and drops
 * entries, Work moves them along, and Take removes them. Opens and queued closes run with the lock
 * released, so an entry in Opening must stay in the list until its worker is back. Expect must not
 * run while Take waits, because dropping the awaited entry would let the worker erase it under the
 * waiting call.
 */
#include "medialib/metadata/ProbeReadAhead.h"

#include <algorithm>
#include <new>

ProbeReadAhead::ProbeReadAhead(std::size_t workers)
{
    // The thread list is the last member declared, so the lock, the permits and the lists exist
    // before the first worker runs.
    for (std::size_t i = 0; i < workers; ++i)
        workers_.emplace_back(&ProbeReadAhead::Work, this);
}

ProbeReadAhead::~ProbeReadAhead()
{
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    // One permit per worker, posted after the flag is set, so that each one wakes, sees the flag
    // and returns before the join.
    work_.Post(workers_.size());
    for (std::thread& worker : workers_)
        worker.join();
}

void ProbeReadAhead::Expect(const std::vector<Request>& requests)
{
    const auto asked = [&requests](const Entry& entry) {
        return std::any_of(requests.begin(), requests.end(), [&entry](const Request& request) {
            return request.path == entry.request.path && request.audio == entry.request.audio;
        });
    };
    // A woken worker opens every waiting file and closes every probe handed back, so a
    // worker is woken once half the files asked for wait, not for each new file: a
    // wake-up costs the reading thread a system call. The probes to close only wake one
    // of their own when no file is added.
    std::size_t added = 0;
    bool wake = false;
    {
        std::lock_guard hold(lock_);
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            const auto next = std::next(entry);
            if (!entry->dropped && !asked(*entry)) {
                if (entry->state == State::Opening) {
                    // The opening worker still holds an iterator to this entry, so it is only
                    // marked here; the worker erases it when the open ends.
                    entry->dropped = true;
                } else {
                    if (entry->probe)
                        closing_.push_back(std::move(entry->probe));
                    entries_.erase(entry);
                }
            }
            entry = next;
        }
        for (const Request& request : requests) {
            // A dropped entry does not count, so a file named again while its dropped open still
            // runs gets a new entry. A request repeated within the list finds the first one and is
            // not added twice.
            const bool present = std::any_of(entries_.begin(), entries_.end(), [&request](const Entry& entry) {
                return !entry.dropped && entry.request.path == request.path && entry.request.audio == request.audio;
            });
            if (!present) {
                entries_.emplace_back().request = request;
                ++added;
            }
        }
        const auto waiting = static_cast<std::size_t>(std::count_if(
            entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.state == State::Waiting; }));
        // With 8 requests, 3 waiting files wake nobody (6 is below 8), and 4 do (8 reaches 8).
        wake = added > 0 ? waiting * 2 >= requests.size() : !closing_.empty();
    }
    if (wake)
        work_.Post();
}

void ProbeReadAhead::Close(MediaProbePtr probe)
{
    if (!probe)
        return;
    try {
        std::lock_guard hold(lock_);
        closing_.push_back(std::move(probe));
    } catch (const std::bad_alloc&) {
        // Without room in the queue the probe is closed here.
        return;
    }
    // Closed by the next worker that wakes: the caller's next request, or its stop.
}

bool ProbeReadAhead::Take(const std::wstring& path, int audio, MediaProbePtr* probe, HRESULT* result)
{
    std::list<Entry> taken;
    {
        std::unique_lock hold(lock_);
        const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& candidate) {
            return !candidate.dropped && candidate.request.path == path && candidate.request.audio == audio;
        });
        if (entry == entries_.end())
            return false;
        // The caller opens the file itself now, so the entry goes, or a worker would open it a
        // second time.
        if (entry->state == State::Waiting) {
            entries_.erase(entry);
            return false;
        }
        opened_.wait(hold, [&entry] { return entry->state == State::Opened; });
        // Splicing moves the node without an allocation, and once out of the shared list it can be
        // read without the lock.
        taken.splice(taken.end(), entries_, entry);
    }
    *probe = std::move(taken.front().probe);
    *result = taken.front().result;
    return true;
}

void ProbeReadAhead::Work()
{
    for (;;) {
        // One permit lets the worker go on until nothing is left, so a later permit may find no
        // work and simply leads back here.
        work_.Take();
        std::unique_lock hold(lock_);
        for (;;) {
            // Tested again before each open and close, so a stop leaves waiting files unopened.
            if (stopping_)
                return;
            if (!closing_.empty()) {
                MediaProbePtr probe = std::move(closing_.back());
                closing_.pop_back();
                hold.unlock();
                probe.reset();
                hold.lock();
                continue;
            }
            const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                            [](const Entry& candidate) { return candidate.state == State::Waiting; });
            if (entry == entries_.end())
                break;
            // While the lock is released this state is what keeps the entry alive: Expect only
            // marks it and Take waits for it.
            entry->state = State::Opening;
            const Request request = entry->request;
            hold.unlock();
            MediaProbePtr probe;
            const HRESULT result =
                MediaProbe::Open(request.audio, request.path.c_str(), request.timeoutMilliseconds, &probe);
            hold.lock();
            if (entry->dropped) {
                entries_.erase(entry);
                hold.unlock();
                probe.reset();
                hold.lock();
                continue;
            }
            // Probe, result and state change under one hold of the lock, so Take never sees Opened
            // without its outcome. A failed open ends in Opened too.
            entry->probe = std::move(probe);
            entry->result = result;
            entry->state = State::Opened;
            hold.unlock();
            opened_.notify_all();
            hold.lock();
        }
    }
}
