#pragma once
// A few orders that Browse or Search computed, kept for the next pages of the same
// request: a control point pages through a result one request after another. An order
// is kept while the state its key recorded (the library's change counter, and for
// Browse the container's update id) stays as it was; any change, in this process or
// another, drops it. The least recently used is dropped first.
//
// Key provides SameRequest (the same request, whatever the state) and SameState.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// The rows of a result in order, each with the elements that gave its sort keys their
// values (-1 where none), which are shown right after the title.
template <typename Row>
struct KeptOrder {
    std::vector<Row> rows;
    // keyCount element ids per row.
    std::vector<std::int64_t> leadingIds;
    std::size_t keyCount = 0;

    std::span<const std::int64_t> LeadingIds(std::size_t row) const
    {
        return {leadingIds.data() + row * keyCount, keyCount};
    }
};

template <typename Key, typename Order>
class KeptOrderCache {
public:
    static constexpr std::size_t kCapacity = 4;

    // The order kept for the request; null when there is none or it is stale (then it
    // is dropped).
    std::shared_ptr<const Order> Find(const Key& key)
    {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (!entry->key.SameRequest(key))
                continue;
            if (!entry->key.SameState(key)) {
                entries_.erase(entry);
                return nullptr;
            }
            entries_.splice(entries_.begin(), entries_, entry);
            return entries_.front().order;
        }
        return nullptr;
    }

    void Store(const Key& key, std::shared_ptr<const Order> order)
    {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->key.SameRequest(key)) {
                entries_.erase(entry);
                break;
            }
        }
        entries_.push_front({key, std::move(order)});
        if (entries_.size() > kCapacity)
            entries_.pop_back();
    }

    void Clear() { entries_.clear(); }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const Order> order;
    };
    // Most recently used first.
    std::list<Entry> entries_;
};
