/*
 * Reads one folder per Enter and keeps the chain of entered folders in path_ as device and inode
 * pairs. Enter checks the new folder against that chain, sorts its entries into the listing and
 * adds the folder's identity only once the whole listing is done, while Leave drops the last one.
 * The caller drives the descent, building paths with Child and nesting its Enter and Leave calls
 * strictly.
 */
#include "medialib/folders/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/com/UniqueFd.h"
#include "platform/fs/UniqueDir.h"

bool FolderWalk::Enter(const std::string& folder, Listing& listing)
{
    listing = {};
    if (Cancelled())
        return false;
    // The first folder may be given through a link; the ones below come from listings.
    const int noFollow = path_.empty() ? 0 : O_NOFOLLOW;
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
    struct stat status {};
    if (!folderFd || ::fstat(folderFd.Get(), &status) != 0)
        return false;
    if (!path_.empty() && status.st_dev != path_.front().first)
        return false;
    if (std::find(path_.begin(), path_.end(), std::make_pair(status.st_dev, status.st_ino)) != path_.end())
        return false;
    const UniqueDir directory(::fdopendir(folderFd.Get()));
    if (!directory)
        return false;
    const int directoryFd = folderFd.Release();
    while (true) {
        // A cancel here leaves listing partly filled, so its content counts only after true.
        if (Cancelled())
            return false;
        const dirent* entry = ::readdir(directory.get());
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        struct stat entryStatus {};
        // An entry that vanished since readdir is skipped and does not fail the folder.
        if (::fstatat(directoryFd, entry->d_name, &entryStatus, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The second fstatat follows the link and overwrites entryStatus with the target's type; a
        // link to a folder thus matches neither branch.
        if (S_ISDIR(entryStatus.st_mode))
            listing.folders.emplace_back(entry->d_name);
        else if (S_ISREG(entryStatus.st_mode)
                 || (S_ISLNK(entryStatus.st_mode) && ::fstatat(directoryFd, entry->d_name, &entryStatus, 0) == 0
                     && S_ISREG(entryStatus.st_mode)))
            listing.files.emplace_back(entry->d_name);
    }
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    path_.emplace_back(status.st_dev, status.st_ino);
    return true;
}

void FolderWalk::Leave()
{
    // Needs an entered folder, as pop_back on an empty vector is undefined.
    path_.pop_back();
}

std::string FolderWalk::Child(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}
