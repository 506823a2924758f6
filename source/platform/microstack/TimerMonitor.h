#pragma once
// Timed entries on an event chain. An entry has a key object, a due time, a mark, an
// expiry callback and a destroy callback. Expiries run on the chain thread in due
// order, equal due times in adding order, each once; an expired entry is dropped
// without its destroy callback. Add and Remove work from any thread (adding wakes the
// chain); a callback may add and remove entries, its own key included. Removing a
// key drops all its entries and calls their destroy callbacks; so does destroying the
// chain for the entries left. Nothing expires while the chain is paused.
#include "platform/com/HResult.h"
#include "platform/microstack/EventChain.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class TimerMonitor : public ChainLink, public std::enable_shared_from_this<TimerMonitor> {
public:
    using Expiry = std::function<void(std::intptr_t mark)>;
    using Destroyer = std::function<void()>;

    // Made and added to the chain.
    static std::shared_ptr<TimerMonitor> Create(EventChain& chain);
    explicit TimerMonitor(EventChain& chain) : chain_(chain) {}

    void AddMilliseconds(const void* key, ULONGLONG delay, std::intptr_t mark, Expiry expiry, Destroyer destroyer = {});
    // The same at a time of the chain's clock, for a caller that worked the time out from
    // an earlier reading of the clock: a second reading would move the entry as late as
    // the clock went on in between.
    void AddAt(const void* key, ULONGLONG due, std::intptr_t mark, Expiry expiry, Destroyer destroyer = {});
    void AddSeconds(const void* key, ULONGLONG delay, std::intptr_t mark, Expiry expiry, Destroyer destroyer = {})
    {
        AddMilliseconds(key, delay * 1000, mark, std::move(expiry), std::move(destroyer));
    }
    void Remove(const void* key);
    bool HasEntries(const void* key) const;
    // The entries waiting now, of every key.
    std::size_t Count() const;

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;
    void Destroy() override;

private:
    struct Entry {
        const void* key;
        std::intptr_t mark;
        Expiry expiry;
        Destroyer destroyer;
    };
    // Ordered by due time, then by adding order.
    using Due = std::pair<ULONGLONG, std::uint64_t>;

    EventChain& chain_;
    mutable std::mutex lock_;
    std::map<Due, Entry> entries_;
    std::uint64_t added_ = 0;
};
