#pragma once
// A few orders that Browse or Search computed, kept for the next pages of the same
// request: a control point pages through a result one request after another. An order
// is kept while the state its key recorded (the library's change counter, and for
// Browse the container's update id) stays as it was; any change, in this process or
// another, drops it. The least recently used is dropped first.
//
// Key provides SameRequest (the same request, whatever the state) and SameState.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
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

    // Empties the rows, keeping their storage, for a reading with keyCount keys.
    void Restart(std::size_t keys)
    {
        rows.clear();
        leadingIds.clear();
        keyCount = keys;
    }

    // The rows of the reading, in storage of their size. Orders are read into a buffer
    // that the store keeps between requests, since every first touch of fresh memory
    // costs a page fault, and their growth by doubling a copy of every row read so far.
    void CopyRowsOf(const KeptOrder& reading)
    {
        rows.assign(reading.rows.begin(), reading.rows.end());
        leadingIds.assign(reading.leadingIds.begin(), reading.leadingIds.end());
        keyCount = reading.keyCount;
    }

    // A reading buffer that grew beyond kBufferRows gives its storage back.
    static constexpr std::size_t kBufferRows = std::size_t{1} << 16;
    void ReleaseIfLarge()
    {
        if (rows.capacity() > kBufferRows)
            *this = KeptOrder{};
    }

    // Puts the rows in the ascending order of their sort values (width per row, in row
    // order, compared in turn), stably: rows of equal values keep their order, as
    // SQLite's sorter keeps them.
    void SortRows(std::span<const std::int64_t> sortValues, std::size_t width)
    {
        if (width == 0 || rows.size() < 2)
            return;
        // Ties are broken by the row's position, so that a plain sort is stable.
        std::vector<std::size_t> positions(rows.size());
        if (width == 1) {
            PositionsBySingleKey(sortValues.first(rows.size()), positions);
        } else {
            for (std::size_t i = 0; i < positions.size(); ++i)
                positions[i] = i;
            const auto valuesOf = [&](std::size_t row) { return sortValues.subspan(row * width, width); };
            std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
                const auto left = valuesOf(a);
                const auto right = valuesOf(b);
                const auto order =
                    std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end());
                return order != 0 ? order < 0 : a < b;
            });
        }
        std::vector<Row> sortedRows;
        sortedRows.reserve(rows.size());
        std::vector<std::int64_t> sortedIds;
        sortedIds.reserve(leadingIds.size());
        for (const std::size_t i : positions) {
            sortedRows.push_back(rows[i]);
            const auto ids = LeadingIds(i);
            sortedIds.insert(sortedIds.end(), ids.begin(), ids.end());
        }
        rows = std::move(sortedRows);
        leadingIds = std::move(sortedIds);
    }

    // Whether each row's id is greater than the one before. Then no object has two rows
    // and KeepFirstElementRows has nothing to drop: statements that read the objects in
    // id order give that, before their rows are sorted, and the check is far cheaper
    // than looking for repeated ids.
    bool IdsAscending() const
    {
        return std::adjacent_find(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id >= b.id; })
            == rows.end();
    }

    // The common single key. Places lie close together (at most one per value of the
    // property, negated for a key down): then a counting sort, stable by itself, orders
    // them in one pass; spread values sort beside their positions.
    static void PositionsBySingleKey(std::span<const std::int64_t> values, std::vector<std::size_t>& positions)
    {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const std::uint64_t spread = static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low);
        if (spread >= kMaxCountingSpread * values.size()) {
            std::vector<std::pair<std::int64_t, std::size_t>> keyed(values.size());
            for (std::size_t i = 0; i < keyed.size(); ++i)
                keyed[i] = {values[i], i};
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t i = 0; i < keyed.size(); ++i)
                positions[i] = keyed[i].second;
            return;
        }
        const auto slot = [low = *low](std::int64_t value) {
            return static_cast<std::size_t>(static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(low));
        };
        // starts[v] is the first position of the rows of the v-th value.
        std::vector<std::size_t> starts(spread + 2, 0);
        for (const std::int64_t value : values)
            ++starts[slot(value) + 1];
        for (std::size_t v = 1; v < starts.size(); ++v)
            starts[v] += starts[v - 1];
        for (std::size_t i = 0; i < values.size(); ++i)
            positions[starts[slot(values[i])]++] = i;
    }
    static constexpr std::uint64_t kMaxCountingSpread = 16;

    // The statements yield an object once per combination of its elements of the keys'
    // properties. Keeps the object's row of its first elements (for every key the lowest
    // element id, which one of its rows holds; the earlier of two alike), the other rows
    // keeping their order.
    void KeepFirstElementRows()
    {
        if (keyCount == 0)
            return;
        std::unordered_map<std::int64_t, std::size_t> keptRow;
        keptRow.reserve(rows.size());
        std::vector<bool> dropped(rows.size(), false);
        bool anyDropped = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto [kept, first] = keptRow.try_emplace(rows[i].id, i);
            if (first)
                continue;
            anyDropped = true;
            const auto ids = LeadingIds(i);
            const auto keptIds = LeadingIds(kept->second);
            if (!std::ranges::equal(ids, keptIds) && std::ranges::equal(ids, keptIds, std::less_equal<>())) {
                dropped[kept->second] = true;
                kept->second = i;
            } else {
                dropped[i] = true;
            }
        }
        if (!anyDropped)
            return;
        std::size_t out = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (dropped[i])
                continue;
            rows[out] = rows[i];
            std::copy_n(leadingIds.begin() + static_cast<std::ptrdiff_t>(i * keyCount), keyCount,
                        leadingIds.begin() + static_cast<std::ptrdiff_t>(out * keyCount));
            ++out;
        }
        rows.resize(out);
        leadingIds.resize(out * keyCount);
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
