/*
 * Sends HTTP requests over kept-alive TCP connections, one request at a time for each address and
 * port, and passes the answers to handlers piece by piece. Queuing and cancelling only append a
 * command under lock_ and wake the chain. PreSelect carries the commands out, lets Advance connect
 * and start requests, and registers sockets and deadlines; PostSelect then has Service finish
 * connects, write and read. destinations_ has no lock of its own, so it must be touched only from
 * the chain's passes.
 */
#include "platform/microstack/WebClient.h"

#include "platform/microstack/HttpParser.h"
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <netinet/in.h>
#include <sys/socket.h>

// The whole message as bytes, and who gets the answer. owner is a mark that is only compared when
// cancelling, never dereferenced.
struct WebClient::Request {
    std::string bytes;
    ResponseHandler handler;
    const void* owner = nullptr;
};

// One address and port with its queue and at most one connection. running is set only on a
// connected socket and together with a fresh parser, so code that sees running may use both.
struct WebClient::Destination {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::deque<std::unique_ptr<Request>> waiting;
    // Written (or being written) and waiting for its answer.
    std::unique_ptr<Request> running;
    // How many bytes of the running request the socket has taken so far.
    std::size_t written = 0;
    std::unique_ptr<HttpParser> parser;
    UniqueFd socket;
    bool connecting = false;
    // Connect start, or the last progress of the running request.
    ULONGLONG since = 0;
};

// One queued order, applied by RunCommands in the order of arrival.
struct WebClient::Command {
    Key destination;
    // None for a cancel, of every request or of the owner's.
    std::unique_ptr<Request> request;
    const void* cancelledOwner = nullptr;
};

namespace {

void Call(const WebClient::ResponseHandler& handler, WebResponseCall& call)
{
    if (handler)
        handler(call);
}

// Reports a request's end without an answer: done is set, so the handler can tell that nothing
// more follows.
void Fail(const WebClient::ResponseHandler& handler, int code)
{
    WebResponseCall call;
    call.code = code;
    call.done = true;
    Call(handler, call);
}

} // namespace

std::shared_ptr<WebClient> WebClient::Create(EventChain& chain, int parallel, WebClientLimits limits)
{
    auto client = std::make_shared<WebClient>(chain, parallel, limits);
    chain.AddLink(client);
    return client;
}

// A parallel below 1 is raised to 1, since with 0 no destination could ever connect.
WebClient::WebClient(EventChain& chain, int parallel, WebClientLimits limits)
        : chain_(chain),
          parallel_(std::max(parallel, 1)),
          limits_(limits)
{}

void WebClient::QueueRequest(std::uint32_t address, std::uint16_t port, const HttpMessage& request,
                             ResponseHandler handler, const void* owner)
{
    // The request is turned into bytes here, so the caller's message need not outlive the call.
    QueueRaw(address, port, request.Write(), std::string(), std::move(handler), owner);
}

void WebClient::QueueRaw(std::uint32_t address, std::uint16_t port, std::string head, std::string body,
                         ResponseHandler handler, const void* owner)
{
    auto request = std::make_unique<Request>();
    request->bytes = std::move(head) + body;
    request->handler = std::move(handler);
    request->owner = owner;
    {
        std::lock_guard hold(lock_);
        commands_.push_back(Command{Key{address, port}, std::move(request)});
    }
    chain_.Wake();
}

void WebClient::CancelDestination(std::uint32_t address, std::uint16_t port, const void* owner)
{
    {
        std::lock_guard hold(lock_);
        // Goes behind the requests queued earlier, so it cancels those but not the ones queued
        // after it.
        commands_.push_back(Command{Key{address, port}, nullptr, owner});
    }
    chain_.Wake();
}

void WebClient::RunCommands()
{
    std::vector<Command> commands;
    {
        std::lock_guard hold(lock_);
        // Swapped out so that lock_ is free while commands run: FailAll calls handlers, which may
        // queue again and take the same lock. What they add waits for the next run.
        commands.swap(commands_);
    }
    for (Command& command : commands) {
        // A cancel for an unknown destination makes an empty one here, which the next PostSelect
        // erases.
        std::unique_ptr<Destination>& slot = destinations_[command.destination];
        if (!slot) {
            slot = std::make_unique<Destination>();
            slot->address = command.destination.first;
            slot->port = command.destination.second;
        }
        if (command.request)
            slot->waiting.push_back(std::move(command.request));
        else
            FailAll(*slot, Cancelled, command.cancelledOwner);
    }
}

int WebClient::ConnectedCount() const
{
    // Sockets still connecting count as well, so the limit covers attempts and not only
    // established connections.
    return static_cast<int>(std::count_if(destinations_.begin(), destinations_.end(),
                                          [](const auto& item) { return static_cast<bool>(item.second->socket); }));
}

bool WebClient::CloseOneIdleConnection()
{
    for (auto& [key, other] : destinations_) {
        // Only a connection with no running and no waiting request may go; closing another would
        // lose work.
        if (other->socket && !other->connecting && !other->running && other->waiting.empty()) {
            CloseConnection(*other);
            return true;
        }
    }
    return false;
}

// Takes a destination as far as it can go without waiting: makes room, connects, then starts the
// next request. Calling it again is harmless, since each step tests whether it is still needed.
void WebClient::Advance(Destination& destination, ULONGLONG now)
{
    // Kept-alive connections that wait for nothing give way to a destination that waits.
    if (!destination.socket && !destination.waiting.empty() && ConnectedCount() >= parallel_)
        CloseOneIdleConnection();
    // 255.255.255.255 is what inet_addr gives for a host name: only dotted addresses are reached.
    if (!destination.waiting.empty() && (destination.address == INADDR_NONE || destination.address == 0)) {
        FailAll(destination, 0);
        return;
    }
    if (!destination.socket && !destination.waiting.empty() && ConnectedCount() < parallel_) {
        const HRESULT hr = ConnectTcp(destination.address, destination.port, destination.socket);
        destination.since = now;
        destination.connecting = hr == E_PENDING;
        // E_PENDING is itself a failure code, so FAILED alone would treat a connect under way as
        // an error.
        if (FAILED(hr) && hr != E_PENDING) {
            FailAll(destination, 0);
            return;
        }
    }
    // Reached in the same call when the connect succeeds at once; a pending one gets here through
    // Service later.
    if (destination.socket && !destination.connecting && !destination.running && !destination.waiting.empty()) {
        destination.running = std::move(destination.waiting.front());
        destination.waiting.pop_front();
        destination.written = 0;
        // No body limit in the parser: answers may be long, and Deliver instead bounds what the
        // handler leaves unconsumed.
        destination.parser = std::make_unique<HttpParser>(HttpParser::Kind::Response, limits_.maxHeadBytes, 0);
        destination.since = now;
    }
}

void WebClient::PreSelect(PollSet& sets, int& blockMilliseconds)
{
    // Runs first so that a request queued before this pass has its socket in this pass's poll
    // list.
    RunCommands();
    const ULONGLONG now = chain_.GetClock().Now();
    for (auto& [key, destination] : destinations_) {
        Advance(*destination, now);
        if (!destination->socket)
            continue;
        const int socket = destination->socket.Get();
        // poll reports a finished connect as writable. Once all bytes are written the interest
        // must go, since a socket with room to write would end every poll at once.
        if (destination->connecting
            || (destination->running && destination->written < destination->running->bytes.size()))
            sets.AddWrite(socket);
        // Idle connections are watched too, so that a close by the peer is noticed and the socket
        // released.
        if (!destination->connecting)
            sets.AddRead(socket);
        // An idle connection has no deadline and must not shorten the chain's wait.
        if (!destination->connecting && !destination->running)
            continue;
        const ULONGLONG limit = destination->connecting ? limits_.connectMilliseconds : limits_.progressMilliseconds;
        const ULONGLONG deadline = destination->since + limit;
        // With since 1000, a limit of 5000 and now 4000, the wait is 2000. A deadline already past
        // gives 0, and PostSelect then fails the request.
        const ULONGLONG wait = deadline > now ? std::min<ULONGLONG>(deadline - now, INT_MAX) : 0;
        if (blockMilliseconds < 0 || wait < static_cast<ULONGLONG>(blockMilliseconds))
            blockMilliseconds = static_cast<int>(wait);
    }
}

void WebClient::PostSelect(int, const PollSet& sets)
{
    const ULONGLONG now = chain_.GetClock().Now();
    // Handlers that queue or cancel only append to commands_, so the map does not change under
    // this iterator while Service runs.
    for (auto it = destinations_.begin(); it != destinations_.end();) {
        Destination& destination = *it->second;
        Service(destination, sets, now);
        // A destination without a socket stays while requests wait, for instance until a
        // connection becomes free.
        if (!destination.socket && !destination.running && destination.waiting.empty())
            it = destinations_.erase(it);
        else
            ++it;
    }
}

void WebClient::Service(Destination& destination, const PollSet& sets, ULONGLONG now)
{
    if (!destination.socket)
        return;
    const int socket = destination.socket.Get();
    if (destination.connecting) {
        if (sets.IsWritable(socket)) {
            // A failed connect makes the socket writable too, so only the socket's own result
            // tells success from failure.
            if (FAILED(ConnectResult(socket))) {
                FailAll(destination, 0);
                return;
            }
            destination.connecting = false;
            Advance(destination, now);
        } else if (now >= destination.since + limits_.connectMilliseconds) {
            FailAll(destination, 0);
        }
        return;
    }
    if (destination.running && destination.written < destination.running->bytes.size() && sets.IsWritable(socket)) {
        const std::string& bytes = destination.running->bytes;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t sent = send(socket, bytes.data() + destination.written, bytes.size() - destination.written,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full send buffer or an interrupted call leaves written as it is, and the next pass
        // tries again from there. If 400 of 1000 bytes went out, the next send starts at 400.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            FailRunning(destination, 0);
            return;
        }
        if (sent > 0) {
            destination.written += static_cast<std::size_t>(sent);
            destination.since = now;
        }
    }
    if (sets.IsReadable(socket))
        Receive(destination, now);
    // Tested anew because Receive may have closed the socket or ended the request. since moves
    // with every byte sent or received, so this limits silence and not the whole duration.
    if (destination.socket && destination.running && now >= destination.since + limits_.progressMilliseconds)
        FailRunning(destination, 0);
}

void WebClient::Receive(Destination& destination, ULONGLONG now)
{
    char buffer[16384];
    // Reads until the socket has no more to give, which needs a non-blocking socket: on a blocking
    // one the last recv would hold up the whole chain.
    for (;;) {
        const ssize_t received = recv(destination.socket.Get(), buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (received <= 0) {
            // The end of the stream completes an answer that runs until the close.
            if (destination.running && destination.parser->HasStarted()
                && destination.parser->Finish() == HttpParser::Result::MessageComplete) {
                // Delivered before the close, because Deliver still needs the parser's message and
                // the socket's local address.
                Deliver(destination, true);
                CloseConnection(destination);
                return;
            }
            if (destination.running)
                FailRunning(destination, 0);
            else
                CloseConnection(destination);
            return;
        }
        if (!destination.running) {
            // Bytes nobody asked for: the connection is not usable.
            CloseConnection(destination);
            return;
        }
        destination.since = now;
        std::size_t offset = 0;
        const std::size_t length = static_cast<std::size_t>(received);
        // Feed stops after the head, so one read can take several rounds. The loop also ends when
        // Deliver has finished the request.
        while (offset < length && destination.running) {
            std::size_t consumed = 0;
            const HttpParser::Result result = destination.parser->Feed(buffer + offset, length - offset, &consumed);
            offset += consumed;
            // UnknownTransferCoding is not among these, as the parser reports it for requests
            // only.
            if (result == HttpParser::Result::Error || result == HttpParser::Result::HeadTooLarge
                || result == HttpParser::Result::BodyTooLarge) {
                FailRunning(destination, 0);
                return;
            }
            if (destination.parser->IsHeadComplete())
                Deliver(destination, result == HttpParser::Result::MessageComplete);
            // Without progress, another round would repeat the same call forever.
            if (consumed == 0 && result == HttpParser::Result::NeedMore)
                break;
        }
        // Deliver may have closed the connection, and recv must not run on it again.
        if (!destination.socket)
            return;
    }
}

// Shows the handler the body bytes held so far. The handler sets begin to the number it has used;
// the rest is offered again with what arrives next. Of 100 bytes with begin at 60, 40 stay, and 50
// more make the next call 90.
void WebClient::Deliver(Destination& destination, bool complete)
{
    HttpMessage& message = destination.parser->Message();
    std::string& body = message.body;
    WebResponseCall call;
    call.head = &message;
    call.body = body.data();
    call.end = body.size();
    call.done = complete;
    // A head without body bytes is not announced by itself; the handler sees it with the first
    // bytes or at the end.
    if (!complete && call.end == 0)
        return;
    std::uint16_t localPort = 0;
    LocalAddressOf(destination.socket.Get(), &call.localAddress, &localPort);
    call.peerAddress = destination.address;
    // The handler may queue and cancel; both wait for the next pass, so the request
    // and its parser stay as they are during the call.
    Call(destination.running->handler, call);
    // The handler wants no more: the request ends without a further call, and the connection
    // closes because the rest of the answer may still be on its way.
    if (call.pause) {
        destination.running.reset();
        CloseConnection(destination);
        return;
    }
    if (complete) {
        // Read before CloseConnection, which destroys the parser.
        const bool keepAlive = destination.parser->KeepAlive();
        destination.running.reset();
        if (!keepAlive)
            CloseConnection(destination);
        return;
    }
    // The minimum keeps a begin beyond the end from asking for more than there is.
    body.erase(0, std::min(call.begin, body.size()));
    if (body.size() > limits_.maxUnconsumedBytes)
        FailRunning(destination, 0);
}

// Without an owner everything fails and the connection closes, a connect under way included. With
// an owner, other owners' requests stay in their order, and the connection closes only if the
// running request is the owner's.
void WebClient::FailAll(Destination& destination, int code, const void* owner)
{
    if (owner == nullptr || (destination.running && destination.running->owner == owner))
        FailRunning(destination, code);
    // Moved out first, so that the waiting list is settled before any handler runs.
    std::vector<std::unique_ptr<Request>> failed;
    for (auto request = destination.waiting.begin(); request != destination.waiting.end();) {
        if (owner == nullptr || (*request)->owner == owner) {
            failed.push_back(std::move(*request));
            request = destination.waiting.erase(request);
        } else {
            ++request;
        }
    }
    for (const auto& request : failed)
        Fail(request->handler, code);
}

void WebClient::FailRunning(Destination& destination, int code)
{
    // Taken out before the close and the call, so the destination is already free when the handler
    // runs. The connection cannot be reused, as the rest of the old answer would be read as the
    // next one.
    std::unique_ptr<Request> running = std::move(destination.running);
    CloseConnection(destination);
    if (running)
        Fail(running->handler, code);
}

// Leaves the waiting requests for a new connection. running must be gone already or about to be
// dropped, since reading for it needs the parser that is destroyed here.
void WebClient::CloseConnection(Destination& destination)
{
    destination.socket.Reset();
    destination.connecting = false;
    destination.parser.reset();
}

// Drops all requests without calling their handlers, unlike a cancel. The lock covers only
// commands_, which other threads may still be adding to.
void WebClient::Destroy()
{
    destinations_.clear();
    std::lock_guard hold(lock_);
    commands_.clear();
}
