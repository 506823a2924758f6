/*
 * Turns one queue entry into library changes. The state of the path on disk decides between
 * removal, folder handling, images-folder handling and file import. Files then branch on the kind
 * of change, are read into a MediaInfo and go to ImportFile; NeedsImport fills in the object id
 * and class that tell an update from a new object. A removal runs in its own transaction guard,
 * and a failed one also marks the current file batch as failed.
 */
#include "LumaroMediaScan/ImportCompanions.h"
#include "LumaroMediaScan/ImportRules.h"
#include "LumaroMediaScan/PathStatus.h"
#include "LumaroMediaScan/ScanSession.h"
#include "LumaroMediaScan/ScanTimes.h"
#include "common/MediaFileTypes.h"
#include "common/TraceLog.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"
#include "platform/fs/CompanionFile.h"

namespace {

// Whether the object holds a part number; true when that cannot be read.
bool HasPartNumber(MediaStore& store, std::int64_t id)
{
    std::int64_t nameId = -1;
    if (FAILED(store.FindNameId(kDiscNumberName, &nameId)))
        return true;
    // An id still at -1 after a successful look-up is taken to mean that the store has no such
    // name, so no object can hold a value for it.
    if (nameId == -1)
        return false;
    std::vector<std::wstring> values;
    return FAILED(store.GetPropertyValues(nameId, id, &values)) || !values.empty();
}

} // namespace

HRESULT ScanSession::ProcessQueueEntry(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted,
                                       int setNumber, const std::wstring* setName)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (FAILED(hr))
        return hr;
    // For a rename the work is done on the new name; the old one is still needed below to find the
    // scan folder and to move what is stored.
    const std::wstring& path = entry.fileChangeType == fctRename ? entry.filenameNew : entry.filename;
    if (clearBlacklist)
        store->RemoveFromBlacklist(path);
    if (queue_)
        queue_->SetImportingFilename(path);
    // A delete does not look at the disk: objects and file references under the path both go, even
    // if something exists there again by now.
    if (entry.fileChangeType == fctDelete)
        return RemovePath(path, false);

    std::shared_ptr<ScanFolderRecord> record;
    const bool inScanFolder = context_.FindScanFolder(entry.filename, &record);
    std::wstring scanFolder = ContainingScanFolder(path);
    // A rename can take a path out of the scan folders; the old name's scan folder then stands in
    // for the status check.
    if (scanFolder.empty())
        scanFolder = ContainingScanFolder(entry.filename);
    const PathStatus status = ReadPathStatus(path, scanFolder);
    switch (status.kind) {
    case PathKind::Gone:
        // A path that vanished after it was queued is handled like a delete.
        return RemovePath(path, false);
    case PathKind::Unreadable:
        // A path that cannot be read keeps its objects; only the error goes back, since the file
        // may well still be there.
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
    // This test comes first, so a file in the images folder is not imported as ordinary media even
    // when a scan folder covers it.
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
            // The store still knows the folder by its old name here, so that is the name to
            // remove; the file references are kept.
            RemovePath(entry.filename, true);
            return;
        }
        // The rename has to come before the hidden check, because the removal below looks for the
        // objects under the new path.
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
        // Only a folder that the store surely lacks is queued. A failed look-up queues nothing,
        // and a folder already held needs no import of its own.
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
    // The stored paths move first, so the rename is recorded even when the file turns out to have
    // no images-folder kind.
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
    // In a folder walk, the file's side-car and picture look-ups take the walk's listing
    // of its folder, checked against the folder once for this file.
    BeginCompanionRound();
    MediaInfo info;
    // Its size was read with its write time; reading the file does not look again.
    info.fileSize = status.size;
    if (setName)
        info.setTitle = *setName;
    // Without a scan folder record the file is treated as lying in a folder of mixed type.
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
        // NeedsImport goes first: it sets the object id and class that ImportFile works from, and
        // it spares reading a file whose stored write time is not older.
        if (NeedsImport(info) && ReadMediaFile(path, record, false, &info, &lookupFlag)) {
            // Set again after the read, so the time stored is the one taken with the file's
            // status, whatever the read left in this field.
            info.resource.writeTime = writeTime;
            ImportFile(info, nullptr, lookupFlag, setNumber);
        }
        return;
    case fctNew:
    case fctImport: {
        if (FindAlbumArt(path, record) || hidden || blacklisted)
            return;
        // Every start walks the scan folders with Import requests: a file that the
        // library holds as it is would be read and written again to the same result.
        if (entry.fileChangeType == fctImport && IsUnchangedImport(store, path, writeTime, setNumber, setName))
            return;
        if (!ReadMediaFile(path, record, true, &info, &lookupFlag))
            return;
        // The kind is checked only now because reading the file is what supplies it.
        if (!FolderKindTakes(scanType, info.resource.kind))
            return;
        SideCarValues sideCar;
        ReadMmdFile(path, &sideCar, &info);
        info.resource.writeTime = writeTime;
        // Called for the object id and class it fills in, not for its answer. Without them a file
        // already in the library would be added as a new object.
        NeedsImport(info);
        ImportFile(info, &sideCar, lookupFlag, setNumber);
        return;
    }
    case fctRename: {
        // The move comes before the look-ups below, which search by the new path and would
        // otherwise miss the existing object.
        MoveScanPath(entry.filename, entry.filenameNew);
        // A failed look-up counts as a flagged value: the moved entry is left as it stands and the
        // file is not read.
        if (BOOL flagged = FALSE; FAILED(store.FlaggedValueExists(path, &flagged)) || flagged)
            return;
        // Hiding a file is a rename to a dot-name here: its objects go as a hidden
        // file's do when it changes.
        if (hidden || blacklisted || !ReadMediaFile(path, record, false, &info, &lookupFlag)) {
            RemovePath(path, true);
            return;
        }
        info.resource.writeTime = writeTime;
        // The answer is ignored because a rename usually leaves the write time alone, yet the
        // object must still be refreshed; only the id and class matter here.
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
    // Read once per queue entry, when its first file is read: a folder walk is one entry.
    if (!lookupSettings_) {
        lookupSettings_ = ReadLookupSettings();
        module_.ReadProbeSettings();
    }
    // The current file leads the list, followed by the paths last given to NoteFilesAfterNext.
    std::vector<std::wstring> probed{path};
    probed.insert(probed.end(), filesAfterNext_.begin(), filesAfterNext_.end());
    module_.ExpectProbes(probed);
    const LookupSwitches switches =
        ChooseLookupSwitches(record ? record->scanType : msptMixed, lookupSettings_->useAmazon, lookupSettings_->useAmg,
                             lookupSettings_->useAudioScrobbler);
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
    // Tests the path itself and then each parent. With a scan folder "/music", the path
    // "/music/rock/a.mp3" takes three tests and gives "/music". A root that is its own parent ends
    // the loop, and an empty result means that no scan folder holds the path.
    std::wstring folder = path;
    std::wstring parent;
    while (!context_.IsScanFolder(folder)) {
        if (!ParentFolder(folder, parent) || parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

bool ScanSession::IsUnchangedImport(MediaStore& store, const std::wstring& path, const std::wstring& writeTime,
                                    int setNumber, const std::wstring* setName)
{
    // A set number or set name can change the stored object although the file is the same, and
    // without a write time there is nothing to compare.
    if (setNumber != -1 || setName || writeTime.empty())
        return false;
    std::int64_t id = -1;
    std::wstring storedWriteTime;
    // The files already known for the folder are asked first; the store is queried only when they
    // do not include this path.
    if (const MediaStore::FileWriteTime* known = knownFolderFiles_.Find(store, path)) {
        id = known->id;
        storedWriteTime = known->writeTime;
    } else if (FAILED(store.FindObjectAndWriteTimeByValue(path, &id, nullptr, &storedWriteTime))) {
        return false;
    }
    // Any difference counts, not just a later time. If the store holds ten o'clock and the file
    // now says nine, an older copy was put in place and is imported, whereas NeedsImport would
    // answer no.
    if (id == -1 || storedWriteTime != writeTime)
        return false;
    const PathParts parts = SplitPath(path);
    // A DVD's "VIDEO_TS.IFO" stands for its whole folder.
    if (EqualsIgnoringAsciiCase(parts.extension, L".ifo"))
        return false;
    const SuffixType kind = MediaFileTypes::Lookup(parts.extension);
    // A film that is no longer one of a movie set's parts loses its part number only
    // when it is imported.
    if (kind == stypeVideo && HasPartNumber(store, id))
        return false;
    std::int64_t textRowId = 0;
    std::int64_t valueId = 0;
    std::wstring art;
    const bool artFromArtFolder = kind == stypeAudio && store.ReadItemPicture(id, &textRowId, &valueId, &art) == S_FALSE
        && art.starts_with(imagesFolder_);
    // Files beside this one can alter the result while its own write time stands still, so they
    // have the last word.
    return !CompanionsMayChangeImport(path, kind, artFromArtFolder, storedWriteTime);
}

bool ScanSession::NeedsImport(MediaInfo& info)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    std::int64_t id = -1;
    std::wstring className;
    std::wstring storedWriteTime;
    if (!store || FAILED(store->FindObjectAndWriteTimeByValue(info.resource.path, &id, &className, &storedWriteTime)))
        return false;
    // Filled in before the answer is worked out, so callers that ignore the answer can still rely
    // on both. If the look-up above fails, they keep their earlier values.
    info.objectId = id;
    info.objectClass = className;
    // The times are compared as text, which needs a format whose text order is also time order.
    // Equal times give false; an unknown path gives true whatever its time.
    return id == -1 || info.resource.writeTime > storedWriteTime;
}

HRESULT ScanSession::RemovePath(const std::wstring& path, bool keepReferences)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (FAILED(hr))
        return hr;
    // Objects and file references go in one transaction, and the commit is reached only when each
    // requested step succeeded.
    TransactionGuard transaction(store);
    hr = transaction.Begin();
    if (SUCCEEDED(hr))
        hr = store->RemoveObjectsUnderPath(path);
    if (SUCCEEDED(hr) && !keepReferences)
        hr = store->RemoveFileReferencesUnderPath(path);
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    // Once set, the mark stays through later successes until JoinFileBatch opens the next batch.
    fileBatchFailed_ = fileBatchFailed_ || FAILED(hr);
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
        // Name and extension are joined again because a folder name may contain a dot: "Live 1.5"
        // splits into "Live 1" and ".5", and the object needs the whole name.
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
    // Stored path values are replaced only after the scan path was renamed without error.
    if (SUCCEEDED(hr))
        hr = store->ReplacePathValue(oldPath, newPath);
    GetTraceLog().Error2(hr, L"Failed to move the path", oldPath.c_str(), newPath.c_str());
    return hr;
}

HRESULT ScanSession::QueueFolderImport(const std::wstring& path)
{
    if (!queue_)
        return E_UNEXPECTED;
    // The folder goes back into the queue as an import request, so its files are handled by a
    // later entry and not within this one.
    return queue_->Add(path, L"", fctImport, FileQueueRequest);
}
