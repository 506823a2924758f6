/*
 * Lists a folder straight from the file system as subfolders and library media files, and sorts
 * such a list for display. Listing and counting run the same walk with different visitors, so one
 * set of rules decides which entries both of them see. The walk yields entries in directory order,
 * so a caller that needs the display order runs SortStorageEntries afterwards.
 */
#include "medialib/store/query/StorageListing.h"

#include "common/MediaFileTypes.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/paths/FolderPath.h"
#include "medialib/store/query/CancelCallback.h"
#include "platform/fs/UniqueDir.h"
#include "platform/registry/RegistryName.h"
#include "platform/text/Utf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

// Whether the entry is a folder or a regular file, from the listing's entry type
// where it tells one of them, else (a link, an unknown type) by stat, which follows
// links; false for anything else or an entry that stat cannot reach.
bool ClassifyEntry(DIR* directory, const dirent& item, bool* isFolder)
{
    if (item.d_type == DT_DIR || item.d_type == DT_REG) {
        *isFolder = item.d_type == DT_DIR;
        return true;
    }
    if (item.d_type != DT_LNK && item.d_type != DT_UNKNOWN)
        return false;
    struct stat info {};
    if (::fstatat(::dirfd(directory), item.d_name, &info, 0) != 0 || (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)))
        return false;
    *isFolder = S_ISDIR(info.st_mode);
    return true;
}

// Reads the folder's kept entries, handing each to the visitor; a non-S_OK answer of
// the visitor ends the walk with it.
template <typename Visitor>
HRESULT ForEachStorageEntry(std::wstring_view folder, Visitor&& visit)
{
    std::string folder8 = WideToUtf8(folder);
    UniqueDir directory(::opendir(folder8.c_str()));
    if (!directory)
        return S_OK;
    // The prefix ends in exactly one added slash at most: "/media" becomes "/media/", while "/"
    // stays as it is.
    if (folder8.empty() || folder8.back() != '/')
        folder8 += '/';
    const std::wstring prefix = Utf8ToWide(folder8);
    while (const dirent* item = ::readdir(directory.get())) {
        const std::string_view name8 = item->d_name;
        if (name8.empty() || name8.front() == '.')
            continue;
        const std::wstring name = Utf8ToWide(name8);
        // A name that does not survive the round trip would give a wide path that no longer leads
        // back to the same file.
        if (WideToUtf8(name) != name8)
            continue;
        StorageEntry entry;
        // The kind is settled before the extension is looked at, so a folder named "a.mp3" is
        // still listed as a folder.
        if (!ClassifyEntry(directory.get(), *item, &entry.isFolder))
            continue;
        // Folders keep media type 0, which the library type test would reject, so they must bypass
        // it.
        if (!entry.isFolder) {
            entry.mediaType = MediaFileTypes::Lookup(FileExtension(name));
            if (!IsLibraryMediaType(entry.mediaType))
                continue;
        }
        entry.path = prefix + name;
        entry.displayName = name;
        const HRESULT hr = visit(std::move(entry));
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

}

std::wstring_view ClassForMediaType(DWORD mediaType)
{
    switch (mediaType) {
    case stypeAudio:
        return L"object.item.audioItem";
    case stypeVideo:
        return L"object.item.videoItem";
    case stypeCDImg:
        return L"object.item.cdimg";
    case stypePlaylist:
        return L"object.item.playlistItem";
    case stypePicture:
        return L"object.item.imageItem";
    default:
        return L"object.item";
    }
}

bool IsLibraryMediaType(DWORD mediaType)
{
    // The range test relies on the library's type codes being contiguous, with audio the lowest
    // and picture the highest.
    return mediaType >= stypeAudio && mediaType <= stypePicture;
}

HRESULT ListStorageFolder(std::wstring_view folder, CancelCallback* cancel, std::vector<StorageEntry>* entries)
{
    try {
        // Entries are appended to what the vector already holds. Cancellation is asked before each
        // append, so on STORE_E_CANCELLED the entries taken so far remain in the vector.
        return ForEachStorageEntry(folder, [&](StorageEntry&& entry) {
            if (cancel && cancel->ShouldCancel())
                return STORE_E_CANCELLED;
            entries->push_back(std::move(entry));
            return S_OK;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

DWORD CountStorageFolder(std::wstring_view folder)
{
    DWORD count = 0;
    try {
        // The visitor never stops the walk, and a folder that cannot be opened counts as 0.
        ForEachStorageEntry(folder, [&count](StorageEntry&&) {
            ++count;
            return S_OK;
        });
    } catch (const std::bad_alloc&) {
    }
    return count;
}

void SortStorageEntries(std::vector<StorageEntry>* entries)
{
    // Each name is folded once here instead of in every comparison. Sorting indexes rather than
    // entries keeps keys[i] matched to entry i while the order changes.
    std::vector<std::string> keys;
    keys.reserve(entries->size());
    for (const StorageEntry& entry : *entries)
        keys.push_back(FoldRegistryName(entry.displayName));
    std::vector<std::size_t> order(entries->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const StorageEntry& first = (*entries)[a];
        const StorageEntry& second = (*entries)[b];
        if (first.isFolder != second.isFolder)
            return first.isFolder;
        // Names that fold to the same key compare equal, and the stable sort leaves them in
        // listing order.
        return keys[a] < keys[b];
    });
    std::vector<StorageEntry> sorted;
    sorted.reserve(entries->size());
    // order holds each index once, so no entry is moved from twice.
    for (const std::size_t index : order)
        sorted.push_back(std::move((*entries)[index]));
    *entries = std::move(sorted);
}
