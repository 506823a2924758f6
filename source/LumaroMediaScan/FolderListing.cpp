#include "LumaroMediaScan/FolderListing.h"

#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "platform/fs/UniqueDir.h"
#include "platform/text/Utf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

enum class EntryKind { Skip, File, Directory };

// type is the entry's type as its directory entry gives it; a regular file or a folder
// named there costs no look at it, a link or an unknown type is looked at.
EntryKind Classify(int dirFd, const char* name, unsigned char type)
{
    if (type == DT_REG)
        return EntryKind::File;
    if (type == DT_DIR)
        return name[0] == '.' ? EntryKind::Skip : EntryKind::Directory;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return EntryKind::Skip;
    struct stat info {};
    if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Skip;
    if (S_ISDIR(info.st_mode))
        return name[0] == '.' ? EntryKind::Skip : EntryKind::Directory;
    if (S_ISLNK(info.st_mode) && fstatat(dirFd, name, &info, 0) != 0)
        return EntryKind::Skip;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Skip;
}

// Appends the UTF-8 name as wide text; false for a name that is not UTF-8, which
// cannot be named again through a wide path.
bool AppendDecodedName(std::string_view name8, std::wstring& text)
{
    const std::wstring name = Utf8ToWide(name8);
    if (WideToUtf8(name) != name8)
        return false;
    text += name;
    return true;
}

int CompareText(std::wstring_view text1, std::wstring_view text2)
{
    return text1 < text2 ? -1 : (text2 < text1 ? 1 : 0);
}

} // namespace

int ComparePathOrder(std::wstring_view path1, std::wstring_view path2)
{
    if (const int folded = CompareText(ToLowerText(path1), ToLowerText(path2)); folded != 0)
        return folded;
    return CompareText(path1, path2);
}

bool ListFolder(const std::wstring& folder, FolderListing* listing)
{
    *listing = FolderListing{};
    const UniqueDir dir(opendir(WideToUtf8(folder).c_str()));
    if (!dir)
        return false;
    struct stat folderInfo {};
    if (fstat(dirfd(dir.get()), &folderInfo) == 0) {
        listing->device = folderInfo.st_dev;
        listing->inode = folderInfo.st_ino;
    }
    bool undecodable = false;
    std::vector<std::pair<std::wstring, FolderListingEntry>> keyed;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name8 = entry->d_name;
        if (name8 == "." || name8 == "..")
            continue;
        std::wstring name;
        if (!AppendDecodedName(name8, name)) {
            undecodable = true;
            continue;
        }
        const EntryKind kind = Classify(dirfd(dir.get()), entry->d_name, entry->d_type);
        if (kind == EntryKind::Skip)
            continue;
        FolderListingEntry item;
        item.path = folder + L'/' + name;
        item.directory = kind == EntryKind::Directory;
        item.videoTsIfo = !item.directory && ToLowerText(name) == L"video_ts.ifo";
        listing->dvdFolder = listing->dvdFolder || item.videoTsIfo;
        item.name = std::move(name);
        std::wstring key = ToLowerText(item.path);
        keyed.emplace_back(std::move(key), std::move(item));
    }
    if (undecodable)
        GetTraceLog().Info2(L"Left out names that are not UTF-8 in ", folder.c_str());
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.path < b.second.path;
    });
    listing->entries.reserve(keyed.size());
    for (auto& [key, item] : keyed)
        listing->entries.push_back(std::move(item));
    return true;
}

std::vector<std::wstring> ListSubfolders(const std::wstring& folder)
{
    // Only the sub-folders are named and ordered: a file that its directory entry
    // shows as one costs no look at it, so a folder of tracks is read once, cheaply.
    std::vector<std::wstring> folders;
    const UniqueDir dir(opendir(WideToUtf8(folder).c_str()));
    if (!dir)
        return folders;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name8 = entry->d_name;
        if (name8 == "." || name8 == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            || Classify(dirfd(dir.get()), entry->d_name, entry->d_type) != EntryKind::Directory)
            continue;
        std::wstring path = folder + L'/';
        if (AppendDecodedName(name8, path))
            folders.push_back(std::move(path));
    }
    std::sort(folders.begin(), folders.end(),
              [](const std::wstring& a, const std::wstring& b) { return ComparePathOrder(a, b) < 0; });
    return folders;
}

int SubfolderDepth(const std::wstring& folder)
{
    const std::vector<std::wstring> folders = ListSubfolders(folder);
    return folders.empty() ? 0 : 1 + SubfolderDepth(folders.front());
}
