#include "LumaroMediaScan/FolderWalker.h"

#include "LumaroMediaScan/FolderListing.h"
#include "LumaroMediaScan/HandOnMark.h"
#include "LumaroMediaScan/MovieSets.h"
#include "common/MediaFileTypes.h"
#include "common/TraceLog.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/fs/CompanionFile.h"

#include <algorithm>

namespace {

std::wstring StemOf(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring ExtensionOf(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

// The paths of the files that follow the entry at index in the listing and are handed
// on, up to FolderWalker::kFilesNoted; from the first entry when index is npos.
std::vector<std::wstring> FilesAfter(const FolderListing& listing, size_t index)
{
    std::vector<std::wstring> paths;
    for (size_t next = index == std::wstring::npos ? 0 : index + 1;
         next < listing.entries.size() && paths.size() < FolderWalker::kFilesNoted; ++next) {
        const FolderListingEntry& entry = listing.entries[next];
        if (!entry.directory && (!listing.dvdFolder || entry.videoTsIfo))
            paths.push_back(entry.path);
    }
    return paths;
}

// The paths of the sub-folders that follow the entry at index in the listing, up to
// FolderWalker::kFoldersNoted; from the first entry when index is npos.
std::vector<std::wstring> FoldersAfter(const FolderListing& listing, size_t index)
{
    std::vector<std::wstring> paths;
    for (size_t next = index == std::wstring::npos ? 0 : index + 1;
         next < listing.entries.size() && paths.size() < FolderWalker::kFoldersNoted; ++next) {
        if (listing.entries[next].directory && !listing.dvdFolder)
            paths.push_back(listing.entries[next].path);
    }
    return paths;
}

// The first files the walk hands on in the folder: its own, or when it holds none,
// those of its first sub-folder (an artist's folder holds its albums).
std::vector<std::wstring> FirstFilesIn(const std::wstring& folder)
{
    FolderListing listing;
    ListFolder(folder, &listing);
    const std::vector<std::wstring> files = FilesAfter(listing, std::wstring::npos);
    const std::vector<std::wstring> subfolders = FoldersAfter(listing, std::wstring::npos);
    if (!files.empty() || subfolders.empty())
        return files;
    FolderListing first;
    ListFolder(subfolders.front(), &first);
    return FilesAfter(first, std::wstring::npos);
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'/';
}

} // namespace

FolderWalker::FolderWalker(FileQueue& queue, REFGUID session, const std::vector<std::wstring>& movieSetPatterns,
                           FolderWalkHost& host)
        : queue_(queue),
          session_(session),
          patterns_(movieSetPatterns),
          host_(host)
{}

void FolderWalker::ScanFolderEntry(const std::wstring& folder, const std::wstring& resumePath, LONGLONG id, LONG count,
                                   FileChangeType fileChangeType)
{
    if (host_.IsScanFolder(folder) && !host_.EnsureFolderObject(folder, false))
        return;
    std::wstring resume = resumePath;
    ScanFolder(folder, resume, id, count, fileChangeType);
    // Whatever ended the walk, the files handed on so far are done.
    FlushBatch(id);
}

bool FolderWalker::ShouldStop(LONGLONG id)
{
    BOOL exists = FALSE;
    if (FAILED(queue_.Exists(session_, id, &exists)) || !exists)
        return true;
    paused_ = FALSE;
    queue_.IsImportPaused(&paused_);
    return paused_ != FALSE;
}

bool FolderWalker::ScanFolder(std::wstring folder, std::wstring& resumePath, LONGLONG id, LONG count,
                              FileChangeType fileChangeType)
{
    if (ShouldStop(id))
        return false;
    if (!folder.empty() && folder.back() == L'/')
        folder.pop_back();
    if (host_.IsInImagesFolder(folder))
        return true;
    if (fileChangeType == fctImport)
        host_.RemoveFromBlacklist(folder);
    else if (host_.IsBlacklisted(folder, true))
        return true;
    queue_.SetImportingFilename(folder);

    FolderListing listing;
    const bool listed = ListFolder(folder, &listing);
    if (!listed)
        GetTraceLog().Info2(L"Failed to list the folder ", folder.c_str());
    const std::pair<dev_t, ino_t> identity(listing.device, listing.inode);
    if (listed && std::find(walkPath_.begin(), walkPath_.end(), identity) != walkPath_.end()) {
        GetTraceLog().Info2(L"Skipped a folder that is already being walked: ", folder.c_str());
        return true;
    }
    const std::vector<MovieSetGroup> groups = FindMovieSets(listing);
    NoteFoldersAhead(folder, listing);
    walkPath_.push_back(identity);
    bool walked = false;
    {
        // The companion pictures and side-car files of the folder's files are looked
        // up in one listing of the folder, not in one per file, and the thumbnail of
        // the picture they share is looked up in the image cache once.
        const CompanionListingHold companionListing;
        const FreshThumbnailHold freshThumbnails;
        walked = WalkEntries(listing, groups, resumePath, id, count, fileChangeType);
    }
    walkPath_.pop_back();
    if (!walked)
        return false;
    // A set's playlist is imported in a transaction of its own.
    if (!groups.empty() && !FlushBatch(id))
        return false;
    if (WriteMovieSets(folder, listing, groups) && host_.EnsureFolderObject(folder, true))
        return true;
    // Out of disk space: what the open batch did goes back with it.
    DropBatch(id);
    return false;
}

void FolderWalker::NoteFoldersAhead(const std::wstring& folder, const FolderListing& listing)
{
    std::vector<std::wstring> folders{folder};
    const std::vector<std::wstring> after = FoldersWalkedAfter(listing, std::wstring::npos, kFoldersNoted - 1);
    folders.insert(folders.end(), after.begin(), after.end());
    // The folder walked next, unless it lies beside this one, is looked into now: its own
    // sub-folders are walked right after it, before any folder after it (an artist's
    // first album follows the last album of the artist before it).
    if (folders.size() > 1 && SplitPath(folders[1]).folder != SplitPath(folder).folder) {
        const std::vector<std::wstring> next = ListSubfolders(folders[1]);
        const auto taken = static_cast<std::ptrdiff_t>(std::min(next.size(), kFoldersNoted - 2));
        folders.insert(folders.begin() + 2, next.begin(), next.begin() + taken);
        folders.resize(std::min(folders.size(), kFoldersNoted));
    }
    host_.NoteFoldersAhead(folders);
}

std::vector<MovieSetGroup> FolderWalker::FindMovieSets(FolderListing& listing) const
{
    std::vector<MovieSetCandidate> candidates;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const FolderListingEntry& entry = listing.entries[i];
        if (!entry.directory && MediaFileTypes::Lookup(ExtensionOf(entry.name)) == stypeVideo)
            candidates.push_back({i, StemOf(entry.name)});
    }
    std::vector<MovieSetGroup> groups = GroupMovieSets(patterns_, candidates);
    for (size_t group = 0; group < groups.size(); ++group) {
        for (size_t member = 0; member < groups[group].members.size(); ++member) {
            FolderListingEntry& entry = listing.entries[groups[group].members[member]];
            entry.group = static_cast<int>(group);
            entry.setNumber = groups[group].numbers[member];
        }
    }
    return groups;
}

std::vector<std::wstring> FolderWalker::FoldersWalkedAfter(const FolderListing& listing, size_t index,
                                                           size_t count) const
{
    // The listing's own sub-folders come next, then those still to come of each folder
    // around it.
    std::vector<std::wstring> folders;
    const auto add = [&folders, count](const std::vector<std::wstring>& paths) {
        for (size_t at = 0; at < paths.size() && folders.size() < count; ++at)
            folders.push_back(paths[at]);
    };
    add(FoldersAfter(listing, index));
    for (auto level = foldersAfter_.rbegin(); level != foldersAfter_.rend() && folders.size() < count; ++level)
        add(*level);
    return folders;
}

std::vector<std::wstring> FolderWalker::FilesAhead(const FolderListing& listing, size_t index)
{
    std::vector<std::wstring> paths = FilesAfter(listing, index);
    if (paths.size() >= kFilesNoted || listing.dvdFolder)
        return paths;
    const std::vector<std::wstring> next = FoldersWalkedAfter(listing, index, 1);
    if (next.empty())
        return paths;
    if (next.front() != nextFolder_) {
        nextFolder_ = next.front();
        nextFolderFiles_ = FirstFilesIn(nextFolder_);
    }
    for (size_t at = 0; at < nextFolderFiles_.size() && paths.size() < kFilesNoted; ++at)
        paths.push_back(nextFolderFiles_[at]);
    return paths;
}

bool FolderWalker::WalkEntries(const FolderListing& listing, const std::vector<MovieSetGroup>& groups,
                               std::wstring& resumePath, LONGLONG id, LONG count, FileChangeType fileChangeType)
{
    for (size_t index = 0; index < listing.entries.size(); ++index) {
        const FolderListingEntry& entry = listing.entries[index];
        LONG entryCount = 0;
        if (!resumePath.empty()) {
            const int order = ComparePathOrder(entry.path, resumePath);
            if (order < 0 && !(entry.directory && StartsWithFolder(resumePath, entry.path)))
                continue;
            if (order < 0) {
                entryCount = count;
            } else {
                const bool resumeFile = order == 0;
                resumePath.clear();
                if (resumeFile && count >= kHandOnSettled)
                    continue;
                // A file whose hand-on was cut short goes on again, with its mark.
                if (resumeFile)
                    entryCount = count;
            }
        }
        if (listing.dvdFolder && !entry.videoTsIfo)
            continue;
        if (entry.directory) {
            foldersAfter_.push_back(FoldersAfter(listing, index));
            const bool goOn = ScanFolder(entry.path, resumePath, id, entryCount, fileChangeType);
            foldersAfter_.pop_back();
            resumePath.clear();
            if (!goOn)
                return false;
            continue;
        }
        const std::wstring* setName = entry.group >= 0 ? &groups[entry.group].name : nullptr;
        host_.NoteFilesAfterNext(FilesAhead(listing, index));
        if (!HandOnFile(entry.path, entry.setNumber, setName, id, entryCount, fileChangeType))
            return false;
    }
    return true;
}

bool FolderWalker::HandOnFile(const std::wstring& path, int setNumber, const std::wstring* setName, LONGLONG id,
                              LONG count, FileChangeType fileChangeType)
{
    // Stop before recording: the recorded file is then always one that was handed on,
    // which is what the resume relies on.
    if (ShouldStop(id))
        return false;
    const bool blacklisted = fileChangeType != fctImport && host_.IsBlacklisted(path, false);
    if (count > 0)
        filesAlone_ = kFilesAloneAfterResume + 1;
    const bool alone = filesAlone_ > 0;
    if (alone)
        --filesAlone_;
    if (alone || !host_.JoinFileBatch())
        return FlushBatch(id) && HandOnAlone(path, setNumber, setName, id, count, fileChangeType, blacklisted);
    if (batch_.empty() && queue_.UpdateEntry(session_, id, path, count + 1) == E_INVALIDARG) {
        host_.AbandonFileBatch();
        return false;
    }
    batch_.push_back(
        {path, setNumber, setName ? std::optional<std::wstring>(*setName) : std::nullopt, fileChangeType, blacklisted});
    FileQueueEntry record;
    record.filename = path;
    record.fileChangeType = fileChangeType;
    record.type = FileQueueRequest;
    if (!host_.HandOnWalkedFile(record, blacklisted, setNumber, setName)) {
        DropBatch(id);
        return false;
    }
    if (host_.FileBatchFailed())
        return RedoBatchAlone(id);
    return !host_.FileBatchDue() || FlushBatch(id);
}

bool FolderWalker::HandOnAlone(const std::wstring& path, int setNumber, const std::wstring* setName, LONGLONG id,
                               LONG count, FileChangeType fileChangeType, bool blacklisted)
{
    if (queue_.UpdateEntry(session_, id, path, count + 1) == E_INVALIDARG)
        return false;
    FileQueueEntry record;
    record.filename = path;
    record.fileChangeType = fileChangeType;
    record.type = FileQueueRequest;
    if (host_.HandOnWalkedFile(record, blacklisted, setNumber, setName))
        return queue_.UpdateEntry(session_, id, path, kHandOnSettled) != E_INVALIDARG;
    // Not done: the mark goes back so that the next run hands the file on again.
    queue_.UpdateEntry(session_, id, path, count);
    return false;
}

bool FolderWalker::FlushBatch(LONGLONG id)
{
    if (batch_.empty())
        return true;
    if (FAILED(host_.CommitFileBatch()))
        return RedoBatchAlone(id);
    const std::wstring last = batch_.back().path;
    batch_.clear();
    return queue_.UpdateEntry(session_, id, last, kHandOnSettled) != E_INVALIDARG;
}

bool FolderWalker::RedoBatchAlone(LONGLONG id)
{
    host_.AbandonFileBatch();
    const std::vector<BatchedFile> files = std::move(batch_);
    batch_.clear();
    GetTraceLog().InfoInt(L"A write failed in a batch of files; its files are imported again one by one: ",
                          static_cast<LONG>(files.size()));
    for (const BatchedFile& file : files) {
        if (!HandOnAlone(file.path, file.setNumber, file.setName ? &*file.setName : nullptr, id, 0, file.fileChangeType,
                         file.blacklisted))
            return false;
    }
    return true;
}

void FolderWalker::DropBatch(LONGLONG id)
{
    host_.AbandonFileBatch();
    if (!batch_.empty())
        queue_.UpdateEntry(session_, id, batch_.front().path, 0);
    batch_.clear();
}

bool FolderWalker::WriteMovieSets(const std::wstring& folder, const FolderListing& listing,
                                  const std::vector<MovieSetGroup>& groups)
{
    for (const MovieSetGroup& group : groups) {
        std::vector<std::wstring> names;
        for (const size_t member : group.members)
            names.push_back(listing.entries[member].name);
        const std::wstring playlist = MovieSetPlaylistPath(folder, group.name);
        const HRESULT hr = WriteMovieSetPlaylist(playlist, names);
        if (hr == S_FALSE) {
            // The user's own playlist: the walk handed it on as one already.
            GetTraceLog().Info2(L"Left a playlist the scanner did not write: ", playlist.c_str());
            continue;
        }
        GetTraceLog().Error1(hr, L"Failed to write the movie set ", playlist.c_str());
        FileQueueEntry record;
        record.filename = playlist;
        record.fileChangeType = fctImport;
        if (!host_.HandOnWalkedFile(record, false, -1, nullptr))
            return false;
    }
    return true;
}
