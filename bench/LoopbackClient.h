#pragma once
// Raw HTTP over loopback for the media server benchmark: one request on a new
// connection, the answer read until the server closes, and the time it took.
#include <cstdint>
#include <string>

namespace bench {

struct LoopbackAnswer {
    std::string bytes;
    // Counted instead of kept when the answer is a large body.
    std::uint64_t size = 0;
    double seconds = 0;
};

// keep: whether to keep the bytes (false counts them only).
LoopbackAnswer Exchange(std::uint16_t port, const std::string& request, bool keep);
// The throughput in MB/s of `clients` concurrent GETs of the path, each read to the end.
double StreamMegabytesPerSecond(std::uint16_t port, const std::string& path, int clients);

}
