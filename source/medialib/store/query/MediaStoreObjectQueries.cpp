/*
 * Removes an object's properties by name, and lists or finds objects of a container. The removal
 * runs in one transaction, from collecting the element ids to the update id and the counters. The
 * listings go another way: a statement yields rows of one shared column layout, LoadListedObject
 * turns the current row into a restricted object, and ownership passes to a sink or to the caller.
 * Loading such an object sets the store's filter to null, so a filter set earlier does not outlast
 * it.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/query/LoadRequest.h"

#include <new>

namespace {

// The two low bits of an element's Flags are 01 on a property the user locked.
constexpr std::int64_t kLockMask = 3;
constexpr std::int64_t kLocked = 1;

}

// *allLocked is TRUE when at least one property was found and none was unlocked; no match gives
// FALSE. It describes the rows as they were found, so with includeLocked it can be TRUE although
// they were removed. A failure after Begin returns without Commit.
HRESULT MediaStore::RemoveNamedProperties(std::int64_t objectId, std::wstring_view name, BOOL onlyFlagged,
                                          BOOL includeLocked, BOOL* allLocked)
{
    *allLocked = FALSE;
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // The ids are collected first and removed after the walk, so that rows are not deleted under
    // the statement still reading them.
    std::vector<std::int64_t> doomed;
    bool found = false;
    bool everyOneLocked = true;
    try {
        hr = ForEachRow(
            Statement(onlyFlagged ? StoreSql::SelectFlaggedNamedProperties : StoreSql::SelectNamedProperties),
            [&](SqliteStatement& row) {
                found = true;
                // Both bits count: Flags 5 masks to 1 and is locked, Flags 7 masks to 3 and is
                // not.
                const bool locked = (row.ColumnInt64(1) & kLockMask) == kLocked;
                everyOneLocked = everyOneLocked && locked;
                if (!locked || includeLocked)
                    doomed.push_back(row.ColumnInt64(0));
            },
            objectId, name);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    *allLocked = found && everyOneLocked;

    for (const std::int64_t elementId : doomed) {
        if (FAILED(hr = RemoveElement(elementId)))
            return hr;
    }
    // One bump covers the whole removal, and none is made when nothing was removed.
    if (!doomed.empty() && FAILED(hr = BumpUpdateId(objectId, false)))
        return hr;
    if (FAILED(hr = FlushSharedCounters()))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::GetRootFolderPaths(std::vector<std::wstring>* paths)
{
    // Paths are appended to what the vector already holds; without the container it is left as it
    // is and the result is still S_OK.
    const std::int64_t allMedia = GetPredefinedContainerId(PredefinedAllMedia);
    if (allMedia == -1)
        return S_OK;
    try {
        return ForEachRow(
            Statement(StoreSql::SelectRootFolderPaths),
            [paths](SqliteStatement& row) { paths->push_back(row.ColumnText(0)); }, allMedia,
            wellKnownIds[WellKnownClass::Container], wellKnownIds[WellKnownName::Res]);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Rows of Id, NameId, UriId, ParentId, ClassId and SharingMode make a restricted
// object loaded without a filter, as for a local caller.
HRESULT MediaStore::LoadListedObject(SqliteStatement& row, std::unique_ptr<MediaObject>* object)
{
    try {
        auto loaded = std::make_unique<MediaObject>();
        loaded->objectId.id = row.ColumnInt64(0);
        loaded->name.id = row.ColumnInt64(1);
        loaded->namespaceUri.id = row.ColumnInt64(2);
        loaded->parentId.id = row.ColumnInt64(3);
        loaded->upnpClass.id = row.ColumnInt64(4);
        // Replaces just the sharing bits; the mask after the shift keeps a larger column value out
        // of the other flags.
        loaded->flags = (loaded->flags & ~kObjectSharingMask)
            | ((static_cast<DWORD>(row.ColumnInt64(5)) << kObjectSharingShift) & kObjectSharingMask);
        HRESULT hr = SetFilter(nullptr);
        if (FAILED(hr))
            return hr;
        LoadRequest request;
        request.allChildren = TRUE;
        request.writerOptions = 1;
        // The request borrows the pointer. loaded keeps ownership, and *object is set after the
        // load has succeeded.
        request.object = loaded.get();
        if (FAILED(hr = LoadObject(request)))
            return hr;
        loaded->SetRestricted(TRUE);
        *object = std::move(loaded);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaStore::EnumChildrenInOrder(std::int64_t containerId, WellKnownName numberName, DidlObjectSink* sink)
{
    SqliteStatement& select = Statement(StoreSql::SelectChildrenByNumber);
    StatementScope scope(select);
    const int bound = BindAll(select, containerId, wellKnownIds[numberName]);
    if (bound != SQLITE_OK)
        return SqliteResultToHResult(bound);
    int result = SQLITE_OK;
    while ((result = select.Step()) == SQLITE_ROW) {
        std::unique_ptr<MediaObject> object;
        HRESULT hr = LoadListedObject(select, &object);
        if (SUCCEEDED(hr))
            hr = sink->Take(std::move(object));
        // The first failure of a load or of the sink ends the listing; objects handed over before
        // stay with the sink.
        if (FAILED(hr))
            return hr;
    }
    return SqliteResultToHResult(result);
}

HRESULT MediaStore::EnumTracksInOrder(std::int64_t containerId, DidlObjectSink* sink)
{
    return EnumChildrenInOrder(containerId, WellKnownName::OriginalTrackNumber, sink);
}

HRESULT MediaStore::EnumChaptersInOrder(std::int64_t containerId, DidlObjectSink* sink)
{
    return EnumChildrenInOrder(containerId, WellKnownName::DvdChapter, sink);
}

HRESULT MediaStore::FindObjectByToc(std::int64_t containerId, std::wstring_view toc,
                                    std::unique_ptr<MediaObject>* object)
{
    object->reset();
    SqliteStatement& select = Statement(StoreSql::SelectChildByToc);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, wellKnownIds[WellKnownName::Toc], toc, containerId);
    // No match returns S_OK with a null object, and a loaded match returns S_OK too, so the caller
    // tells them apart by the pointer.
    if (hr != S_FALSE)
        return hr;
    return LoadListedObject(select, object);
}
