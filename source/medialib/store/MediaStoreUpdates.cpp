/*
 * Changes the sharing state of library objects and publishes the update ids of containers. A
 * sharing change runs in one transaction: it collects the object's subtree, writes the modes,
 * adjusts the ancestors, then raises the update id of the parent container. A raised id is stored
 * with most containers and queued as a pending update for all of them. New update trackers start
 * from the ring position and change counter found in the shared block.
 */
#include "medialib/store/MediaStore.h"

#include "common/KernelObjects.h"
#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/UpdateTracker.h"

#include <new>

namespace {

constexpr std::int64_t kNotShared = 0;
constexpr std::int64_t kShared = 1;
// The mode of an ancestor that is not shared itself but holds a shared object.
constexpr std::int64_t kPartlyShared = 2;

// The predefined containers whose update ids are published but never stored.
constexpr int kUnstoredUpdateIdContainers[] = {PredefinedCd, PredefinedDvd, PredefinedBookmarks, PredefinedQans,
                                               PredefinedMediaData};

}

// The callback runs with the SQL mutex held. On a failure it is not called at all, so variables it
// would have set keep their old values.
HRESULT MediaStore::AccessSharedBlock(const std::function<void(SharedBlock&)>& use)
{
    if (!sharedBlock)
        return E_UNEXPECTED;
    const HRESULT hr = WaitSqlMutex();
    if (FAILED(hr))
        return hr;
    MutexGuard guard(sqlMutex.get());
    use(*sharedBlock->Get());
    return S_OK;
}

// Stops at the first failure with the earlier ids already written, so the caller needs a
// transaction around it.
HRESULT MediaStore::SetSharingModes(const std::vector<std::int64_t>& ids, std::int64_t mode)
{
    SqliteStatement& update = Statement(StoreSql::UpdateSharingMode);
    for (const std::int64_t id : ids) {
        StatementScope scope(update);
        const HRESULT hr = BindAndStep(update, mode, id);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::SetSharingMode(std::int64_t objectId, BOOL share)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> objects;
    try {
        objects.push_back(objectId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectDescendants), &objects, objectId)))
        return hr;
    std::vector<std::int64_t> ancestors;
    if (share) {
        // The subtree is written before the ancestors are queried, so the query sees the new
        // modes. Sharing object 7 gives it and its descendants 1, then the ancestors found get 2.
        if (FAILED(hr = SetSharingModes(objects, kShared))
            || FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectUnsharedAncestors), &ancestors, objectId))
            || FAILED(hr = SetSharingModes(ancestors, kPartlyShared)))
            return hr;
    } else {
        // Partly shared ancestors that no longer hold a shared object stop showing up
        // as empty folders; the root stays partly shared.
        if (FAILED(hr = SetSharingModes(objects, kNotShared))
            || FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectEmptiedAncestors), &ancestors, objectId))
            || FAILED(hr = SetSharingModes(ancestors, kNotShared)))
            return hr;
    }
    if (FAILED(hr = BumpUpdateId(objectId, false)))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::BumpUpdateId(std::int64_t objectId, bool itself)
{
    std::int64_t containerId = -1;
    DWORD updateId = 0;
    {
        SqliteStatement& select = Statement(itself ? StoreSql::SelectOwnUpdateId : StoreSql::SelectParentUpdateId);
        StatementScope scope(select);
        const HRESULT hr = BindAndStep(select, objectId);
        if (FAILED(hr))
            return hr;
        // S_FALSE is how a row is reported here, so any other success means there is nothing to
        // read.
        if (hr != S_FALSE)
            return E_UNEXPECTED;
        containerId = select.ColumnInt64(0);
        // The sum is 32 bits wide: a stored 41 gives 42, and 4294967295 wraps to 0.
        updateId = static_cast<DWORD>(select.ColumnInt64(1)) + 1;
    }
    // For an unstored container the row keeps its number, so a later call starts from the same
    // value.
    bool stored = true;
    for (const int number : kUnstoredUpdateIdContainers)
        stored = stored && GetPredefinedContainerId(number) != containerId;
    if (stored) {
        SqliteStatement& update = Statement(StoreSql::UpdateUpdateId);
        StatementScope scope(update);
        const HRESULT hr = BindAndStep(update, static_cast<std::int64_t>(updateId), containerId);
        if (FAILED(hr))
            return hr;
    }
    try {
        AddPendingUpdate(containerId, updateId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT MediaStore::CreateUpdateTracker(std::unique_ptr<UpdateTracker>* tracker)
{
    std::uint32_t position = 0;
    DWORD counter = 0;
    // Both values are copied under one hold of the mutex, so they describe the same moment.
    const HRESULT hr = AccessSharedBlock([&](SharedBlock& block) {
        position = block.ringPosition;
        counter = block.changeCounter;
    });
    if (FAILED(hr))
        return hr;
    try {
        *tracker = std::make_unique<UpdateTracker>(this, position, counter);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
