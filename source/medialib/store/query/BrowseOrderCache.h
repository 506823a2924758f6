#pragma once
// The child order that a sorted or unsorted BrowseDirectChildren computed, kept for the
// next pages while the container's update id and the library's change counter stay
// as they were.
#include "medialib/store/query/KeptOrderCache.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

struct BrowseOrderRow {
    std::int64_t id = -1;
    std::int64_t classId = -1;
    // False for a playlist stub that the caller may not see.
    bool visible = true;
};

using BrowseOrder = KeptOrder<BrowseOrderRow>;

struct BrowseOrderKey {
    std::int64_t containerId = 0;
    // The sort criteria as text.
    std::wstring sort;
    bool localAccess = false;
    bool skipStubCheck = false;
    DWORD containerUpdateId = 0;
    DWORD changeCounter = 0;

    bool SameRequest(const BrowseOrderKey& other) const
    {
        return containerId == other.containerId && sort == other.sort && localAccess == other.localAccess
            && skipStubCheck == other.skipStubCheck;
    }
    bool SameState(const BrowseOrderKey& other) const
    {
        return containerUpdateId == other.containerUpdateId && changeCounter == other.changeCounter;
    }
};

using BrowseOrderCache = KeptOrderCache<BrowseOrderKey, BrowseOrder>;
