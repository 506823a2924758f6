#include "LumaroMediaScan/ScanSession.h"

#include "common/DiskFull.h"
#include "common/TraceLog.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

HRESULT ScanSession::ScanFolderEntry(const std::wstring& filename, const std::wstring& filenameCurrent, LONGLONG id,
                                     LONG count, FileChangeType fileChangeType)
{
    FolderWalker walker(*queue_, session_, movieSetPatterns_, *this);
    walker.ScanFolderEntry(filename, filenameCurrent, id, count, fileChangeType);
    // A paused walk keeps its entry, with its progress, for later.
    paused_ = walker.Paused() ? TRUE : FALSE;
    return S_OK;
}

bool ScanSession::IsInImagesFolder(const std::wstring& folder)
{
    return context_.IsInImagesFolder(folder);
}

bool ScanSession::IsScanFolder(const std::wstring& folder)
{
    return context_.IsScanFolder(folder);
}

void ScanSession::RemoveFromBlacklist(const std::wstring& folder)
{
    if (MediaStore* store = FindThreadMediaStore(kStoreIndex))
        GetTraceLog().Error1(store->RemoveFromBlacklist(folder), L"Failed to clear the blacklist for ", folder.c_str());
}

bool ScanSession::EnsureFolderObject(const std::wstring& folder, bool purge)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    if (!store)
        return true;
    const DiskFullWatch diskFull;
    std::int64_t id = 0;
    GetTraceLog().Error1(store->GetOrCreateFolderObject(folder, purge ? TRUE : FALSE, &id),
                         L"Failed to update the folder object of ", folder.c_str());
    return !diskFull.Seen();
}

bool ScanSession::HandOnWalkedFile(const FileQueueEntry& entry, bool blacklisted, int setNumber,
                                   const std::wstring* setName)
{
    const DiskFullWatch diskFull;
    ProcessQueueEntry(entry, false, blacklisted, setNumber, setName);
    return !diskFull.Seen();
}
