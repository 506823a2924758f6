#pragma once
// sendfile(2) to a socket without SIGPIPE: the socket's peer leaving ends the call with
// EPIPE (or a short count) and never the process.
#include <cstdint>

#include <sys/types.h>

// Sends up to count bytes of the file from offset; the bytes sent, or -1 with errno set.
ssize_t SendFileNoSignal(int socket, int file, std::uint64_t offset, std::uint64_t count);
