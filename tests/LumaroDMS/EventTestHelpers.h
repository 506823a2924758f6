#pragma once
// Pieces of the event-subscription suites: reading answers and recorded NOTIFYs,
// callback listeners, sending SUBSCRIBE requests to a running server, and library
// edits made by another process. Nothing here asserts.
#include "platform/com/UniqueFd.h"
#include "support/TestHttpServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gena_test {

// The SID and the TIMEOUT of a SUBSCRIBE answer; empty when there is none.
std::string SidOf(const std::string& answer);
std::string TimeoutOf(const std::string& answer);
// The value of a recorded request's header line "name: value", or "<none>".
std::string Header(const test_support::RecordedRequest& request, const std::string& name);
// The NOTIFY body around a property text.
std::string PropertySet(const std::string& properties);

// A listener that answers every request with the status.
test_support::HttpReply Answering(const std::string& status);
// "<http://127.0.0.1:port/path>" for the listener.
std::string CallbackTo(const test_support::TestHttpServer& listener, const std::string& path = "/cb");
// A port on 127.0.0.1 on which nothing listens.
std::uint16_t DeadPort();

// A listening socket on the address (network byte order) and port that is only
// watched: it tells whether anyone connected.
class ConnectionWatch {
public:
    ConnectionWatch(std::uint32_t address, std::uint16_t port);

    bool IsListening() const { return listener_.Get() >= 0; }
    bool SawConnection() const;

private:
    UniqueFd listener_;
};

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
