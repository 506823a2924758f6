#pragma once
// One folder's entries as the folder walker sees them, in the walk's fixed order.
// Directories are real directories that are not hidden (a name beginning with "."); a
// symbolic link to a directory is never listed. Files are regular files or links to
// one; sockets, FIFOs and devices are left out. A name that is not valid UTF-8 cannot
// be named again through a wide path: it is left out and logged.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct FolderListingEntry {
    std::wstring path;
    std::wstring name;
    bool directory = false;
    // The entry is a DVD's "VIDEO_TS.IFO" (either case).
    bool videoTsIfo = false;
    int group = -1;
    int setNumber = -1;
};

struct FolderListing {
    std::vector<FolderListingEntry> entries;
    // The folder directly holds "VIDEO_TS.IFO".
    bool dvdFolder = false;
    // The folder's identity on disk: a bind mount of a tree into itself shows the
    // same folder again below it.
    dev_t device = 0;
    ino_t inode = 0;
};

// Lists folder (no trailing "/") sorted by ComparePathOrder; false, with an empty
// listing, when the folder cannot be opened.
bool ListFolder(const std::wstring& folder, FolderListing* listing);

// The walk's order: full paths ignoring case (locale-independent folding), the exact
// text breaking ties, so names that differ only in case stay two stable entries.
// Negative, 0 or positive.
int ComparePathOrder(std::wstring_view path1, std::wstring_view path2);

// The sub-folders of folder (no trailing "/") that ListFolder would list, in the walk's
// order, found without a look at its files; empty when the folder cannot be opened.
std::vector<std::wstring> ListSubfolders(const std::wstring& folder);

// How many sub-folder levels lie below the folder: 0 without a listed sub-folder, else
// one more than the depth of its first sub-folder in the walk's order.
int SubfolderDepth(const std::wstring& folder);
