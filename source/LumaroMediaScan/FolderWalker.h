#pragma once
// The walk of a queued folder: its entries in a fixed order, sub-folders first where
// they sort first, a DVD copy as its "VIDEO_TS.IFO" alone, numbered parts of one film
// as a movie set written out as a playlist, then the folder's object made sure and
// purged of children whose files are gone. Each file handed on is first recorded in
// the queue entry (FilenameCurrent, Count 1), so a paused or restarted walk resumes
// after the last file handed on and never hands it on twice. The walk stops before the
// next file when the entry is withdrawn, the session replaced or the import paused,
// and after a step that the host could not finish for want of disk space: a file that
// was not done gets its mark back (Count 0), so the entry's next run hands it on again.
// Files that the host takes into a batch (one library transaction for many files) are
// marked differently: the batch's first file is recorded when the batch opens, and its
// last file as done only after the batch is committed, so a walk killed in a batch
// begins that batch again. A batch in which a file failed is rolled back and its files
// are handed on again one by one; for want of disk space the whole batch goes back to
// its first file (Count 0). A walk resumed at a file handed on before (the scanner was
// killed or crashed) hands that file and the next kFilesAloneAfterResume files on
// alone, so that a file that brings the scanner down has a mark of its own.
#include "common/FileQueue.h"
#include "platform/com/Guid.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FolderListing;
struct MovieSetGroup;

// What the walk needs of the session around it.
class FolderWalkHost {
public:
    virtual bool IsInImagesFolder(const std::wstring& folder) = 0;
    virtual bool IsScanFolder(const std::wstring& folder) = 0;
    virtual bool IsBlacklisted(const std::wstring& path, bool walkUp) = 0;
    virtual void RemoveFromBlacklist(const std::wstring& folder) = 0;
    // Makes sure the folder's library object exists; with purge its children whose
    // files are gone are deleted. False when that could not be done for want of disk
    // space (the walk stops).
    virtual bool EnsureFolderObject(const std::wstring& folder, bool purge) = 0;
    // One file of the walk (or a movie-set playlist) for the entry processor; the set
    // number is -1 and the set name null outside a movie set. False when the file was
    // not done for want of disk space (the walk stops, to hand it on again later).
    virtual bool HandOnWalkedFile(const FileQueueEntry& entry, bool blacklisted, int setNumber,
                                  const std::wstring* setName) = 0;
    // The files the walk hands on after the next one, the nearest first, told before
    // the next one is handed on, so that the host may start reading them: those of the
    // next one's folder, then, near its end, the first files of the folder walked next.
    virtual void NoteFilesAfterNext(const std::vector<std::wstring>&) {}
    // The folder whose entries are walked now, then the folders walked after it as far
    // as the walk has listed them, with the sub-folders of the next one looked up ahead,
    // the nearest first (at most kFoldersNoted in all),
    // told before its first entry is handed on, so that the host may start reading them.
    virtual void NoteFoldersAhead(const std::vector<std::wstring>&) {}
    // Whether the next file goes into the open batch, opening one when none is open. A
    // host without batches answers false and every file is handed on alone.
    virtual bool JoinFileBatch() { return false; }
    // Whether the open batch holds enough files, or is old enough, to be committed now.
    virtual bool FileBatchDue() { return false; }
    // Whether a file of the open batch failed: the batch must be done again file by file.
    virtual bool FileBatchFailed() { return false; }
    // Commits the open batch; S_OK without one.
    virtual HRESULT CommitFileBatch() { return S_OK; }
    // Rolls the open batch back.
    virtual void AbandonFileBatch() {}

protected:
    ~FolderWalkHost() = default;
};

class FolderWalker {
public:
    static constexpr int kFilesAloneAfterResume = 100;
    // How many files after the one handed on the host is told of: enough that the
    // probes opened ahead, on threads at idle priority, stay ahead of the reading.
    static constexpr size_t kFilesNoted = 8;
    // How many folders the host is told of, the walked one included.
    static constexpr size_t kFoldersNoted = 3;

    FolderWalker(FileQueue& queue, REFGUID session, const std::vector<std::wstring>& movieSetPatterns,
                 FolderWalkHost& host);

    // A queued folder request: a scan folder's own object is made sure first, then the
    // folder is walked from the entry's resume point.
    void ScanFolderEntry(const std::wstring& folder, const std::wstring& resumePath, LONGLONG id, LONG count,
                         FileChangeType fileChangeType);
    // False when the walk must stop (every enclosing walk stops too).
    bool ScanFolder(std::wstring folder, std::wstring& resumePath, LONGLONG id, LONG count,
                    FileChangeType fileChangeType);
    // True when the entry is gone, the queue cannot answer (the session was replaced)
    // or the import is paused; the paused flag is kept for the session.
    bool ShouldStop(LONGLONG id);
    bool Paused() const { return paused_ != FALSE; }

private:
    // Tells the host of the folder and of the folders walked after it.
    void NoteFoldersAhead(const std::wstring& folder, const FolderListing& listing);
    // Groups the listing's video files and marks every member with its group.
    std::vector<MovieSetGroup> FindMovieSets(FolderListing& listing) const;
    // The folders the walk enters after the entry at index of the listing (npos: before
    // its first entry), the nearest first, at most count.
    std::vector<std::wstring> FoldersWalkedAfter(const FolderListing& listing, size_t index, size_t count) const;
    // The files noted before the entry at index of the listing is handed on.
    std::vector<std::wstring> FilesAhead(const FolderListing& listing, size_t index);
    bool WalkEntries(const FolderListing& listing, const std::vector<MovieSetGroup>& groups, std::wstring& resumePath,
                     LONGLONG id, LONG count, FileChangeType fileChangeType);
    bool HandOnFile(const std::wstring& path, int setNumber, const std::wstring* setName, LONGLONG id, LONG count,
                    FileChangeType fileChangeType);
    // One file in its own transaction, marked before and after its hand-on.
    bool HandOnAlone(const std::wstring& path, int setNumber, const std::wstring* setName, LONGLONG id, LONG count,
                     FileChangeType fileChangeType, bool blacklisted);
    // Commits the open batch, then records its last file as done; a failed commit hands
    // the batch's files on again one by one. True without a batch.
    bool FlushBatch(LONGLONG id);
    // Rolls the batch back and hands its files on again one by one.
    bool RedoBatchAlone(LONGLONG id);
    // Rolls the batch back and gives its first file its mark back (Count 0).
    void DropBatch(LONGLONG id);
    // False when a set's playlist was not done (the walk stops).
    bool WriteMovieSets(const std::wstring& folder, const FolderListing& listing,
                        const std::vector<MovieSetGroup>& groups);

    FileQueue& queue_;
    GUID session_;
    const std::vector<std::wstring>& patterns_;
    FolderWalkHost& host_;
    BOOL paused_ = FALSE;
    // The files handed on in the open batch, in walk order.
    struct BatchedFile {
        std::wstring path;
        int setNumber = -1;
        std::optional<std::wstring> setName;
        FileChangeType fileChangeType = fctImport;
        bool blacklisted = false;
    };
    std::vector<BatchedFile> batch_;
    // Files still to be handed on alone after a resume.
    int filesAlone_ = 0;
    // The folders being walked, outermost first, by their identity on disk.
    std::vector<std::pair<dev_t, ino_t>> walkPath_;
    // For each folder being walked, outermost first, its sub-folders still to be walked
    // after the one walked now (at most kFoldersNoted).
    std::vector<std::vector<std::wstring>> foldersAfter_;
    // The first files of the folder walked next (FirstFilesIn), listed once for the
    // files noted near the end of the folder walked now.
    std::wstring nextFolder_;
    std::vector<std::wstring> nextFolderFiles_;
};
