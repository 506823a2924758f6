#pragma once
// The kit's web client on an event chain: sends prepared requests to IPv4 addresses
// and hands each answer to the request's handler, on the chain thread. Requests to
// one destination are answered in queue order over one connection at a time, and at
// most `parallel` destinations are connected at once. A request is written once
// only: the next one to a destination goes out after the previous answer has ended,
// so a request that was already written when its connection failed is reported as
// failed, never sent again, while the ones behind it go out on a new connection.
//
// The response call: code 0 (or WebClient::Cancelled), the response head or none
// when no answer arrived, the body bytes from begin to end, done for the last call
// (exactly once per request), and pause. The handler consumes bytes by advancing
// begin; what it leaves is presented again with the next bytes appended. Setting
// pause abandons the exchange: no further call and the connection closes. Failures
// (refused, time-outs, a broken or oversized answer) are one call with code 0, no
// head and done. Queue and Cancel work from any thread.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct WebResponseCall {
    int code = 0;
    const HttpMessage* head = nullptr;
    const char* body = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool done = false;
    bool pause = false;
    // With a head: the connection's own and its peer's IPv4 address, in network byte
    // order (the description's local address is the one it was fetched over).
    std::uint32_t localAddress = 0;
    std::uint32_t peerAddress = 0;
};

struct WebClientLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxUnconsumedBytes = 16 * 1024 * 1024;
    ULONGLONG connectMilliseconds = 10000;
    ULONGLONG progressMilliseconds = 30000;
};

class WebClient : public ChainLink {
public:
    using ResponseHandler = std::function<void(WebResponseCall& call)>;
    // The code of a request dropped by CancelDestination.
    static constexpr int Cancelled = 6;

    // Made and added to the chain.
    static std::shared_ptr<WebClient> Create(EventChain& chain, int parallel = 12, WebClientLimits limits = {});
    WebClient(EventChain& chain, int parallel, WebClientLimits limits);

    // Address in network byte order, port in host byte order; 0 and 255.255.255.255
    // (inet_addr's answer for a host name) fail at once. owner: what the request is for
    // (a device, say), which a cancel may name; null for none.
    void QueueRequest(std::uint32_t address, std::uint16_t port, const HttpMessage& request, ResponseHandler handler,
                      const void* owner = nullptr);
    void QueueRaw(std::uint32_t address, std::uint16_t port, std::string head, std::string body,
                  ResponseHandler handler, const void* owner = nullptr);
    // Every request queued or running to the destination gets its last call with
    // code Cancelled; with an owner named, only that owner's, and the destination's
    // other requests go on (one host may serve several devices). Requests queued
    // afterwards are not affected.
    void CancelDestination(std::uint32_t address, std::uint16_t port, const void* owner = nullptr);

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;
    void Destroy() override;

private:
    struct Request;
    struct Destination;
    struct Command;
    using Key = std::pair<std::uint32_t, std::uint16_t>;

    void RunCommands();
    void Advance(Destination& destination, ULONGLONG now);
    void Service(Destination& destination, const PollSet& sets, ULONGLONG now);
    void Receive(Destination& destination, ULONGLONG now);
    void Deliver(Destination& destination, bool complete);
    // Every request of the destination, or only the owner's when one is named.
    void FailAll(Destination& destination, int code, const void* owner = nullptr);
    void FailRunning(Destination& destination, int code);
    void CloseConnection(Destination& destination);
    int ConnectedCount() const;
    bool CloseOneIdleConnection();

    EventChain& chain_;
    int parallel_;
    WebClientLimits limits_;
    std::mutex lock_;
    std::vector<Command> commands_;
    std::map<Key, std::unique_ptr<Destination>> destinations_;
};
