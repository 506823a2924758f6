#pragma once
// The library's files of the folder the walk is in, with the write times stored for
// them, read in one statement when the first file of the folder is checked instead of
// one path lookup per file. The read is trusted only while this connection has
// changed nothing since it (an unchanged library's start changes nothing); a file
// imported, moved or removed meanwhile sends the rest of the folder back to the
// lookup of each path. A folder is read again whenever the walk comes back to it, so
// what other programs change in the library meanwhile is seen as the lookups would.
#include "medialib/store/MediaStore.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class KnownFolderFiles {
public:
    // The object and write time stored for the file at path, or null when the folder's
    // read does not answer for it (the folder has no object, the path is no child's
    // alone, or the library changed since the read): the caller looks the path up.
    const MediaStore::FileWriteTime* Find(MediaStore& store, const std::wstring& path);

    // Drops the read: the next file reads its folder again.
    void Forget();

private:
    void Read(MediaStore& store, const std::wstring& folder);

    const MediaStore* store_ = nullptr;
    std::wstring folder_;
    std::int64_t changesAtRead_ = 0;
    std::unordered_map<std::wstring, MediaStore::FileWriteTime> files_;
};
