#include "platform/fs/CompanionFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/AsciiCase.h"
#include "platform/com/UniqueFd.h"
#include "platform/fs/UniqueDir.h"
#include "platform/text/Utf.h"

namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed within the last second may change again without its times
// moving (file times tick coarsely), so its listing is not kept.
bool SettledSince(const struct stat& status)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto before = [&now](const timespec& time) { return time.tv_sec < now.tv_sec - 1; };
    return before(status.st_mtim) && before(status.st_ctim);
}

// The number of CompanionListingHold objects alive on this thread.
thread_local int listingHolds = 0;

// The round of look-ups begun last on this thread (BeginCompanionRound), and whether
// it is open: rounds end with the last hold.
thread_local std::uint64_t companionRound = 0;
thread_local bool roundOpen = false;

// The last folder listed on this thread: its identity, its times and its names
// sorted by their folded form (then by the name itself). A listing made or found
// current under a hold stands for its folder while the hold lasts, settled or not.
struct FolderListing {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool settled = false;
    bool held = false;
    // The round in which the listing was last compared with its folder, and whether the
    // folder was then as listed.
    std::uint64_t checkedRound = 0;
    bool current = false;
    std::vector<std::pair<std::string, std::string>> names;

    bool Matches(const std::string& path, const struct stat& status) const
    {
        return settled && folder == path && device == status.st_dev && inode == status.st_ino
            && SameTime(modified, status.st_mtim) && SameTime(changed, status.st_ctim);
    }
};

thread_local FolderListing lastListing;

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsSubFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

const FolderListing* ListFolder(const std::string& folder)
{
    if (listingHolds > 0 && lastListing.held && lastListing.folder == folder)
        return &lastListing;
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folderFd || ::fstat(folderFd.Get(), &status) != 0)
        return nullptr;
    if (lastListing.Matches(folder, status)) {
        lastListing.held = listingHolds > 0;
        return &lastListing;
    }
    const UniqueDir directory(::fdopendir(folderFd.Get()));
    if (!directory)
        return nullptr;
    folderFd.Release();
    FolderListing listing{.folder = folder,
                          .device = status.st_dev,
                          .inode = status.st_ino,
                          .modified = status.st_mtim,
                          .changed = status.st_ctim,
                          .settled = SettledSince(status),
                          .held = listingHolds > 0,
                          .names = {}};
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            listing.names.emplace_back(LowerAsciiText(name), name);
    }
    std::sort(listing.names.begin(), listing.names.end());
    lastListing = std::move(listing);
    return &lastListing;
}

// The held listing of the folder when, in the open round, the folder was found as it
// was listed: its names are then the folder's names now.
const FolderListing* CheckedListing(const std::string& folder)
{
    if (!roundOpen || listingHolds == 0 || !lastListing.held || !lastListing.settled || lastListing.folder != folder)
        return nullptr;
    if (lastListing.checkedRound != companionRound) {
        struct stat status {};
        lastListing.checkedRound = companionRound;
        lastListing.current = ::stat(folder.c_str(), &status) == 0 && lastListing.Matches(folder, status);
    }
    return lastListing.current ? &lastListing : nullptr;
}

// The exact name when an entry of the kind has it, else the first entry of the kind
// whose name matches without regard to case. A checked listing answers for the names
// it lacks; otherwise the exact name is looked at first.
bool FindEntry(std::wstring_view folder, std::wstring_view name, bool (*isKind)(const std::string&), std::wstring& path)
{
    const std::string folder8 = WideToUtf8(folder);
    const std::string name8 = WideToUtf8(name);
    const std::string listed = folder8.empty() ? std::string("./") : folder8;
    const std::string folded = LowerAsciiText(name8);
    // Only a plain name is an entry of the listing.
    const bool plainName = !name8.empty() && name8 != "." && name8 != ".." && name8.find('/') == std::string::npos;
    const FolderListing* listing = plainName ? CheckedListing(listed) : nullptr;
    if ((!listing || std::binary_search(listing->names.begin(), listing->names.end(), std::make_pair(folded, name8)))
        && isKind(folder8 + name8)) {
        path = std::wstring(folder) + std::wstring(name);
        return true;
    }
    if (!listing)
        listing = ListFolder(listed);
    if (!listing)
        return false;
    auto entry = std::lower_bound(listing->names.begin(), listing->names.end(), std::make_pair(folded, std::string()));
    for (; entry != listing->names.end() && entry->first == folded; ++entry) {
        if (isKind(folder8 + entry->second)) {
            path = Utf8ToWide(folder8 + entry->second);
            return true;
        }
    }
    return false;
}

} // namespace

CompanionListingHold::CompanionListingHold()
{
    ++listingHolds;
}

CompanionListingHold::~CompanionListingHold()
{
    if (--listingHolds == 0) {
        lastListing.held = false;
        roundOpen = false;
    }
}

void BeginCompanionRound()
{
    if (listingHolds == 0)
        return;
    ++companionRound;
    roundOpen = true;
}

bool FindCompanionFile(std::wstring_view folder, std::wstring_view name, std::wstring& path)
{
    return FindEntry(folder, name, IsRegularFile, path);
}

bool FindCompanionFolder(std::wstring_view folder, std::wstring_view name, std::wstring& path)
{
    if (!FindEntry(folder, name, IsSubFolder, path))
        return false;
    path += L'/';
    return true;
}

bool FindCompanionPath(std::wstring_view folder, std::wstring_view relativePath, std::wstring& path)
{
    std::wstring current(folder);
    while (true) {
        const size_t slash = relativePath.find(L'/');
        if (slash == std::wstring_view::npos)
            return FindCompanionFile(current, relativePath, path);
        if (slash > 0) {
            std::wstring next;
            if (!FindCompanionFolder(current, relativePath.substr(0, slash), next))
                return false;
            current = std::move(next);
        }
        relativePath.remove_prefix(slash + 1);
    }
}

void FindFilesWithStem(std::wstring_view folder, std::wstring_view stem, std::vector<std::wstring>& names,
                       const std::function<bool(std::wstring_view name)>& wanted)
{
    const std::string folder8 = WideToUtf8(folder);
    const FolderListing* listing = ListFolder(folder8.empty() ? std::string("./") : folder8);
    if (!listing)
        return;
    const std::string prefix = LowerAsciiText(WideToUtf8(stem)) + ".";
    auto entry = std::lower_bound(listing->names.begin(), listing->names.end(), std::make_pair(prefix, std::string()));
    for (; entry != listing->names.end() && entry->first.starts_with(prefix); ++entry) {
        std::wstring name = Utf8ToWide(entry->second);
        if ((!wanted || wanted(name)) && IsRegularFile(folder8 + entry->second))
            names.push_back(std::move(name));
    }
}
