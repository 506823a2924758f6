/*
 * Keeps its own position and reads with pread, so the descriptor's file offset plays no part. Open
 * sets the position and the size that Seek and Skip check against.
 */
#include "medialib/metadata/tags/TagFileCursor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "medialib/metadata/TagFile.h"

HRESULT TagFileCursor::Open(std::wstring_view path, int* busy)
{
    std::int64_t size = 0;
    file_ = OpenTagFile(path, busy, &size);
    if (!file_)
        return E_FAIL;
    position_ = 0;
    size_ = size;
    return S_OK;
}

bool TagFileCursor::Read(void* buffer, std::size_t length)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count = ::pread(file_.Get(), bytes + done, length - done, position_);
        // A read broken off by a signal is tried again; a count of 0 is the end of the file and
        // fails the read.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
        position_ += count;
    }
    return true;
}

bool TagFileCursor::Seek(std::int64_t position)
{
    if (position < 0 || position > size_)
        return false;
    position_ = position;
    return true;
}

bool TagFileCursor::Skip(std::int64_t count)
{
    // Comparing count with the room on either side avoids a sum that could overflow. At position
    // 10 of 100, -10 to 90 is accepted.
    if (count < -position_ || count > size_ - position_)
        return false;
    position_ += count;
    return true;
}
