/*
 * Gives disk folders their container objects in the library and, on request, removes children
 * whose files have gone. A request looks the folder up by path, then climbs to the nearest
 * ancestor with a container and creates the levels between, top down. Without such an ancestor the
 * folder becomes a root below the all-media container, and older roots inside it move under it.
 * Creating and moving share one transaction, which ends before the purge opens its own.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaClass.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/edits/DeleteRequest.h"
#include "medialib/store/edits/FolderObjectPicture.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/fs/UniqueDir.h"
#include "platform/text/Utf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The object is built in a local and handed over last, so *object is untouched on a failure. The
// res value is the folder path itself, the text that a later lookup by path has to match.
HRESULT BuildFolderObject(std::wstring_view path, std::wstring_view className, std::unique_ptr<MediaObject>* object)
{
    try {
        auto folder = std::make_unique<MediaObject>();
        folder->SetContainer(true);
        folder->name.SetText(L"container");
        folder->upnpClass.SetText(className);
        auto title = std::make_unique<MediaElement>();
        title->name.SetText(L"dc:title");
        const std::wstring name = LastPathComponent(path);
        title->value.SetText(name.empty() ? path : std::wstring_view(name));
        HRESULT hr = folder->AddElement(std::move(title));
        if (FAILED(hr))
            return hr;
        auto resource = std::make_unique<MediaElement>();
        resource->name.SetText(L"res");
        resource->value.SetText(path);
        if (FAILED(hr = folder->AddElement(std::move(resource))) || FAILED(hr = AddFolderPicture(*folder, path)))
            return hr;
        *object = std::move(folder);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The names in the folder now; empty when it cannot be listed.
std::set<std::string> ListEntryNames(const std::wstring& folder)
{
    // An empty set costs IsMissingOnDisk an lstat for each path but does not change its answer.
    std::set<std::string> names;
    const UniqueDir directory(::opendir(WideToUtf8(folder).c_str()));
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir(directory.get()))
        names.emplace(entry->d_name);
    return names;
}

// True only when the path certainly is gone: a file that cannot be examined for
// another reason (permissions, a share that went away) stays in the library. A path
// directly in the folder whose name its listing holds is there without a look at it.
bool IsMissingOnDisk(std::wstring_view path, const std::wstring& folder, const std::set<std::string>& listed)
{
    // Only an absolute path names a file here; a resource such as an http address is never
    // reported as missing.
    if (!path.starts_with(L'/'))
        return false;
    const std::wstring prefix = FolderPrefix(folder);
    if (path.starts_with(prefix)) {
        const std::wstring_view name = path.substr(prefix.size());
        if (!name.empty() && name.find(L'/') == std::wstring_view::npos && listed.contains(WideToUtf8(name)))
            return false;
    }
    struct stat status {};
    // lstat looks at a link itself, so a link whose target is gone still counts as there. errno is
    // read only after a failed call, since a successful one gives it no meaning.
    return lstat(WideToUtf8(path).c_str(), &status) != 0 && errno == ENOENT;
}

bool IsExistingFolder(std::wstring_view path)
{
    // stat follows links, unlike the lstat above, so a link to a directory is accepted as a
    // folder.
    struct stat status {};
    return path.starts_with(L'/') && stat(WideToUtf8(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}

// *id stays -1 until the transaction has committed. A purge that fails returns its error with *id
// already set, since the folder object was finished before it.
HRESULT MediaStore::GetOrCreateFolderObject(std::wstring_view path, BOOL purge, std::int64_t* id)
{
    *id = -1;
    const std::wstring folder = TrimTrailingSlash(path);
    if (folder.empty())
        return E_INVALIDARG;
    std::int64_t folderId = -1;
    {
        TransactionGuard guard(this);
        HRESULT hr = guard.Begin();
        if (FAILED(hr) || FAILED(hr = FindOrCreateFolderObject(folder, true, &folderId)) || FAILED(hr = guard.Commit()))
            return hr;
    }
    *id = folderId;
    return purge ? PurgeMissingChildren(folder, folderId) : S_OK;
}

// FindObjectByValue answers S_FALSE for a hit and S_OK for none; a hit is turned into S_OK for the
// caller. AdoptRootFolder passes mayCreateRoot as false, which keeps this method from starting
// another root while one is being set up.
HRESULT MediaStore::FindOrCreateFolderObject(const std::wstring& folder, bool mayCreateRoot, std::int64_t* id)
{
    std::wstring className;
    HRESULT hr = FindObjectByValue(folder, id, &className);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;

    // Walk up to the nearest folder that has a container object; an object of another
    // class on the way counts as missing.
    std::vector<std::wstring> missing{folder};
    std::int64_t containerId = -1;
    std::wstring parent;
    while (GetParentFolder(missing.back(), &parent)) {
        std::int64_t foundId = -1;
        if (FAILED(hr = FindObjectByValue(parent, &foundId, &className)))
            return hr;
        if (hr == S_FALSE && MediaClass::IsPrefixOf(className, L"object.container")) {
            containerId = foundId;
            break;
        }
        missing.push_back(parent);
    }
    // No ancestor has a container, so only the requested folder gets an object: /a/b/c becomes one
    // root, with nothing made for /a or /a/b.
    if (containerId == -1) {
        if (!mayCreateRoot)
            return STORE_E_NO_SUCH_CONTAINER;
        return CreateRootFolderObject(folder, id);
    }
    // The list runs from the deepest folder upwards, so it is read backwards. With a container for
    // /a and a request for /a/b/c it holds /a/b/c and /a/b; /a/b is created under /a, then /a/b/c
    // under /a/b. Each new id becomes the parent of the next level, and the last one is the
    // result.
    for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
        if (FAILED(hr = CreateFolderObject(*path, containerId, WellKnownClass::StorageFolder, &containerId)))
            return hr;
    }
    *id = containerId;
    return S_OK;
}

HRESULT MediaStore::CreateFolderObject(std::wstring_view path, std::int64_t parentId, WellKnownClass folderClass,
                                       std::int64_t* id)
{
    std::unique_ptr<MediaObject> object;
    const HRESULT hr = BuildFolderObject(path, GetWellKnownClass(folderClass), &object);
    if (FAILED(hr))
        return hr;
    return ImportDidl(parentId, nullptr, object.get(), id);
}

// Appends to children without clearing it. One object can come in several rows, so callers have to
// deal with repeated ids. A failed allocation is noted in the row callback and returned after the
// query.
HRESULT MediaStore::ListChildObjectPaths(std::int64_t parentId, WellKnownClass childClass,
                                         std::vector<ObjectPath>* children)
{
    HRESULT grown = S_OK;
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectChildObjectsWithPaths),
        [&](SqliteStatement& row) {
            try {
                children->push_back({row.ColumnInt64(0), row.ColumnText(1)});
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        parentId, wellKnownIds[childClass], wellKnownIds[WellKnownName::Res]);
    return FAILED(hr) ? hr : grown;
}

// Leaves out every path that occurs in more than one row, since it would not identify one object.
// The first row adds the path, the second erases it and marks it as ambiguous, and a third is
// stopped by the mark instead of adding it again.
HRESULT MediaStore::ListChildFileWriteTimes(std::int64_t folderId,
                                            std::unordered_map<std::wstring, FileWriteTime>* files)
{
    files->clear();
    std::set<std::wstring> ambiguous;
    HRESULT grown = S_OK;
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectChildFilesAndWriteTimes),
        [&](SqliteStatement& row) {
            try {
                std::wstring path = row.ColumnText(1);
                if (ambiguous.contains(path))
                    return;
                const auto [entry, added] = files->try_emplace(path);
                if (!added) {
                    files->erase(entry);
                    ambiguous.insert(std::move(path));
                    return;
                }
                entry->second.id = row.ColumnInt64(0);
                entry->second.writeTime = row.ColumnText(2);
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        folderId, wellKnownIds[WellKnownName::Res], wellKnownIds[WellKnownName::WriteTime]);
    // A failure may have left an entry half filled, so the caller gets an empty map with the
    // error.
    if (FAILED(hr) || FAILED(grown))
        files->clear();
    return FAILED(hr) ? hr : grown;
}

HRESULT MediaStore::CreateRootFolderObject(const std::wstring& folder, std::int64_t* id)
{
    const std::int64_t allMediaId = GetPredefinedContainerId(PredefinedAllMedia);
    if (allMediaId == -1)
        return STORE_E_NO_SUCH_CONTAINER;
    std::vector<ObjectPath> roots;
    // Read before the new object exists, so the list holds only the roots that were there already.
    HRESULT hr = ListChildObjectPaths(allMediaId, WellKnownClass::StorageFolder, &roots);
    if (FAILED(hr) || FAILED(hr = CreateFolderObject(folder, allMediaId, WellKnownClass::StorageFolderRoot, id)))
        return hr;

    // Root folders inside the new one move under it.
    const std::wstring prefix = FolderPrefix(folder);
    std::set<std::int64_t> adopted;
    for (const ObjectPath& root : roots) {
        // An id is marked only after one of its paths matched, so a root whose second path lies
        // inside the folder is still moved, and one with two matching paths moves once.
        if (!root.path.starts_with(prefix) || !adopted.insert(root.id).second)
            continue;
        if (FAILED(hr = BumpUpdateId(root.id, false)) || FAILED(hr = AdoptRootFolder(root.id, root.path)))
            return hr;
    }
    return BumpUpdateId(allMediaId, true);
}

// Relies on the new root's object being there, since the climb from rootPath ends at it. If /m is
// new and /m/a/b was a root, /m/a is created under /m and /m/a/b then moves under /m/a. The object
// also takes the plain storage folder class, as it is no longer a root.
HRESULT MediaStore::AdoptRootFolder(std::int64_t rootId, const std::wstring& rootPath)
{
    std::wstring parentPath;
    if (!GetParentFolder(rootPath, &parentPath))
        return E_UNEXPECTED;
    std::int64_t parentId = -1;
    HRESULT hr = FindOrCreateFolderObject(parentPath, false, &parentId);
    if (FAILED(hr) || FAILED(hr = MoveObject(rootId, parentId)))
        return hr;
    return SetEdgeClass(rootId, wellKnownIds[WellKnownClass::StorageFolder], true);
}

// Rebuilds the ancestor rows from scratch for the object, but only adds rows for its descendants.
// Their old ancestors stay, which fits a move to a deeper place below the same old parent, as
// AdoptRootFolder makes. It opens no transaction and relies on the caller's.
HRESULT MediaStore::MoveObject(std::int64_t objectId, std::int64_t newParentId)
{
    std::vector<std::int64_t> ancestors{newParentId};
    HRESULT hr = CollectFirstColumn(Statement(StoreSql::SelectAncestors), &ancestors, newParentId);
    if (FAILED(hr))
        return hr;
    {
        SqliteStatement& move = Statement(StoreSql::MoveObject);
        StatementScope scope(move);
        if (FAILED(hr = BindAndStep(move, newParentId, objectId)))
            return hr;
    }
    {
        SqliteStatement& remove = Statement(StoreSql::DeleteAncestors);
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove, objectId)))
            return hr;
    }
    for (const std::int64_t ancestor : ancestors) {
        {
            SqliteStatement& insert = Statement(StoreSql::InsertAncestor);
            StatementScope scope(insert);
            if (FAILED(hr = BindAndStep(insert, objectId, ancestor)))
                return hr;
        }
        // Every object below the moved one has the new folders above it as well; the
        // rows it already has stay.
        SqliteStatement& insert = Statement(StoreSql::InsertAncestorOfDescendants);
        StatementScope scope(insert);
        if (FAILED(hr = BindAndStep(insert, ancestor, objectId)))
            return hr;
    }
    return MakeMovedTitleKeys(objectId);
}

HRESULT MediaStore::PurgeMissingChildren(const std::wstring& folder, std::int64_t folderId)
{
    // A folder that cannot be seen (an unmounted share) says nothing about its files.
    if (!IsExistingFolder(folder))
        return S_OK;
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    std::vector<ObjectPath> children;
    if (FAILED(hr = ListChildObjectPaths(folderId, WellKnownClass::Object, &children)))
        return hr;
    // An object goes when every one of its own resources is gone.
    std::map<std::int64_t, bool> missing;
    std::vector<std::int64_t> order;
    try {
        const std::set<std::string> listed = ListEntryNames(folder);
        for (const ObjectPath& child : children) {
            const auto [entry, added] = missing.try_emplace(child.id, true);
            if (added)
                order.push_back(child.id);
            // Starts as true and turns false for good at the first resource still there: with one
            // file gone and one present, the object stays. The && also spares the disk checks for
            // its remaining paths.
            entry->second = entry->second && IsMissingOnDisk(child.path, folder, listed);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    bool removed = false;
    for (const std::int64_t childId : order) {
        if (!missing[childId])
            continue;
        BOOL deleted = FALSE;
        DeleteRequest request;
        request.objectId = childId;
        request.deleted = &deleted;
        if (FAILED(hr = DeleteSubtree(request)))
            return hr;
        removed = true;
    }
    if (removed && FAILED(hr = BumpUpdateId(folderId, true)))
        return hr;
    return guard.Commit();
}
