#include "medialib/metadata/ProbeReadAhead.h"

#include <algorithm>

ProbeReadAhead::ProbeReadAhead(std::size_t workers)
{
    for (std::size_t i = 0; i < workers; ++i)
        workers_.emplace_back(&ProbeReadAhead::Work, this);
}

ProbeReadAhead::~ProbeReadAhead()
{
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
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
    // Probes are closed outside the lock.
    std::list<Entry> closed;
    {
        std::lock_guard hold(lock_);
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            const auto next = std::next(entry);
            if (!entry->dropped && !asked(*entry)) {
                if (entry->state == State::Opening)
                    entry->dropped = true;
                else
                    closed.splice(closed.end(), entries_, entry);
            }
            entry = next;
        }
        for (const Request& request : requests) {
            const bool present = std::any_of(entries_.begin(), entries_.end(), [&request](const Entry& entry) {
                return !entry.dropped && entry.request.path == request.path && entry.request.audio == request.audio;
            });
            if (!present)
                entries_.emplace_back().request = request;
        }
    }
    changed_.notify_all();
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
        if (entry->state == State::Waiting) {
            entries_.erase(entry);
            return false;
        }
        changed_.wait(hold, [&entry] { return entry->state == State::Opened; });
        taken.splice(taken.end(), entries_, entry);
    }
    *probe = std::move(taken.front().probe);
    *result = taken.front().result;
    return true;
}

void ProbeReadAhead::Work()
{
    std::unique_lock hold(lock_);
    for (;;) {
        std::list<Entry>::iterator entry;
        changed_.wait(hold, [this, &entry] {
            entry = std::find_if(entries_.begin(), entries_.end(),
                                 [](const Entry& candidate) { return candidate.state == State::Waiting; });
            return stopping_ || entry != entries_.end();
        });
        if (stopping_)
            return;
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
        entry->probe = std::move(probe);
        entry->result = result;
        entry->state = State::Opened;
        changed_.notify_all();
    }
}
