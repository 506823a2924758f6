/*
 * Deletes library objects and files, clears the folder library, moves stored paths and fills in
 * missing album art. Deletes by object id hand a DeleteRequest to DeleteSubtree and then run the
 * same clean-up steps for values and categories. Methods that change rows do so under a
 * TransactionGuard and commit last, so an early return skips the commit. Removing a file from disk
 * is the step outside that, and it comes before the transaction.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaElement.h"
#include "medialib/store/ObjectId.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/edits/DeleteRequest.h"
#include "medialib/store/edits/FileRemoval.h"
#include "medialib/store/paths/FolderPath.h"

#include <vector>

// A given objectId wins over idText. Text that ParseObjectId lets through as non-numeric is taken
// as a file path, and progress is not reported for it. S_FALSE from IsLibraryObject means that the
// object exists.
HRESULT MediaStore::DestroyObject(const std::int64_t* objectId, std::wstring_view idText, BOOL allowNonNumeric,
                                  ProgressSink* progress)
{
    std::int64_t id = -1;
    HRESULT hr = S_OK;
    if (objectId) {
        id = *objectId;
    } else {
        bool nonNumeric = false;
        std::wstring suffix;
        if (FAILED(hr = ParseObjectId(idText, allowNonNumeric != FALSE, &id, &nonNumeric, &suffix)))
            return hr;
        if (!suffix.empty())
            return STORE_E_RESTRICTED;
        if (nonNumeric)
            return DestroyFileAtPath(TrimTrailingSlash(idText));
    }
    // The root would take the whole library with it.
    if (id == 0 || IsPredefinedContainer(id))
        return STORE_E_RESTRICTED;
    if (FAILED(hr = IsLibraryObject(id, nullptr)))
        return hr;
    if (hr != S_FALSE)
        return STORE_E_NO_SUCH_OBJECT;

    TransactionGuard guard(this);
    if (FAILED(hr = guard.Begin()))
        return hr;
    DWORD total = 0;
    if (progress && FAILED(hr = CountObjectsBelow(id, &total)))
        return hr;
    DWORD counter = 0;
    BOOL deleted = FALSE;
    DeleteRequest request;
    request.objectId = id;
    request.deleted = &deleted;
    // The extra one is the object itself: with 4 objects below it the total is 5, and
    // DeleteSubtree reports 1/5 up to 5/5. Without a sink the count is skipped.
    request.progressTotal = progress ? total + 1 : 0;
    request.progressCounter = &counter;
    request.progress = progress;
    // The bump comes while the object is still there; the clean-up steps follow the delete, when
    // values and categories may have lost their last user.
    if (FAILED(hr = BumpUpdateId(id, false)) || FAILED(hr = DeleteSubtree(request))
        || FAILED(hr = CollectUnusedValues()) || FAILED(hr = RemoveEmptyCategories())
        || FAILED(hr = CollectUnusedPathValues()))
        return hr;
    return guard.Commit();
}

// Returns S_OK for a path that the library already holds as a value, or for one inside a scan
// folder, and E_ACCESSDENIED otherwise. The test for a plain absolute path stands before both.
HRESULT MediaStore::IsDeletablePath(const std::wstring& path)
{
    if (!IsPlainAbsolutePath(path))
        return E_ACCESSDENIED;
    std::int64_t objectId = -1;
    HRESULT hr = FindObjectByValue(path, &objectId, nullptr);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    std::vector<MediaScanRecord> folders;
    DWORD counter = 0;
    if (FAILED(hr = ReadScanFolders(TRUE, &folders, &counter)))
        return hr;
    for (const MediaScanRecord& folder : folders) {
        // A link between the scan folder and the path could lead out of that folder, so the prefix
        // alone is not enough.
        if (path.starts_with(FolderPrefix(folder.Path)) && !PassesThroughLink(folder.Path, path))
            return S_OK;
    }
    return E_ACCESSDENIED;
}

HRESULT MediaStore::DestroyFileAtPath(const std::wstring& path)
{
    HRESULT hr = IsDeletablePath(path);
    if (FAILED(hr))
        return hr;
    // Disk before rows: when the removal fails, the rows are left as they are. A database error
    // after it does not bring the file back.
    if (FAILED(RemoveFileOrFolder(path)))
        return E_FAIL;
    TransactionGuard guard(this);
    if (FAILED(hr = guard.Begin()) || FAILED(hr = RemoveObjectsUnderPath(path))
        || FAILED(hr = RemoveFileReferencesUnderPath(path)))
        return hr;
    return guard.Commit();
}

// Leaves out the object itself, which is why callers add one; no row counts as 0.
HRESULT MediaStore::CountObjectsBelow(std::int64_t objectId, DWORD* count)
{
    SqliteStatement& select = Statement(StoreSql::CountObjectsBelow);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId);
    *count = hr == S_FALSE ? static_cast<DWORD>(select.ColumnInt64(0)) : 0;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::ClearFolderLibrary(ProgressSink* progress)
{
    const std::int64_t allMediaId = GetPredefinedContainerId(PredefinedAllMedia);
    if (allMediaId == -1)
        return S_OK;
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    DWORD total = 0;
    if (FAILED(hr = CountObjectsBelow(allMediaId, &total)))
        return hr;
    DWORD counter = 0;
    DeleteRequest request;
    request.objectId = allMediaId;
    // The all-media container stays and only what is below it goes. DeleteSubtree still counts it
    // as a step, hence total + 1.
    request.keepObject = TRUE;
    request.progressTotal = total + 1;
    request.progressCounter = &counter;
    request.progress = progress;
    if (FAILED(hr = BumpUpdateId(allMediaId, true)) || FAILED(hr = DeleteSubtree(request))
        || FAILED(hr = CollectUnusedValues()) || FAILED(hr = RemoveEmptyCategories())
        || FAILED(hr = CollectUnusedPathValues()))
        return hr;
    {
        SqliteStatement& remove = Statement(StoreSql::DeleteAllScanFolders);
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove)))
            return hr;
    }
    // Has to be set before Commit, which acts on it.
    scanFoldersChanged = true;
    return guard.Commit();
}

HRESULT MediaStore::ReplacePathValue(std::wstring_view oldPath, std::wstring_view newPath)
{
    const std::wstring from = TrimTrailingSlash(oldPath);
    const std::wstring to = TrimTrailingSlash(newPath);
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // Every path value at or below the old path moves to the same place below the new
    // one, so that the files of a moved folder follow it.
    std::vector<std::int64_t> valueIds;
    if (FAILED(hr = FindPathValuesAtOrBelow(from, &valueIds)))
        return hr;
    for (const std::int64_t valueId : valueIds) {
        bool resource = false;
        // A value used neither as a resource nor as album art is left alone, even if its text
        // looks like a path below the old one.
        for (const WellKnownName property : {WellKnownName::Res, WellKnownName::AlbumArtUri}) {
            SqliteStatement& select = Statement(StoreSql::SelectValueOfProperty);
            StatementScope scope(select);
            if (FAILED(hr = BindAndStep(select, valueId, wellKnownIds[property])))
                return hr;
            resource = resource || hr == S_FALSE;
        }
        if (!resource)
            continue;
        std::wstring text;
        {
            SqliteStatement& select = Statement(StoreSql::SelectValueText);
            StatementScope scope(select);
            if (FAILED(hr = BindAndStep(select, valueId)))
                return hr;
            if (hr != S_FALSE)
                continue;
            text = select.ColumnText(0);
        }
        // With /a/b moving to /c, the value /a/b/x.mp3 becomes /c/x.mp3. The text was copied out
        // and the select's scope closed before the rename writes.
        std::wstring moved;
        if (!ReplacePathPrefix(text, from, to, &moved) || moved == text)
            continue;
        std::int64_t newValueId = -1;
        if (FAILED(hr = RenamePathValue(valueId, moved, &newValueId)))
            return hr;
    }
    if (FAILED(hr = FlushSharedCounters()))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::SetMissingArtInContainer(std::int64_t containerId, MediaElement* newElement)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> items;
    // The ids are read in full before the first update, so this query is not open while
    // UpdateObject changes rows.
    if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectChildrenOfClass), &items, containerId,
                                       wellKnownIds[WellKnownClass::AudioItem])))
        return hr;
    MediaElement* newValues[] = {newElement};
    for (std::int64_t itemId : items) {
        BOOL hasArt = FALSE;
        if (FAILED(hr = FindChildByName(itemId, &hasArt)))
            return hr;
        // No current value means that the element is added. One failing item ends the run before
        // the commit.
        if (!hasArt && FAILED(hr = UpdateObject(&itemId, nullptr, true, false, nullptr, newValues, 1)))
            return hr;
    }
    if (FAILED(hr = FlushSharedCounters()))
        return hr;
    return guard.Commit();
}

// A null currentElement makes this an addition; with one given, UpdateProperty looks for that
// exact property in each object. For res and upnp:albumArtURI it accepts only an addition and
// returns E_INVALIDARG otherwise, which ends the run uncommitted.
HRESULT MediaStore::SetMissingArtForAlbum(std::wstring_view albumTitle, std::int64_t classId,
                                          MediaElement* currentElement, MediaElement* newElement)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> objects;
    if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectAlbumObjectsWithoutArt), &objects,
                                       wellKnownIds[WellKnownName::AlbumArtUri], wellKnownIds[WellKnownName::Album],
                                       albumTitle, classId)))
        return hr;
    MediaElement* currentValues[] = {currentElement};
    MediaElement* newValues[] = {newElement};
    for (std::int64_t objectId : objects) {
        if (FAILED(hr = UpdateObject(&objectId, nullptr, true, false, currentValues, newValues, 1)))
            return hr;
    }
    if (FAILED(hr = FlushSharedCounters()))
        return hr;
    return guard.Commit();
}
