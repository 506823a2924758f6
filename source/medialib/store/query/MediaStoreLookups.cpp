/*
 * Answers small questions about stored objects: whether a value, property or object exists, where
 * it belongs, how it is shared and how many children it has. Most of the methods run one prepared
 * statement and read its columns while the StatementScope is still alive. Results follow the step
 * convention, in which S_FALSE means a row was found and S_OK means none was, so SUCCEEDED alone
 * does not tell a hit from a miss. HoldsProperty, FindFlaggedPropertyByText and CountChildren
 * differ: they return S_OK on success and answer through their out parameter.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "medialib/didl/MediaElement.h"

namespace {

// Whether a statement that binds the arguments yields a row: S_FALSE, S_OK or the failure.
template <typename... Args>
HRESULT HasRow(SqliteStatement& statement, const Args&... args)
{
    StatementScope scope(statement);
    return BindAndStep(statement, args...);
}

}

HRESULT MediaStore::ValueExists(std::wstring_view text, BOOL* found)
{
    return ResourceValueExists(text, 0, found);
}

HRESULT MediaStore::FlaggedValueExists(std::wstring_view text, BOOL* found)
{
    return ResourceValueExists(text, kElementFlagged, found);
}

HRESULT MediaStore::ResourceValueExists(std::wstring_view text, DWORD flag, BOOL* found)
{
    *found = FALSE;
    // The collation finds texts that differ in case equal; paths compare exactly.
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectResourceValueOwners),
        [&](SqliteStatement& row) {
            if (row.ColumnText(1) == text)
                *found = TRUE;
        },
        wellKnownIds[WellKnownName::Res], text, static_cast<std::int64_t>(flag));
    if (FAILED(hr))
        return hr;
    return *found ? S_FALSE : S_OK;
}

HRESULT MediaStore::FindChildByName(std::int64_t objectId, BOOL* found)
{
    // Despite the method's name the caller picks no name: the one bound here is that of the album
    // art URI. The flagged variant below binds "res" in the same way.
    const HRESULT hr =
        HasRow(Statement(StoreSql::SelectChildByName), objectId, wellKnownIds[WellKnownName::AlbumArtUri]);
    *found = hr == S_FALSE;
    return hr;
}

HRESULT MediaStore::FindFlaggedChildByName(std::int64_t objectId, BOOL* found)
{
    const HRESULT hr =
        HasRow(Statement(StoreSql::SelectFlaggedChildByName), objectId, wellKnownIds[WellKnownName::Res]);
    *found = hr == S_FALSE;
    return hr;
}

HRESULT MediaStore::HoldsProperty(std::int64_t objectId, MediaElement& element, BOOL* held)
{
    *held = FALSE;
    std::int64_t propertyId = -1;
    DWORD flags = 0;
    bool nameFound = false;
    // A matching property is not enough; its flagged bit must equal the element's. A plain "res"
    // does not count as held when the match is a flagged one.
    const HRESULT hr = FindMatchingProperty(objectId, element, &propertyId, &flags, &nameFound);
    *held = propertyId != -1 && (flags & kElementFlagged) == (element.flags & kElementFlagged);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::FindFlaggedPropertyByText(std::int64_t objectId, std::wstring_view name, std::wstring_view text,
                                              std::int64_t* propertyId)
{
    *propertyId = -1;
    const HRESULT hr = ForEachRowWhile(
        Statement(StoreSql::SelectPropertiesByName),
        [&](SqliteStatement& row) {
            // Returning true asks for the next row and false ends the scan, so the first flagged
            // property with exactly this text wins. Without one, propertyId stays -1 and the
            // result is still S_OK.
            if ((row.ColumnInt64(1) & kElementFlagged) == 0 || row.ColumnText(2) != text)
                return true;
            *propertyId = row.ColumnInt64(0);
            return false;
        },
        objectId, name);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::IsObjectShared(std::int64_t objectId, BOOL* shared)
{
    *shared = FALSE;
    SqliteStatement& select = Statement(StoreSql::SelectObjectRow);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId);
    // S_FALSE from this method says that the object exists; whether it is shared is told by the
    // out parameter alone.
    if (hr == S_FALSE)
        *shared = select.ColumnInt(6) == 1;
    return hr;
}

HRESULT MediaStore::IsInAllMedia(std::int64_t objectId)
{
    const std::int64_t allMedia = GetPredefinedContainerId(PredefinedAllMedia);
    // If the container has no id, nothing can lie in it, and the answer is no rather than an
    // error. The container itself counts as inside, which the descendant query is not asked about.
    if (allMedia == -1)
        return S_OK;
    if (objectId == allMedia)
        return S_FALSE;
    return HasRow(Statement(StoreSql::SelectIsDescendant), allMedia, objectId);
}

HRESULT MediaStore::GetUpdateId(std::int64_t objectId, DWORD* updateId)
{
    SqliteStatement& select = Statement(StoreSql::SelectUpdateId);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId);
    // updateId is left untouched when there is no row, so callers must test for S_FALSE before
    // using it.
    if (hr == S_FALSE)
        *updateId = static_cast<DWORD>(select.ColumnInt64(0));
    return hr;
}

HRESULT MediaStore::CountChildren(std::int64_t containerId, BOOL allChildren, DWORD* count)
{
    // LoadObject passes its request's allChildren here, so a request without it gets the number of
    // shared children. The count is set to 0 on failure too.
    SqliteStatement& select = Statement(allChildren ? StoreSql::CountChildObjects : StoreSql::CountSharedChildObjects);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, containerId);
    *count = hr == S_FALSE ? static_cast<DWORD>(select.ColumnInt64(0)) : 0;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::IsObjectOfClass(std::int64_t objectId, std::int64_t classId, int* sharingMode)
{
    SqliteStatement& select = Statement(StoreSql::SelectObjectOfClass);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, objectId, classId);
    // sharingMode may be null when just the existence matters, and it is written only if a row was
    // found.
    if (hr == S_FALSE && sharingMode)
        *sharingMode = select.ColumnInt(1);
    return hr;
}

HRESULT MediaStore::IsLibraryObject(std::int64_t objectId, int* sharingMode)
{
    SqliteStatement& select = Statement(StoreSql::SelectLibraryObject);
    StatementScope scope(select);
    const HRESULT hr =
        BindAndStep(select, objectId, wellKnownIds[WellKnownClass::Container], wellKnownIds[WellKnownClass::Item]);
    if (hr == S_FALSE && sharingMode)
        *sharingMode = select.ColumnInt(1);
    return hr;
}
