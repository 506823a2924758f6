/*
 * Runs the folder walk for a queue entry, serves the walker's requests and groups file imports
 * into shared transactions. The walker receives this object and can hand files on to
 * ProcessQueueEntry through it. A batch starts in JoinFileBatch, is judged by FileBatchDue and
 * FileBatchFailed, and ends in CommitFileBatch or AbandonFileBatch; both endings write the held
 * thumbnails first.
 */
#include "LumaroMediaScan/ScanSession.h"

#include "common/DiskFull.h"
#include "common/TraceLog.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/PictureReadAhead.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

namespace {

// A batch is committed after this many files or this long after it opened, whichever
// comes first: commits stay rare while other programs see the files soon.
constexpr int kFileBatchSize = 500;
// With 120 files after half a second the time limit makes the batch due; with 500 files after 200
// milliseconds the count does.
constexpr auto kFileBatchTime = std::chrono::milliseconds(500);

} // namespace

HRESULT ScanSession::ScanFolderEntry(const std::wstring& filename, const std::wstring& filenameCurrent, LONGLONG id,
                                     LONG count, FileChangeType fileChangeType)
{
    // The queue must be set before a walk starts, since the walker takes it by reference.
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
    // The watch must exist before the store call to cover it. Only a full disk gives false; other
    // failures are logged and the answer stays true.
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
    // The result is dropped on purpose of the return value's meaning: one bad file does not give
    // false, only a full disk does.
    ProcessQueueEntry(entry, false, blacklisted, setNumber, setName);
    return !diskFull.Seen();
}

void ScanSession::NoteFilesAfterNext(const std::vector<std::wstring>& paths)
{
    filesAfterNext_ = paths;
}

void ScanSession::NoteFoldersAhead(const std::vector<std::wstring>& folders)
{
    if (!pictureReadAhead_)
        pictureReadAhead_ = std::make_unique<PictureReadAhead>();
    pictureReadAhead_->Expect(folders);
}

bool ScanSession::JoinFileBatch()
{
    if (!fileBatch_) {
        MediaStore* store = FindThreadMediaStore(kStoreIndex);
        // False means that no batch is open and the file was not counted.
        if (!store || !store->CanBeginTransaction())
            return false;
        auto batch = std::make_unique<TransactionGuard>(store);
        if (FAILED(batch->Begin()))
            return false;
        // Kept only after Begin succeeded, so a set fileBatch_ means that a transaction was
        // opened.
        fileBatch_ = std::move(batch);
        // The batch's thumbnails are written together, just before the batch.
        if (ImageCache* imageCache = ImageCache::ForCurrentThread())
            imageCache->HoldStores();
        fileBatchSize_ = 0;
        fileBatchStart_ = std::chrono::steady_clock::now();
        fileBatchFailed_ = false;
    }
    // The file that opens the batch counts too, so the size is 1 after the first call.
    ++fileBatchSize_;
    return true;
}

bool ScanSession::FileBatchDue()
{
    return fileBatch_
        && (fileBatchSize_ >= kFileBatchSize || std::chrono::steady_clock::now() - fileBatchStart_ >= kFileBatchTime);
}

bool ScanSession::FileBatchFailed()
{
    if (!fileBatch_)
        return false;
    // Any write of the batch that failed halfway, not only a file's import or removal.
    const MediaStore* store = FindThreadMediaStore(kStoreIndex);
    return fileBatchFailed_ || (store && store->HasFailedWriteInTransaction());
}

HRESULT ScanSession::CommitFileBatch()
{
    if (!fileBatch_)
        return S_OK;
    WriteHeldThumbnails();
    const HRESULT hr = fileBatch_->Commit();
    GetTraceLog().Error(hr, L"Failed to commit the imported files");
    // The batch ends even when the commit failed; the next JoinFileBatch then starts afresh with
    // its count, clock and failure mark reset.
    fileBatch_.reset();
    return hr;
}

void ScanSession::AbandonFileBatch()
{
    // Thumbnails stay true of their files whether or not the batch is kept.
    if (fileBatch_)
        WriteHeldThumbnails();
    // Letting go of the guard without a commit is what gives up the batch.
    fileBatch_.reset();
}

void ScanSession::WriteHeldThumbnails()
{
    if (ImageCache* imageCache = ImageCache::ForCurrentThread())
        GetTraceLog().Error(imageCache->WriteHeldStores(), L"Failed to store the thumbnails of the imported files");
}
