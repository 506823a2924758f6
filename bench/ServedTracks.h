#pragma once
// The library the media server benches serve: generated music tracks in the shared
// container "Tracks" and one file of random bytes, an audio item in "Streams", to
// stream. Built in the folders' data folder before the program starts.
#include "LumaroDMS/DmsTestHelpers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ServedTracks {
    std::int64_t tracks = -1;
    std::vector<std::int64_t> trackIds;
    std::int64_t streams = -1;
    std::string streamPath;
};

// False (with the reason on standard error) when the library could not be built.
bool BuildServedTracks(const dms_test::DmsFolders& folders, int tracks, std::size_t streamBytes, ServedTracks& served);
// The URL path of the one item in the container, from a Browse of the running server;
// empty when there is not exactly one.
std::string OnlyItemUrlPath(std::int64_t container);

}
