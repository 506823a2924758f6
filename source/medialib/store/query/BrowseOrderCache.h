#pragma once
// The child order that a sorted or unsorted BrowseDirectChildren computed, kept for the
// next pages: a control point pages through a container one request after another.
// An order is kept while the container's update id and the library's change counter
// stay as they were; any change, in this process or another, drops it. A few orders
// are kept, the least recently used dropped first.
#include "platform/com/HResult.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct BrowseOrderRow {
    std::int64_t id = -1;
    std::int64_t classId = -1;
    // False for a playlist stub that the caller may not see.
    bool visible = true;
};

struct BrowseOrder {
    std::vector<BrowseOrderRow> rows;
    // Per row, one element id per sort criterion (-1 where none): the elements that
    // gave the keys their values, which are shown right after the title.
    std::vector<std::int64_t> leadingIds;
    std::size_t keyCount = 0;
};

struct BrowseOrderKey {
    std::int64_t containerId = 0;
    // The sort criteria as text.
    std::wstring sort;
    bool localAccess = false;
    bool skipStubCheck = false;
    DWORD containerUpdateId = 0;
    DWORD changeCounter = 0;
};

class BrowseOrderCache {
public:
    static constexpr std::size_t kCapacity = 4;

    // The order kept for the request; null when there is none or it is stale (then it
    // is dropped).
    std::shared_ptr<const BrowseOrder> Find(const BrowseOrderKey& key);
    void Store(const BrowseOrderKey& key, std::shared_ptr<const BrowseOrder> order);
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        BrowseOrderKey key;
        std::shared_ptr<const BrowseOrder> order;
    };
    // Most recently used first.
    std::list<Entry> entries_;
};
