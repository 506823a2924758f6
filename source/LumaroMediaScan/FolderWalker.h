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
#include "common/FileQueue.h"
#include "platform/com/Guid.h"

#include <sys/types.h>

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

protected:
    ~FolderWalkHost() = default;
};

class FolderWalker {
public:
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
    // Groups the listing's video files and marks every member with its group.
    std::vector<MovieSetGroup> FindMovieSets(FolderListing& listing) const;
    bool WalkEntries(const FolderListing& listing, const std::vector<MovieSetGroup>& groups, std::wstring& resumePath,
                     LONGLONG id, LONG count, FileChangeType fileChangeType);
    bool HandOnFile(const std::wstring& path, int setNumber, const std::wstring* setName, LONGLONG id, LONG count,
                    FileChangeType fileChangeType);
    // False when a set's playlist was not done (the walk stops).
    bool WriteMovieSets(const std::wstring& folder, const FolderListing& listing,
                        const std::vector<MovieSetGroup>& groups);

    FileQueue& queue_;
    GUID session_;
    const std::vector<std::wstring>& patterns_;
    FolderWalkHost& host_;
    BOOL paused_ = FALSE;
    // The folders being walked, outermost first, by their identity on disk.
    std::vector<std::pair<dev_t, ino_t>> walkPath_;
};
