#pragma once
// Finds the folders worth importing: walks the fixed drives, or one drive or folder,
// decides for each folder whether its files are mostly music, films, pictures or disc
// images, or whether it holds DVD copies ("VIDEO_TS" folders), and offers every such
// folder to the calling thread's store as a found scan folder (type 0, not chosen
// yet). The walk never follows a symbolic link into a folder, stays on the file
// system it starts on and never enters a folder twice on one path. While it runs, two
// progress texts (the drive being scanned, the last folder found) can be read from
// any thread. The classification needs the host hooks installed in the process.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/folders/PathTree.h"
#include "platform/fs/Drives.h"

class FolderWalk;

class DvdFolderScanner {
public:
    // The machine's drives in mount order.
    using DriveSource = std::function<std::vector<Drive>()>;

    // Over the drive layer's list of the machine's drives.
    DvdFolderScanner();
    explicit DvdFolderScanner(DriveSource drives);
    DvdFolderScanner(const DvdFolderScanner&) = delete;
    DvdFolderScanner& operator=(const DvdFolderScanner&) = delete;

    // Marks a folder as the system's own picture folder: the scan never reports it
    // or anything below it, and FolderMediaType calls it pictures. Called at start-up,
    // before any scan.
    void MarkFolder(std::wstring_view folder);

    // Empties both progress texts, then scans every fixed drive that has a mount point,
    // in mount order, with the scanning text set to the mount point.
    void ScanAllDrives(const std::atomic<int>& cancel);
    // Sets the scanning text to the mount point, empties the found text and scans it.
    void ScanDrive(const std::atomic<int>& cancel, std::wstring_view mountPoint);
    // Copies either text under the scanner's lock; a null pointer is not filled.
    void GetProgressStrings(std::wstring* scanning, std::wstring* found) const;

    // True when folder is a media folder, with its MediaScanPathType in type. With
    // addSelf a media folder is recorded; a folder that is not one records the media
    // subfolders it found. The cancel flag, read before every directory entry and
    // every subfolder, ends the walk with false and nothing more recorded.
    bool Scan(const std::atomic<int>& cancel, std::wstring_view folder, bool addSelf, int* type);

    // The MediaScanPathType of a folder: pictures for a marked folder, movie for
    // "VIDEO_TS", else the type of its files (mixed as soon as two differ), else the
    // first subfolder in name order that has one, else msptNotDetermined.
    int FolderMediaType(std::wstring_view folder);

private:
    enum class Outcome { NotMedia, Media, Empty };

    bool IsMarked(const std::string& folder) const;
    Outcome ScanFolder(FolderWalk& walk, const std::string& folder, bool addSelf, int& type);
    int FolderType(FolderWalk& walk, const std::string& folder) const;
    void Record(const std::string& folder, int type);
    void SetProgress(const std::wstring* scanning, const std::wstring* found);

    DriveSource drives_;
    PathTree markedFolders_;
    mutable std::mutex progressLock_;
    std::wstring scanning_;
    std::wstring found_;
};
