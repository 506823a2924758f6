#pragma once
// A read position in a tag file for the readers that walk a file by hand (Ogg,
// FLAC, APE, Exif, ASF). The position never leaves the file: a seek or skip to
// before its start or past its end fails and leaves the position where it was, and
// a read succeeds only when every byte asked for was there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

class TagFileCursor {
public:
    // Opens the file through the tag readers' open, which sets *busy for a file that
    // is still being written; the position is 0.
    HRESULT Open(std::wstring_view path, int* busy);
    // Reads `length` bytes at the position and moves past them; false, with the
    // position after whatever was read, when fewer were there.
    bool Read(void* buffer, std::size_t length);
    bool Seek(std::int64_t position);
    bool Skip(std::int64_t count);
    void Close() { file_.Reset(); }

    std::int64_t Position() const { return position_; }
    std::int64_t Size() const { return size_; }

private:
    UniqueFd file_;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};
