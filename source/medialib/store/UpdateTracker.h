#pragma once
// Follows a library's shared change counter and its ring of container update ids for
// the media server, which polls it: the change counter is its SystemUpdateID, the
// collected containers its ContainerUpdateIDs. Every read of the shared block waits
// up to 5000 ms for the SQL mutex (STORE_E_MUTEX_TIMEOUT; the poll tries again at its
// next tick). Used on the thread of the store it was made from.
#include "platform/com/HResult.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MediaStore;

struct ContainerUpdate {
    // Empty for containers known by id.
    std::wstring text;
    std::int64_t containerId = -1;
    DWORD updateId = 0;
};

class UpdateTracker {
public:
    UpdateTracker(MediaStore* store, std::uint32_t ringPosition, DWORD changeCounter)
            : store(store),
              ringPosition(ringPosition),
              changeCounter(changeCounter)
    {}
    UpdateTracker(const UpdateTracker&) = delete;
    UpdateTracker& operator=(const UpdateTracker&) = delete;

    // Whether the shared change counter differs from the one last read.
    HRESULT HasChangeCounterMoved(BOOL* changed);
    // Whether records were written to the ring since the last collect.
    HRESULT HasRingMoved(BOOL* changed);
    // Reads the shared change counter and keeps it.
    HRESULT ReadChangeCounter(DWORD* counter);
    // Hands over the collected containers, one record each, and forgets them.
    HRESULT TakeChanges(std::vector<ContainerUpdate>* records);
    // Containers known only by text: nothing in the library reports any, so the list is
    // always empty.
    HRESULT TakeChangedTexts(std::vector<ContainerUpdate>* records);
    // Copies the ring records written since the last collect; a later record of a
    // container replaces an earlier one. A tracker lapped by more than the ring's size
    // between two collects misses the records that were overwritten.
    HRESULT CollectChanges();

private:
    MediaStore* store;
    std::uint32_t ringPosition;
    DWORD changeCounter;
    std::map<std::int64_t, DWORD> changes;
};
