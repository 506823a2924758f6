#pragma once
// The entries of the live storage view: a folder's subfolders and media files, or the
// drives under "0", in the order Browse shows them.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <vector>

class CancelCallback;

struct StorageEntry {
    bool isFolder = false;
    // The full path; for a drive its mount point.
    std::wstring path;
    // The file name; for a drive its mount point, one blank and its label.
    std::wstring displayName;
    // The media file-type code of the extension; 0 for folders.
    DWORD mediaType = 0;
};

// The class of a file of that media type: audio 1, video 2, disc image 3, playlist 4,
// picture 5; "object.item" for any other.
std::wstring_view ClassForMediaType(DWORD mediaType);
// Types 1 to 5 are shown in the storage view; other files are not.
bool IsLibraryMediaType(DWORD mediaType);

// The folder's subfolders and its files of a library media type. Names beginning with
// "." are hidden; links (and entries the listing gives no type) are classified by
// stat, so a link to a folder lists as a folder, a dangling link is skipped, and only
// directories and regular files are kept. Names that are not UTF-8 are skipped. The
// cancel callback, when given, is asked for every entry: STORE_E_CANCELLED. A folder
// that cannot be read lists nothing.
HRESULT ListStorageFolder(std::wstring_view folder, CancelCallback* cancel, std::vector<StorageEntry>* entries);
// The number of entries ListStorageFolder would give.
DWORD CountStorageFolder(std::wstring_view folder);

// Folders before files, each group by display name after simple case folding,
// compared ordinally (never by the process locale).
void SortStorageEntries(std::vector<StorageEntry>* entries);
