/*
 * Answers lookups from a cache of one folder: Find reads the folder on the first path from a new
 * folder or store, then serves its other files from the map.
 */
#include "LumaroMediaScan/KnownFolderFiles.h"

#include "medialib/didl/MediaClass.h"
#include "medialib/store/paths/PathSplit.h"

const MediaStore::FileWriteTime* KnownFolderFiles::Find(MediaStore& store, const std::wstring& path)
{
    std::wstring folder;
    if (!ParentFolder(path, folder))
        return nullptr;
    if (&store != store_ || folder != folder_)
        Read(store, folder);
    if (store.ChangedRowCount() != changesAtRead_)
        return nullptr;
    const auto file = files_.find(path);
    return file == files_.end() ? nullptr : &file->second;
}

void KnownFolderFiles::Read(MediaStore& store, const std::wstring& folder)
{
    store_ = &store;
    folder_ = folder;
    files_.clear();
    // Find compares this count with the store's present one; once they differ it answers null
    // until another folder is read or Forget is called.
    changesAtRead_ = store.ChangedRowCount();
    std::int64_t folderId = -1;
    std::wstring className;
    // Without a folder object (a folder the library does not hold yet) every path is
    // looked up alone.
    if (store.FindObjectByValue(folder, &folderId, &className) != S_FALSE
        || !MediaClass::IsPrefixOf(className, L"object.container"))
        return;
    // A partly filled map is dropped.
    if (FAILED(store.ListChildFileWriteTimes(folderId, &files_)))
        files_.clear();
}

void KnownFolderFiles::Forget()
{
    store_ = nullptr;
    folder_.clear();
    files_.clear();
}
