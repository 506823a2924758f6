#pragma once
// A walk down a folder tree that never loops and never leaves its file system: folders
// are listed one at a time, symbolic links to folders are not entries, a folder on
// another file system than the walk's first one is not entered, and neither is a
// folder that is already on the current walk path (a bind mount of the tree into
// itself). The caller's cancel flag is read before every directory entry.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

class FolderWalk {
public:
    // The visible entries of one folder (names not beginning with "."), each sorted in
    // byte order: regular files and links to them, and real folders. FIFOs, sockets,
    // devices and links to anything but a regular file are left out.
    struct Listing {
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };

    explicit FolderWalk(const std::atomic<int>& cancel) : cancel_(cancel) {}
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    bool Cancelled() const { return cancel_.load() != 0; }

    // Lists folder (a UTF-8 path) and makes it the walk's current folder. False, with
    // nothing entered, when the folder cannot be opened or listed (no permission), lies
    // on another file system than the first folder entered, is already on the walk
    // path, or the walk was cancelled. Every true is paired with a Leave.
    bool Enter(const std::string& folder, Listing& listing);
    void Leave();

    // The path of a child of folder.
    static std::string Child(const std::string& folder, const std::string& name);

private:
    const std::atomic<int>& cancel_;
    // (device, inode) of every folder entered and not yet left.
    std::vector<std::pair<dev_t, ino_t>> path_;
};
