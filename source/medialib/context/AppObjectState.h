#pragma once
// The library context of a program that files media (the scanner's session, the
// file change monitor): its store index, the Images folder, the data folder and the
// scan folders as path trees that answer "which scan folder holds this path, and of
// what kind". Paths compare exactly, component by component.
//
// The scan-folder lookups and loads take the context's lock, since the monitor calls
// them from several threads; the Images and data-folder trees are filled once at
// start and read without it.
#include "medialib/context/ScanFolderRecord.h"
#include "medialib/folders/PathTree.h"
#include "platform/com/HResult.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class AppObjectState {
public:
    explicit AppObjectState(int storeIndex = 0);
    AppObjectState(const AppObjectState&) = delete;
    AppObjectState& operator=(const AppObjectState&) = delete;

    int StoreIndex() const { return storeIndex_; }
    // Ends with "/".
    const std::wstring& DataFolder() const { return dataFolder_; }
    // Keeps the data folder (ending with "/") and enters it into the data-folder tree.
    void SetDataFolder(std::wstring_view dataFolder);

    // Whether the path is the Images folder or the data folder, or lies below it.
    bool IsInImagesFolder(std::wstring_view path) const;
    bool IsInDataFolder(std::wstring_view path) const;
    // Whether the path is exactly a scan folder.
    bool IsScanFolder(std::wstring_view path);
    // The innermost scan folder that is or holds the path; false when none does. The
    // record is null when the folders were loaded without records.
    bool FindScanFolder(std::wstring_view path, std::shared_ptr<ScanFolderRecord>* record = nullptr);
    // Whether the path is or lies in a scan folder.
    bool IsInScanFolder(std::wstring_view path);
    // The same, and also true for a folder above a scan folder (the old path of a rename).
    bool IsInScanFolderForRename(std::wstring_view path);
    // The outermost scan folders (those in no other scan folder), in tree order.
    std::vector<std::wstring> GetScanFolderRoots();
    // Whether a scan folder is the mount point or lies below it.
    bool HasScanFolderOnRoot(std::wstring_view mountPoint);

private:
    friend struct FolderTree;

    int storeIndex_;
    PathTree imagesTree_;
    PathTree dataFolderTree_;
    std::mutex lock_;
    std::unique_ptr<PathTree> scanFolderTree_;
    // The record of the scan folder whose tree node carries position + 1.
    std::vector<std::shared_ptr<ScanFolderRecord>> records_;
    std::wstring dataFolder_;
};

struct FolderTree {
    // Refills the scan-folder tree, under the lock, from the store rows of a folder
    // kind above 0 (never the removed ones, -1, nor the undetermined ones the drive
    // scan found, 0), with a record each when asked. counter gets the store's
    // scan-folder counter. Without a store for the thread the tree stays as it was
    // and E_FAIL is returned; a failed read is returned likewise.
    static HRESULT LoadScanFolders(AppObjectState& context, bool withRecords, DWORD* counter);
    // Enters the Images folder (given without a trailing "/") into the Images tree.
    static void AddImagesFolder(AppObjectState& context, std::wstring_view path);
};
