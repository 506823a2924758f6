#pragma once
// Pieces of the event-subscription suites of both the device's subscriptions and the
// media server program: reading answers and recorded NOTIFYs, callback listeners and
// ports nobody listens on. Nothing here asserts.
#include "platform/com/UniqueFd.h"
#include "support/TestHttpServer.h"

#include <cstdint>
#include <string>

namespace gena_test {

// The ContentDirectory's event path.
inline const std::string CdsEventPath = "/ContentDirectory/event";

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

} // namespace gena_test
