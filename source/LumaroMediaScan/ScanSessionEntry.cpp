#include "LumaroMediaScan/ImportRules.h"
#include "LumaroMediaScan/PathStatus.h"
#include "LumaroMediaScan/ScanSession.h"
#include "LumaroMediaScan/ScanTimes.h"
#include "common/TraceLog.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/paths/PathSplit.h"

HRESULT ScanSession::ProcessQueueEntry(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted,
                                       int setNumber, const std::wstring* setName)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (FAILED(hr))
        return hr;
    const std::wstring& path = entry.fileChangeType == fctRename ? entry.filenameNew : entry.filename;
    if (clearBlacklist)
        store->RemoveFromBlacklist(path);
    if (queue_)
        queue_->SetImportingFilename(path);
    if (entry.fileChangeType == fctDelete)
        return RemovePath(path, false);

    std::shared_ptr<ScanFolderRecord> record;
    const bool inScanFolder = context_.FindScanFolder(entry.filename, &record);
    std::wstring scanFolder = ContainingScanFolder(path);
    if (scanFolder.empty())
        scanFolder = ContainingScanFolder(entry.filename);
    const PathStatus status = ReadPathStatus(path, scanFolder);
    switch (status.kind) {
    case PathKind::Gone:
        return RemovePath(path, false);
    case PathKind::Unreadable:
        GetTraceLog().Error1(status.error, L"Cannot read the attributes of the file", path.c_str());
        return status.error;
    case PathKind::Other:
        return S_OK;
    case PathKind::Folder:
        ProcessFolder(*store, entry, path, inScanFolder, blacklisted);
        return S_OK;
    case PathKind::File:
        break;
    }
    if (context_.IsInImagesFolder(path))
        ProcessImagesFolderFile(entry, path);
    else if (inScanFolder)
        ProcessFile(*store, entry, path, status, record.get(), blacklisted, setNumber, setName);
    return S_OK;
}

void ScanSession::ProcessFolder(MediaStore& store, const FileQueueEntry& entry, const std::wstring& path,
                                bool inScanFolder, bool blacklisted)
{
    if (context_.IsInImagesFolder(path))
        return;
    switch (entry.fileChangeType) {
    case fctRename:
        if (blacklisted) {
            RemovePath(entry.filename, true);
            return;
        }
        RenamePath(entry.filename, entry.filenameNew);
        // Hiding a folder is a rename to a dot-name here.
        if (IsHiddenPath(path))
            RemovePath(path, true);
        return;
    case fctModify:
        if (!inScanFolder)
            return;
        if (IsHiddenPath(path)) {
            RemovePath(path, true);
            return;
        }
        if (BOOL found = FALSE; SUCCEEDED(store.ValueExists(path, &found)) && !found && !blacklisted)
            QueueFolderImport(path);
        return;
    default:
        // New folders come in as folder requests.
        return;
    }
}

void ScanSession::ProcessImagesFolderFile(const FileQueueEntry& entry, const std::wstring& path)
{
    if (entry.fileChangeType == fctRename)
        MoveScanPath(entry.filename, entry.filenameNew);
    if (entry.fileChangeType != fctNew && entry.fileChangeType != fctRename)
        return;
    if (const int kind = GetImagesFolderKind(path); kind != -1)
        AttachContainerImage(kind, path);
}

void ScanSession::ProcessFile(MediaStore& store, const FileQueueEntry& entry, const std::wstring& path,
                              const PathStatus& status, ScanFolderRecord* record, bool blacklisted, int setNumber,
                              const std::wstring* setName)
{
    MediaInfo info;
    if (setName)
        info.setTitle = *setName;
    const int scanType = record ? record->scanType : msptMixed;
    int lookupFlag = 0;
    const bool hidden = IsHiddenPath(path);
    const std::wstring writeTime = FormatWriteTime(status.lastWrite);

    switch (entry.fileChangeType) {
    case fctModify:
        if (FindAlbumArt(path, record) || blacklisted)
            return;
        if (hidden) {
            RemovePath(path, true);
            return;
        }
        info.resource.path = path;
        info.resource.writeTime = writeTime;
        if (NeedsImport(info) && ReadMediaFile(path, record, false, &info, &lookupFlag)) {
            info.resource.writeTime = writeTime;
            ImportFile(info, nullptr, lookupFlag, setNumber);
        }
        return;
    case fctNew:
    case fctImport: {
        if (FindAlbumArt(path, record) || hidden || blacklisted
            || !ReadMediaFile(path, record, true, &info, &lookupFlag))
            return;
        if (!FolderKindTakes(scanType, info.resource.kind))
            return;
        SideCarValues sideCar;
        ReadMmdFile(path, &sideCar, &info);
        info.resource.writeTime = writeTime;
        NeedsImport(info);
        ImportFile(info, &sideCar, lookupFlag, setNumber);
        return;
    }
    case fctRename: {
        MoveScanPath(entry.filename, entry.filenameNew);
        if (BOOL flagged = FALSE; FAILED(store.FlaggedValueExists(path, &flagged)) || flagged)
            return;
        // Hiding a file is a rename to a dot-name here: its objects go as a hidden
        // file's do when it changes.
        if (hidden || blacklisted || !ReadMediaFile(path, record, false, &info, &lookupFlag)) {
            RemovePath(path, true);
            return;
        }
        info.resource.writeTime = writeTime;
        NeedsImport(info);
        ImportFile(info, nullptr, lookupFlag, setNumber);
        return;
    }
    default:
        return;
    }
}

bool ScanSession::ReadMediaFile(const std::wstring& path, ScanFolderRecord* record, bool isNew, MediaInfo* info,
                                int* lookupFlag)
{
    // Read here, not per entry: an unchanged file never reaches the reader.
    const LookupSwitches switches = ReadLookupSwitches(record ? record->scanType : msptMixed);
    *lookupFlag = switches.lookupFlag;
    info->lookupFlags = kLookupMetadata | kLookupArt | kLookupProductCode;
    int notMedia = 0;
    return MediaInfo::ReadFromFile(imagesFolder_, path, record, info, switches.amg, switches.amazon,
                                   switches.audioscrobbler, 1, ImageCache::ForCurrentThread(), isNew ? 1 : 0, &notMedia,
                                   script_.ImportObject())
        != 0;
}

std::wstring ScanSession::ContainingScanFolder(const std::wstring& path)
{
    std::wstring folder = path;
    std::wstring parent;
    while (!context_.IsScanFolder(folder)) {
        if (!ParentFolder(folder, parent) || parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

bool ScanSession::NeedsImport(MediaInfo& info)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    std::int64_t id = -1;
    std::wstring className;
    std::wstring storedWriteTime;
    if (!store || FAILED(store->FindObjectAndWriteTimeByValue(info.resource.path, &id, &className, &storedWriteTime)))
        return false;
    info.objectId = id;
    info.objectClass = className;
    return id == -1 || info.resource.writeTime > storedWriteTime;
}

HRESULT ScanSession::RemovePath(const std::wstring& path, bool keepReferences)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (FAILED(hr))
        return hr;
    TransactionGuard transaction(store);
    hr = transaction.Begin();
    if (SUCCEEDED(hr))
        hr = store->RemoveObjectsUnderPath(path);
    if (SUCCEEDED(hr) && !keepReferences)
        hr = store->RemoveFileReferencesUnderPath(path);
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    GetTraceLog().Error1(hr, L"Failed to remove the objects of", path.c_str());
    return hr;
}

HRESULT ScanSession::RenamePath(const std::wstring& oldPath, const std::wstring& newPath)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (FAILED(hr))
        return hr;
    hr = store->RenameScanPath(oldPath, newPath);
    TransactionGuard transaction(store);
    if (SUCCEEDED(hr))
        hr = transaction.Begin();
    if (SUCCEEDED(hr)) {
        const PathParts parts = SplitPath(newPath);
        hr = store->RenameObjectPath(oldPath, newPath, parts.name + parts.extension);
    }
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    GetTraceLog().Error2(hr, L"Failed to rename the folder", oldPath.c_str(), newPath.c_str());
    return hr;
}

HRESULT ScanSession::MoveScanPath(const std::wstring& oldPath, const std::wstring& newPath)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (SUCCEEDED(hr))
        hr = store->RenameScanPath(oldPath, newPath);
    if (SUCCEEDED(hr))
        hr = store->ReplacePathValue(oldPath, newPath);
    GetTraceLog().Error2(hr, L"Failed to move the path", oldPath.c_str(), newPath.c_str());
    return hr;
}

HRESULT ScanSession::QueueFolderImport(const std::wstring& path)
{
    if (!queue_)
        return E_UNEXPECTED;
    return queue_->Add(path, L"", fctImport, FileQueueRequest);
}
