/*
 * Plays queued replies over raw sockets from one background thread while the test's thread queues
 * them and looks at what arrived. Run polls the listener and hands each connection to Serve, which
 * reads one request, records it, picks a reply and writes it out before the next connection is
 * accepted. Both threads share the replies, the requests, the stamp function and the two flags
 * under lock_; changed_ wakes waiters when a request is recorded or the server stops. Waits for
 * input and pauses are cut into short slices so that stopping_ is noticed soon.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace test_support {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr int kPollMs = 20;

std::size_t ContentLength(const std::vector<std::string>& headerLines)
{
    for (const std::string& line : headerLines) {
        std::string name = line.substr(0, line.find(':'));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // A line without a colon gives a name as long as the line, so this test also keeps the
        // pointer below inside the string. strtoull skips the blank after the colon:
        // "Content-Length: 12" gives 12, and text that is no number gives 0.
        if (name == "content-length" && line.size() > name.size() + 1)
            return std::strtoull(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return 0;
}

} // namespace

HttpReply HttpReply::Ok(std::string body, const std::string& contentType)
{
    HttpReply reply;
    // The size has to be taken before the body is moved away on the next line.
    reply.headers = {"Content-Type: " + contentType, "Content-Length: " + std::to_string(body.size())};
    reply.chunks = {std::move(body)};
    return reply;
}

HttpReply HttpReply::Ranged(std::string body, const std::string& contentType)
{
    HttpReply reply;
    reply.repeat = true;
    reply.headers = {"Content-Type: " + contentType};
    // Shared, so the copy that TakeReply makes for each request does not duplicate the resource.
    // The length header is left to AnswerRange, which knows how much is sent.
    reply.rangedBody = std::make_shared<const std::string>(std::move(body));
    return reply;
}

namespace {

// The reply's status, headers and chunks for the request's range of the resource.
void AnswerRange(const RecordedRequest& request, HttpReply& reply)
{
    // The reply is Serve's own copy, so the headers appended here do not pile up in the queued
    // one.
    const std::string& body = *reply.rangedBody;
    constexpr std::string_view kRange = "range: bytes=";
    for (const std::string& line : request.headerLines) {
        // Only the request's side is lowered, so kRange itself must stay in lower case. The size
        // test comes first because std::equal reads as many characters as kRange has.
        if (line.size() < kRange.size() || !std::equal(kRange.begin(), kRange.end(), line.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            continue;
        const std::size_t first = std::strtoull(line.c_str() + kRange.size(), nullptr, 10);
        // This also catches an empty resource, where size() - 1 below would wrap around.
        if (first >= body.size()) {
            reply.status = "416 Range Not Satisfiable";
            reply.headers.push_back("Content-Length: 0");
            return;
        }
        reply.status = "206 Partial Content";
        // For a body of 10 bytes and "Range: bytes=4-" this gives "bytes 4-9/10", a length of 6
        // and the bytes from index 4 on.
        reply.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1)
                                + "/" + std::to_string(body.size()));
        reply.headers.push_back("Content-Length: " + std::to_string(body.size() - first));
        reply.chunks = {body.substr(first)};
        return;
    }
    reply.headers.push_back("Content-Length: " + std::to_string(body.size()));
    reply.chunks = {body};
}

} // namespace

HttpReply HttpReply::Redirect(const std::string& location)
{
    HttpReply reply;
    reply.status = "302 Found";
    reply.headers = {"Location: " + location, "Content-Length: 0"};
    return reply;
}

std::string RecordedRequest::Target() const
{
    // In "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from
    // index 4. With one space or none the result is empty.
    const std::size_t first = requestLine.find(' ');
    const std::size_t last = requestLine.rfind(' ');
    return first == std::string::npos || last <= first ? std::string()
                                                       : requestLine.substr(first + 1, last - first - 1);
}

TestHttpServer::TestHttpServer()
{
    // The environment belongs to the whole process, so these variables stay unset after the server
    // is gone.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(name);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port left at 0 asks the kernel for a free one, and getsockname reads it back into the
    // same address. On failure port_ stays 0 and no thread starts, which the destructor allows
    // for.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        // The guard must end before the join, since Run needs lock_ to see the flag.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::string TestHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Add(HttpReply reply)
{
    std::lock_guard guard(lock_);
    // TakeReply searches from the front, so a repeating reply with an empty prefix hides whatever
    // is added after it.
    replies_.push_back(std::move(reply));
}

void TestHttpServer::SetStamp(std::function<long long()> stamp)
{
    std::lock_guard guard(lock_);
    stamp_ = std::move(stamp);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

bool TestHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock guard(lock_);
    // requests_ only grows, so count is a total since the server started, not a number of new
    // requests.
    return changed_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

bool TestHttpServer::IsStalling() const
{
    std::lock_guard guard(lock_);
    return stalling_;
}

void TestHttpServer::Run()
{
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return;
        }
        pollfd waiting{listener_, POLLIN, 0};
        // A timeout and an error both lead back to the check of stopping_.
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Serve(connection);
        ::close(connection);
    }
}

void TestHttpServer::Serve(int connection)
{
    RecordedRequest request;
    if (!ReadRequest(connection, request))
        return;
    HttpReply reply;
    {
        std::lock_guard guard(lock_);
        // The stamp function runs with lock_ held, so it must not call methods of this server that
        // lock it too.
        if (stamp_)
            request.stamp = stamp_();
        // Recorded before a reply is chosen, so a test can see the request while its reply still
        // stalls.
        requests_.push_back(request);
    }
    changed_.notify_all();
    reply = TakeReply(request.Target());
    if (reply.rangedBody)
        AnswerRange(request, reply);
    if (!Pause(reply.stallBeforeStatus))
        return;
    std::string head = "HTTP/1.0 " + reply.status + "\r\n";
    for (const std::string& line : reply.headers)
        head += line + "\r\n";
    if (!Send(connection, head + "\r\n"))
        return;
    for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
        // With three chunks, the delay and then the callback come before chunks 1 and 2. The
        // callback runs without lock_, so it may use the server's public methods, but the
        // destructor cannot finish until it returns.
        if (i > 0 && !Pause(reply.chunkDelay, connection))
            return;
        if (i > 0 && reply.beforeChunk)
            reply.beforeChunk(i);
        if (!Send(connection, reply.chunks[i]))
            return;
    }
    Pause(reply.stallAfterChunks, connection);
}

bool TestHttpServer::ReadRequest(int connection, RecordedRequest& request)
{
    std::string received;
    std::size_t headerEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[4096];
    for (;;) {
        if (headerEnd == std::string::npos) {
            // The search covers all bytes received so far, so a blank line split between two
            // receives is still found.
            headerEnd = received.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t start = 0;
                for (;;) {
                    const std::size_t end = received.find("\r\n", start);
                    // The last header line ends at headerEnd and the blank line at headerEnd + 2.
                    // For "GET / HTTP/1.1", "A: b" and the blank line, the ends are 14, 20 and 22,
                    // so the loop stops at 22 with both lines taken.
                    if (end == std::string::npos || end >= headerEnd + 2)
                        break;
                    (start == 0 ? request.requestLine : request.headerLines.emplace_back()) =
                        received.substr(start, end - start);
                    start = end + 2;
                }
                // The 4 skips the two line ends that close the headers. The cap bounds the memory
                // used and keeps the sum from overflowing.
                wanted = headerEnd + 4 + std::min(ContentLength(request.headerLines), kMaxBodyBytes);
            } else if (received.size() > kMaxHeaderBytes) {
                return false;
            }
        }
        if (headerEnd != std::string::npos && received.size() >= wanted) {
            request.body = received.substr(headerEnd + 4, wanted - headerEnd - 4);
            return true;
        }
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return false;
        }
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const ssize_t count = ::recv(connection, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

bool TestHttpServer::Send(int connection, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE, which would end the test program.
        const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool TestHttpServer::Pause(std::chrono::milliseconds time, int connection)
{
    if (time.count() <= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + time;
    std::unique_lock guard(lock_);
    stalling_ = true;
    bool goOn = true;
    while (goOn && std::chrono::steady_clock::now() < end) {
        // The wait releases lock_, so the test can go on using the server. The end is checked
        // between slices only: a pause of 30 ms takes two slices, about 40 ms.
        if (changed_.wait_for(guard, std::chrono::milliseconds(kPollMs), [this] { return stopping_; })) {
            goOn = false;
        } else if (connection >= 0) {
            pollfd waiting{connection, POLLIN, 0};
            char byte = 0;
            // Readable with nothing to receive means that the client closed. MSG_PEEK leaves real
            // bytes in place, and they do not end the pause.
            goOn = !(::poll(&waiting, 1, 0) > 0 && ::recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0);
        }
    }
    stalling_ = false;
    return goOn;
}

HttpReply TestHttpServer::TakeReply(const std::string& target)
{
    std::lock_guard guard(lock_);
    for (auto reply = replies_.begin(); reply != replies_.end(); ++reply) {
        if (target.compare(0, reply->pathPrefix.size(), reply->pathPrefix) != 0)
            continue;
        // Copied first, because erasing destroys the queued reply and invalidates the iterator.
        HttpReply chosen = *reply;
        if (!chosen.repeat)
            replies_.erase(reply);
        return chosen;
    }
    HttpReply missing;
    missing.status = "404 Not Found";
    missing.headers = {"Content-Length: 0"};
    return missing;
}

} // namespace test_support
