/*
 * Answers path questions from three path trees and refills the scan-folder tree from the store.
 * Each scan-folder node carries a number that leads to its entry in records_, so tree and list are
 * built together and replaced under one lock. The lookups differ in the flags they pass to
 * PathTree::Lookup: an exact folder, the innermost folder around a path, or a node on the way to
 * one.
 */
#include "medialib/context/AppObjectState.h"

#include "medialib/store/MediaStoreRegistry.h"

namespace {

// "/data//" becomes "/data", while "/" alone stays, since stripping it would leave an empty path.
std::wstring_view WithoutTrailingSlash(std::wstring_view path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.remove_suffix(1);
    return path;
}

// Takes no lock itself; for the scan-folder tree the caller must hold it.
bool LiesIn(const PathTree& tree, std::wstring_view path)
{
    return !path.empty() && PathTree::Lookup(tree.Root(), path, false, true, false) != nullptr;
}

// Whether the path reaches a node of the tree: a scan folder or a folder above one.
bool ReachesNode(const PathTree& tree, std::wstring_view path)
{
    return !path.empty() && PathTree::Lookup(tree.Root(), path, true, false, true) != nullptr;
}

// Goes depth first and stops at a marked node, so with "/music" and "/music/live" both marked only
// "/music" is listed.
void CollectOutermost(const PathTree::Node& node, const std::wstring& path, std::vector<std::wstring>* roots)
{
    for (const PathTree::Node::Entry& entry : node.entries) {
        std::wstring childPath = path;
        // No second slash after a path that ends with one: "/" and "music" join to "/music".
        if (!childPath.empty() && childPath.back() != L'/')
            childPath += L'/';
        childPath += entry.component;
        const PathTree::Node& child = *node.children[entry.child];
        if (child.marked)
            roots->push_back(childPath);
        else
            CollectOutermost(child, childPath, roots);
    }
}

} // namespace

// Starts with an empty tree, so lookups before the first load find nothing instead of meeting a
// null pointer.
AppObjectState::AppObjectState(int storeIndex) : storeIndex_(storeIndex), scanFolderTree_(std::make_unique<PathTree>())
{}

void AppObjectState::SetDataFolder(std::wstring_view dataFolder)
{
    // The text keeps its trailing slash for DataFolder(), while the tree gets the path without it.
    dataFolder_ = dataFolder;
    dataFolderTree_.AddPath(WithoutTrailingSlash(dataFolder));
}

bool AppObjectState::IsInImagesFolder(std::wstring_view path) const
{
    return LiesIn(imagesTree_, path);
}

bool AppObjectState::IsInDataFolder(std::wstring_view path) const
{
    return LiesIn(dataFolderTree_, path);
}

bool AppObjectState::IsScanFolder(std::wstring_view path)
{
    std::lock_guard hold(lock_);
    return !path.empty() && PathTree::Lookup(scanFolderTree_->Root(), path, true, false, false) != nullptr;
}

// The shared pointer keeps the record alive for the caller even if a reload replaces the list
// after the lock is released.
bool AppObjectState::FindScanFolder(std::wstring_view path, std::shared_ptr<ScanFolderRecord>* record)
{
    std::lock_guard hold(lock_);
    const PathTree::Node* node =
        path.empty() ? nullptr : PathTree::Lookup(scanFolderTree_->Root(), path, false, true, false);
    if (!node)
        return false;
    if (record) {
        // Node numbers start at 1, so number 3 means records_[2]. A number outside the list gives
        // a null record, yet the folder still counts as found.
        const size_t position = node->data[0] - 1;
        *record = position < records_.size() ? records_[position] : nullptr;
    }
    return true;
}

bool AppObjectState::IsInScanFolder(std::wstring_view path)
{
    std::lock_guard hold(lock_);
    return LiesIn(*scanFolderTree_, path);
}

bool AppObjectState::IsInScanFolderForRename(std::wstring_view path)
{
    std::lock_guard hold(lock_);
    // Uses the helpers because IsInScanFolder would lock the same non-recursive mutex again.
    return LiesIn(*scanFolderTree_, path) || ReachesNode(*scanFolderTree_, path);
}

std::vector<std::wstring> AppObjectState::GetScanFolderRoots()
{
    std::lock_guard hold(lock_);
    std::vector<std::wstring> roots;
    CollectOutermost(*scanFolderTree_->Root(), std::wstring(), &roots);
    return roots;
}

bool AppObjectState::HasScanFolderOnRoot(std::wstring_view mountPoint)
{
    std::lock_guard hold(lock_);
    return ReachesNode(*scanFolderTree_, mountPoint);
}

HRESULT FolderTree::LoadScanFolders(AppObjectState& context, bool withRecords, DWORD* counter)
{
    // Held during the store read as well, so lookups from other threads wait until the load is
    // over.
    std::lock_guard hold(context.lock_);
    MediaStore* store = GetMediaStore(context.storeIndex_);
    if (!store)
        return E_FAIL;
    std::vector<MediaScanRecord> rows;
    const HRESULT hr = store->ReadScanFolders(FALSE, &rows, counter);
    if (FAILED(hr))
        return hr;
    // Tree and list are built aside, so an early return above leaves the old pair in use.
    auto tree = std::make_unique<PathTree>();
    std::vector<std::shared_ptr<ScanFolderRecord>> records;
    for (const MediaScanRecord& row : rows) {
        if (row.Type <= 0)
            continue;
        std::shared_ptr<ScanFolderRecord> record;
        if (withRecords) {
            record = std::make_shared<ScanFolderRecord>();
            record->scanType = row.Type;
            record->directoryPattern = row.ScanFormat;
            record->fileNamePattern = row.FileFormat;
            record->defaultsText = row.Additional;
        }
        // Added before the insert so that the new size is the folder's number: the first gets 1.
        // Without records a null entry is added, which keeps the numbering the same.
        records.push_back(std::move(record));
        // On Linux the short name is the long one, so each folder is entered once.
        tree->Insert(row.Path, static_cast<DWORD>(records.size()), 0);
    }
    // Both must change under the same lock, or a node's number could lead to another folder's
    // record.
    context.scanFolderTree_ = std::move(tree);
    context.records_ = std::move(records);
    return S_OK;
}

void FolderTree::AddImagesFolder(AppObjectState& context, std::wstring_view path)
{
    context.imagesTree_.AddPath(WithoutTrailingSlash(path));
}
