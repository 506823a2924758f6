/*
 * Deletes whole object trees and carries stored paths over when a file or folder is renamed.
 * Deleting goes depth first, children before their parent, with one progress counter shared by the
 * recursion. Renaming goes from a path to its stored values, from those to the owning objects, and
 * then rewrites the paths in each owner's subtree before any title is replaced. Scan folder paths
 * are kept apart from object paths and have their own rename. Ids and texts are read into lists
 * first, and rows change only after the query has ended.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaElement.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/edits/DeleteRequest.h"
#include "medialib/store/edits/ProgressSink.h"
#include "medialib/store/paths/FolderPath.h"
#include "medialib/store/paths/PathComponents.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace {

// A copy of one row, kept so that the renames can run after the query is done.
struct ValueText {
    std::int64_t id;
    std::wstring text;
};

}

// An id of -1 is accepted and does nothing. The recursion enters here once per object, each time
// with its own guard inside the caller's. The deleted flag is set just before the rows go, so it
// means something only together with a success result.
HRESULT MediaStore::DeleteSubtree(const DeleteRequest& request)
{
    const std::int64_t id = request.objectId;
    if (id == -1)
        return S_OK;
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // Counted on the way in, before the object goes. A container with 2 items and a total of 3
    // reports 1/3 for itself, then 2/3 and 3/3 for the items.
    if (request.progress && request.progressTotal != 0 && request.progressCounter) {
        ++*request.progressCounter;
        request.progress->OnProgress(static_cast<float>(*request.progressCounter)
                                     / static_cast<float>(request.progressTotal));
    }

    if (FAILED(hr = IsObjectOfClass(id, wellKnownIds[WellKnownClass::Container], nullptr)))
        return hr;
    if (hr == S_FALSE) {
        if (request.blacklistFiles && FAILED(hr = BlacklistObjectFiles(id)))
            return hr;
        std::vector<std::int64_t> children;
        // The list is complete before the first child goes, since each deletion takes rows away
        // from this query's result.
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectChildObjects), &children, id)))
            return hr;
        for (const std::int64_t child : children) {
            BOOL childDeleted = FALSE;
            // The copy shares the progress sink and the counter behind its pointer. Blacklisting
            // applies only to the object asked for, and keepObject is cleared so that the children
            // go even when the top stays. A separate flag keeps a deleted child from marking the
            // caller's object as deleted.
            DeleteRequest childRequest = request;
            childRequest.objectId = child;
            childRequest.blacklistFiles = FALSE;
            childRequest.keepObject = FALSE;
            childRequest.deleted = &childDeleted;
            if (FAILED(hr = DeleteSubtree(childRequest)))
                return hr;
        }
    } else {
        // An object that is neither a container nor an item cannot be deleted here.
        if (FAILED(hr = IsObjectOfClass(id, wellKnownIds[WellKnownClass::Item], nullptr)))
            return hr;
        if (hr != S_FALSE)
            return STORE_E_NO_SUCH_OBJECT;
        if (request.blacklistFiles && FAILED(hr = BlacklistObjectFiles(id)))
            return hr;
    }

    if (!request.keepObject) {
        if (request.deleted)
            *request.deleted = TRUE;
        if (FAILED(hr = RemoveObjectRows(id)))
            return hr;
    }
    return guard.Commit();
}

// Reads the paths from the object's own res properties, so it has to run before RemoveObjectRows.
// It does not look at objects below.
HRESULT MediaStore::BlacklistObjectFiles(std::int64_t objectId)
{
    std::vector<std::wstring> paths;
    HRESULT grown = S_OK;
    HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectPropertyTexts),
        [&](SqliteStatement& row) {
            try {
                paths.push_back(row.ColumnText(0));
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        objectId, wellKnownIds[WellKnownName::Res]);
    if (FAILED(hr) || FAILED(hr = grown))
        return hr;
    for (const std::wstring& path : paths) {
        // Pictures that the library made itself are not the user's files.
        if (path.starts_with(imageFolder))
            continue;
        BOOL listed = FALSE;
        if (FAILED(hr = IsBlacklisted(path, &listed)))
            return hr;
        // The check comes first so that a path already listed is not added again.
        if (!listed && FAILED(hr = AddToBlacklist(path)))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::RemoveObjectsUnderPath(std::wstring_view path)
{
    const std::wstring folder = TrimTrailingSlash(path);
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<std::int64_t> valueIds;
    if (FAILED(hr = FindPathValuesAtOrBelow(folder, &valueIds)))
        return hr;
    // An object that owns two of the values is listed twice; the check in the loop below skips it
    // the second time.
    std::vector<std::int64_t> objects;
    for (const std::int64_t valueId : valueIds) {
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectResourceOwners), &objects, valueId,
                                           wellKnownIds[WellKnownName::Res])))
            return hr;
    }
    for (const std::int64_t objectId : objects) {
        // An object below a folder object that went before it is gone already.
        if (FAILED(hr = IsLibraryObject(objectId, nullptr)))
            return hr;
        if (hr != S_FALSE)
            continue;
        DeleteRequest request;
        request.objectId = objectId;
        BOOL deleted = FALSE;
        request.deleted = &deleted;
        if (FAILED(hr = BumpUpdateId(objectId, false)) || FAILED(hr = DeleteSubtree(request)))
            return hr;
    }
    return guard.Commit();
}

// S_FALSE means that the whole path was found. On S_OK *nodeId may still hold the last node
// reached, so callers must test the result and not the id. For /a/b/c with only /a/b stored, the
// result is S_OK, *nodeId is the node of b, and longPath gets the stored names of a and b followed
// by c as given.
HRESULT MediaStore::FindSubPathNode(std::wstring_view path, std::int64_t* nodeId, std::wstring* longPath)
{
    // Walks the stored components from the top; the long names of the components
    // found go to longPath, and the first one not found ends the walk with S_OK.
    *nodeId = -1;
    const std::vector<std::wstring_view> components = SplitPathComponents(path);
    std::vector<std::wstring> parts;
    size_t found = 0;
    HRESULT hr = S_OK;
    for (; found < components.size(); ++found) {
        SqliteStatement& select = Statement(StoreSql::SelectSubPathByName);
        StatementScope scope(select);
        // The node found becomes the parent for the next component; -1 stands for the top.
        if ((hr = BindAndStep(select, *nodeId, components[found])) != S_FALSE)
            break;
        *nodeId = select.ColumnInt64(0);
        parts.push_back(select.ColumnText(1));
    }
    if (FAILED(hr))
        return hr;
    for (size_t rest = found; rest < components.size(); ++rest)
        parts.emplace_back(components[rest]);
    if (longPath) {
        longPath->clear();
        for (size_t i = 0; i < parts.size(); ++i) {
            // A part that already ends in a slash gets no second one: the parts /, a and b give
            // /a/b.
            if (i > 0 && !longPath->ends_with(L'/'))
                *longPath += L'/';
            *longPath += parts[i];
        }
    }
    return found == components.size() && found > 0 ? S_FALSE : S_OK;
}

// Stops at the topmost values of each branch. If /m has none but /m/a and /m/a/b do, only those of
// /m/a are taken, as RewriteSubtreePaths covers what lies below their owner. The list is shared by
// the whole recursion, so the test compares sizes rather than asking whether it is empty.
HRESULT MediaStore::CollectNodeValues(std::int64_t nodeId, std::vector<std::int64_t>* valueIds)
{
    const size_t before = valueIds->size();
    HRESULT hr = CollectFirstColumn(Statement(StoreSql::SelectPathValuesOf), valueIds, nodeId);
    if (FAILED(hr) || valueIds->size() != before)
        return hr;
    std::vector<std::int64_t> children;
    if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectSubPathChildren), &children, nodeId)))
        return hr;
    for (const std::int64_t child : children) {
        if (FAILED(hr = CollectNodeValues(child, valueIds)))
            return hr;
    }
    return S_OK;
}

// newTitle is given only to owners of the renamed path itself. When the values were found through
// components below it, the owners are files inside a renamed folder, and their own names have not
// changed.
HRESULT MediaStore::RenameObjectPath(std::wstring_view oldPath, std::wstring_view newPath, std::wstring_view newTitle)
{
    const std::wstring from = TrimTrailingSlash(oldPath);
    const std::wstring to = TrimTrailingSlash(newPath);
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;

    std::vector<std::int64_t> valueIds;
    if (FAILED(hr = FindSubPath(-1, from, &valueIds)))
        return hr;
    // Without values of its own, the path is a folder that only holds files: their
    // values are found through the components below it.
    const bool direct = !valueIds.empty();
    if (!direct) {
        std::int64_t nodeId = -1;
        if (FAILED(hr = FindSubPathNode(from, &nodeId, nullptr)))
            return hr;
        if (hr == S_FALSE && FAILED(hr = CollectNodeValues(nodeId, &valueIds)))
            return hr;
    }

    std::vector<std::int64_t> owners;
    for (const std::int64_t valueId : valueIds) {
        std::vector<std::int64_t> found;
        if (FAILED(hr = CollectFirstColumn(Statement(StoreSql::SelectResourceOwners), &found, valueId,
                                           wellKnownIds[WellKnownName::Res])))
            return hr;
        if (found.empty())
            continue;
        // Only the first owner of a value is followed.
        const std::int64_t owner = found.front();
        if (FAILED(hr = RewriteSubtreePaths(owner, from, to)))
            return hr;
        // An owner with several values gets its title replaced once.
        if (direct && std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    }
    if (FAILED(hr = FlushSharedCounters()))
        return hr;
    for (const std::int64_t owner : owners) {
        if (FAILED(hr = ReplaceObjectTitle(owner, newTitle)))
            return hr;
    }
    return guard.Commit();
}

// Covers resources and album art of the object and what is below it. Art kept outside the renamed
// place does not match from and stays as it is.
HRESULT MediaStore::RewriteSubtreePaths(std::int64_t objectId, std::wstring_view from, std::wstring_view to)
{
    std::vector<ValueText> values;
    HRESULT grown = S_OK;
    HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectSubtreeResourceValues),
        [&](SqliteStatement& row) {
            try {
                values.push_back({row.ColumnInt64(0), row.ColumnText(1)});
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        objectId, wellKnownIds[WellKnownName::Res], wellKnownIds[WellKnownName::AlbumArtUri]);
    if (FAILED(hr) || FAILED(hr = grown))
        return hr;
    for (const ValueText& value : values) {
        std::wstring text;
        if (!ReplacePathPrefix(value.text, from, to, &text) || text == value.text)
            continue;
        std::int64_t newValueId = -1;
        if (FAILED(hr = RenamePathValue(value.id, text, &newValueId)))
            return hr;
    }
    return S_OK;
}

// An object without a title property is left alone and the call succeeds. A locked title also
// stays, since UpdateObject is called without overriding locks.
HRESULT MediaStore::ReplaceObjectTitle(std::int64_t objectId, std::wstring_view newTitle)
{
    std::int64_t titleId = -1;
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectChildByName);
        StatementScope scope(select);
        if ((hr = BindAndStep(select, objectId, wellKnownIds[WellKnownName::Title])) != S_FALSE)
            return hr;
        titleId = select.ColumnInt64(0);
    }
    // The update routine replaces the property that matches the current one exactly:
    // its text and its attributes.
    MediaElement current;
    MediaElement replacement;
    try {
        current.name.SetText(L"dc:title");
        replacement.name.SetText(L"dc:title");
        replacement.value.SetText(newTitle);
        std::int64_t parentId = -1;
        std::wstring title;
        if (FAILED(hr = ReadObjectTitle(objectId, &parentId, &title)))
            return hr;
        // The stored text and attributes are read back just before the update, because a
        // difference in either would make it fail with STORE_E_INVALID_CURRENT_TAG.
        current.value.SetText(title);
        if (FAILED(hr = ReadPropertyAttributes(titleId, &current)))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    MediaElement* currentValues[] = {&current};
    MediaElement* newValues[] = {&replacement};
    if (FAILED(hr = UpdateObject(&objectId, nullptr, true, false, currentValues, newValues, 1))
        || FAILED(hr = FlushSharedCounters()))
        return hr;
    return BumpUpdateId(objectId, false);
}

HRESULT MediaStore::RenameScanPath(std::wstring_view oldPath, std::wstring_view newPath)
{
    const std::wstring from = TrimTrailingSlash(oldPath);
    const std::wstring to = TrimTrailingSlash(newPath);
    if (!from.starts_with(L'/') || !to.starts_with(L'/'))
        return E_INVALIDARG;
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::int64_t nodeId = -1;
    std::wstring normalised;
    // Scan folders are compared with the long names. The result need not be S_FALSE: components
    // that are not stored are filled in as given, so normalised covers the full path either way.
    if (FAILED(hr = FindSubPathNode(from, &nodeId, &normalised)))
        return hr;

    // Old and new paths are paired up first, as changing the table while the query walks it could
    // make rows turn up twice or not at all. With /m becoming /n, the pair for /m/x is /m/x and
    // /n/x.
    std::vector<std::pair<std::wstring, std::wstring>> changes;
    HRESULT grown = S_OK;
    hr = ForEachRow(Statement(StoreSql::SelectScanFolderPaths), [&](SqliteStatement& row) {
        try {
            const std::wstring path = row.ColumnText(0);
            std::wstring moved;
            if (ReplacePathPrefix(path, normalised, to, &moved))
                changes.emplace_back(path, std::move(moved));
        } catch (const std::bad_alloc&) {
            grown = E_OUTOFMEMORY;
        }
    });
    if (FAILED(hr) || FAILED(hr = grown))
        return hr;
    for (const auto& [path, moved] : changes) {
        SqliteStatement& update = Statement(StoreSql::UpdateScanFolderPath);
        StatementScope scope(update);
        if (FAILED(hr = BindAndStep(update, moved, path)))
            return hr;
    }
    // The commit of the transaction raises the shared counter, so other processes
    // reload their lists only once the rows are there.
    if (!changes.empty())
        scanFoldersChanged = true;
    return guard.Commit();
}
