/*
 * Repeats write, stepping past the bytes each call took; an interrupted call is tried again, and a
 * count of zero succeeds without calling write.
 */
#include "platform/fs/WriteAll.h"

#include <cerrno>

#include <unistd.h>

bool WriteAll(int descriptor, const void* bytes, std::size_t count)
{
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(descriptor, next, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
