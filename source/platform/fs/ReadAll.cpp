/*
 * Alternates poll and read until the buffer is full; the time limit applies to each wait, so a
 * slow but steady sender may take longer in total.
 */
#include "platform/fs/ReadAll.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

bool ReadAll(int descriptor, void* bytes, std::size_t count, int milliseconds)
{
    auto* next = static_cast<unsigned char*>(bytes);
    std::size_t have = 0;
    while (have < count) {
        pollfd wait{descriptor, POLLIN, 0};
        const int ready = poll(&wait, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = read(descriptor, next + have, count - have);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the data; bytes already read are gone from the descriptor.
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}
