/*
 * Keeps timed callbacks in a map sorted by due time and runs them from the passes of an event
 * chain. PreSelect shortens the chain's wait to the earliest entry, and PostSelect runs those that
 * are due. lock_ guards the map and the adding counter, and is released before any callback runs,
 * so callbacks may call back into the monitor.
 */
#include "platform/microstack/TimerMonitor.h"

#include <algorithm>
#include <climits>
#include <vector>

std::shared_ptr<TimerMonitor> TimerMonitor::Create(EventChain& chain)
{
    auto monitor = std::make_shared<TimerMonitor>(chain);
    chain.AddLink(monitor);
    return monitor;
}

void TimerMonitor::AddMilliseconds(const void* key, ULONGLONG delay, std::intptr_t mark, Expiry expiry,
                                   Destroyer destroyer)
{
    AddAt(key, chain_.GetClock().Now() + delay, mark, std::move(expiry), std::move(destroyer));
}

void TimerMonitor::AddAt(const void* key, ULONGLONG due, std::intptr_t mark, Expiry expiry, Destroyer destroyer)
{
    {
        std::lock_guard hold(lock_);
        // The rising number makes each map key unique; without it, a second entry with the same
        // due time would be dropped by emplace.
        entries_.emplace(Due{due, added_++}, Entry{key, mark, std::move(expiry), std::move(destroyer)});
    }
    // The chain may be blocked in a poll that outlasts the new entry, so it has to work out its
    // wait again.
    if (!chain_.IsChainThread())
        chain_.Wake();
}

void TimerMonitor::Remove(const void* key)
{
    // Collected under the lock and called after it, because std::mutex is not recursive and a
    // destroyer that calls Add or Remove would deadlock.
    std::vector<Destroyer> destroyers;
    {
        std::lock_guard hold(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.key == key) {
                destroyers.push_back(std::move(it->second.destroyer));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Destroyer& destroyer : destroyers) {
        if (destroyer)
            destroyer();
    }
}

bool TimerMonitor::HasEntries(const void* key) const
{
    std::lock_guard hold(lock_);
    return std::any_of(entries_.begin(), entries_.end(), [key](const auto& item) { return item.second.key == key; });
}

std::size_t TimerMonitor::Count() const
{
    std::lock_guard hold(lock_);
    return entries_.size();
}

void TimerMonitor::PreSelect(PollSet&, int& blockMilliseconds)
{
    std::lock_guard hold(lock_);
    if (entries_.empty())
        return;
    const ULONGLONG now = chain_.GetClock().Now();
    const ULONGLONG due = entries_.begin()->first.first;
    // Due 5000 at now 4200 gives 800; a past due time gives 0 instead of wrapping around below
    // zero. A negative blockMilliseconds means no limit yet, so any wait replaces it.
    const ULONGLONG wait = due > now ? std::min<ULONGLONG>(due - now, INT_MAX) : 0;
    if (blockMilliseconds < 0 || wait < static_cast<ULONGLONG>(blockMilliseconds))
        blockMilliseconds = static_cast<int>(wait);
}

void TimerMonitor::PostSelect(int, const PollSet&)
{
    // One entry at a time, so that a callback sees and changes the live list; entries
    // added during this pass wait for the next one, so a zero-delay re-arm cannot spin.
    std::uint64_t addedBefore = 0;
    {
        std::lock_guard hold(lock_);
        addedBefore = added_;
    }
    for (;;) {
        Entry entry;
        {
            std::lock_guard hold(lock_);
            // The first entry is the earliest, so the rest need no look. An entry added during
            // this pass also ends it when it comes first, which keeps the due order for those
            // behind it.
            if (entries_.empty() || entries_.begin()->first.first > chain_.GetClock().Now()
                || entries_.begin()->first.second >= addedBefore)
                return;
            entry = std::move(entries_.begin()->second);
            // Erased before the callback runs, so a Remove of its own key from inside does not
            // find it and call its destroyer.
            entries_.erase(entries_.begin());
        }
        if (entry.expiry)
            entry.expiry(entry.mark);
    }
}

void TimerMonitor::Destroy()
{
    std::map<Due, Entry> left;
    {
        std::lock_guard hold(lock_);
        left.swap(entries_);
    }
    for (auto& [due, entry] : left) {
        if (entry.destroyer)
            entry.destroyer();
    }
}
