/*
 * Keeps a copy of the store's scan folders and passes single-row requests on to the calling
 * thread's store. The counter read along with the folders tells a later call whether the copy is
 * still current.
 */
#include "medialib/folders/ScanFolderSet.h"

#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

namespace {

constexpr int kLibraryStore = 0;

} // namespace

int ScanFolderSet::ReloadIfChanged(bool force)
{
    MediaStore* store = FindThreadMediaStore(kLibraryStore);
    if (!store)
        return 0;
    if (!force && counter_) {
        DWORD counter = 0;
        // A counter that cannot be read counts as unchanged, so the old folders stay.
        if (FAILED(store->GetScanFolderCounter(&counter)) || counter == *counter_)
            return 0;
    }
    std::vector<MediaScanRecord> folders;
    DWORD counter = 0;
    if (FAILED(store->ReadScanFolders(TRUE, &folders, &counter)))
        return 0;
    // Both members change only after a successful read, so a failure keeps the former pair.
    folders_ = std::move(folders);
    counter_ = counter;
    return 1;
}

void ResetMediaScanTypes()
{
    if (MediaStore* store = FindThreadMediaStore(kLibraryStore))
        store->ResetScanFolderTypes();
}

void UpdateMediaScan(std::wstring_view path)
{
    if (MediaStore* store = FindThreadMediaStore(kLibraryStore))
        store->MarkScanFolderRemoved(path);
}

int ReadMediaScanEntry(std::wstring_view path, MediaScanRecord* record)
{
    MediaStore* store = FindThreadMediaStore(kLibraryStore);
    // The store reports a row it found with S_FALSE; S_OK gives 0 here.
    return store && store->ReadScanFolder(path, record) == S_FALSE ? 1 : 0;
}
