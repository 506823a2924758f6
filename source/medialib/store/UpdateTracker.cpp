/*
 * Compares the position and counter kept here with those in the shared block, and gathers new ring
 * records in a map until they are handed over. CollectChanges fills the map and TakeChanges
 * empties it, so a collect has to come before a take for new records to show. The position moves
 * on only in a successful collect.
 */
#include "medialib/store/UpdateTracker.h"

#include "medialib/store/MediaStore.h"

#include <new>

HRESULT UpdateTracker::HasChangeCounterMoved(BOOL* changed)
{
    return store->AccessSharedBlock([&](SharedBlock& block) { *changed = block.changeCounter != changeCounter; });
}

HRESULT UpdateTracker::HasRingMoved(BOOL* changed)
{
    return store->AccessSharedBlock([&](SharedBlock& block) { *changed = block.ringPosition != ringPosition; });
}

HRESULT UpdateTracker::ReadChangeCounter(DWORD* counter)
{
    return store->AccessSharedBlock([&](SharedBlock& block) {
        changeCounter = block.changeCounter;
        *counter = changeCounter;
    });
}

HRESULT UpdateTracker::TakeChanges(std::vector<ContainerUpdate>* records)
{
    try {
        // The list is complete before the map is cleared, so running out of memory loses no
        // collected change.
        records->clear();
        records->reserve(changes.size());
        for (const auto& [containerId, updateId] : changes)
            records->push_back({std::wstring(), containerId, updateId});
    } catch (const std::bad_alloc&) {
        records->clear();
        return E_OUTOFMEMORY;
    }
    changes.clear();
    return S_OK;
}

HRESULT UpdateTracker::TakeChangedTexts(std::vector<ContainerUpdate>* records)
{
    records->clear();
    return S_OK;
}

HRESULT UpdateTracker::CollectChanges()
{
    HRESULT collected = S_OK;
    const HRESULT hr = store->AccessSharedBlock([&](SharedBlock& block) {
        // Both ends are reduced to the ring's size so the walk can wrap: in a ring of 8, going
        // from 6 to 1 reads slots 6, 7 and 0.
        const std::uint32_t end = block.ringPosition % kUpdateRingSize;
        try {
            for (std::uint32_t position = ringPosition % kUpdateRingSize; position != end;
                 position = (position + 1) % kUpdateRingSize)
                changes[block.ring[position].objectId] = block.ring[position].updateId;
        } catch (const std::bad_alloc&) {
            // The position stays put, so the next collect reads the same records again; storing
            // them twice in the map does no harm.
            collected = E_OUTOFMEMORY;
            return;
        }
        ringPosition = end;
    });
    return FAILED(hr) ? hr : collected;
}
