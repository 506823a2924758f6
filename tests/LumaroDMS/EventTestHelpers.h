#pragma once
// Pieces of the program's event-subscription suites beside those of the
// subscriptions' own suites: sending SUBSCRIBE requests to a running server, and
// library edits made by another process. Nothing here asserts.
#include "upnp/gena/GenaTestHelpers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gena_test {

// A SUBSCRIBE for a new subscription to the server on 127.0.0.1:61210.
std::string SubscribeRequest(const std::string& path, const std::string& callback,
                             const std::optional<std::string>& timeout);
// Sends the request to 127.0.0.1:port on a new connection and returns the answer's
// head (the answers of this server carry no body); empty when none came.
std::string Exchange(std::uint16_t port, const std::string& request);

// Imports count containers into "All Media" of the data folder's library in a program
// of its own; false when any import failed.
bool ImportContainers(const std::string& dataFolder, int count);

// The library's SystemUpdateID and the update id of "All Media", read in this process.
struct LibraryIds {
    unsigned long systemUpdateId = 0;
    long long allMediaId = 0;
    unsigned long allMediaUpdateId = 0;
};
bool ReadLibraryIds(const std::string& dataFolder, LibraryIds& ids);

} // namespace gena_test
