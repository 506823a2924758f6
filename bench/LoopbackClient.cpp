#include "LoopbackClient.h"

#include "platform/microstack/HttpParser.h"

#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

// Far more than any answer head of the servers measured.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

} // namespace

// The end of the answer is the peer's close, so the request should ask for Connection: close, or
// the read waits as long as the server keeps the connection. The time includes connecting. If no
// connection is made, the answer comes back with nothing received. The source is an address in
// host byte order; 0 leaves the choice to the system.
LoopbackAnswer Exchange(std::uint16_t port, const std::string& request, bool keep, std::uint32_t source)
{
    LoopbackAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || (source != 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return answer;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process. send may take only part of the data, hence the loop.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        // The size counts every byte received, head included, even when the bytes are not kept, so
        // a large file can be measured without holding it in memory.
        answer.size += static_cast<std::uint64_t>(n);
        if (keep)
            answer.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

double StreamMegabytesPerSecond(std::uint16_t port, const std::string& path, int clients, std::uint32_t firstSource)
{
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::vector<std::uint64_t> sizes(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            // A zero stays zero for every client. Otherwise client i sends from firstSource + i.
            const std::uint32_t source = firstSource == 0 ? 0 : firstSource + static_cast<std::uint32_t>(i);
            // Each thread writes only its own element, and the sum is made after the joins, so no
            // lock is needed.
            sizes[static_cast<std::size_t>(i)] = Exchange(port, request, false, source).size;
        });
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes)
        total += size;
    return static_cast<double>(total) / 1e6 / seconds;
}

LoopbackConnection::LoopbackConnection(std::uint16_t port, std::uint32_t source) : port_(port), source_(source)
{}

LoopbackConnection::~LoopbackConnection()
{
    Close();
}

// May be called on a closed connection. Clearing the reused mark makes the next exchange count as
// the first on its connection.
void LoopbackConnection::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    reused_ = false;
}

bool LoopbackConnection::Connect()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    // TCP_NODELAY sends small pieces at once instead of holding them back for an acknowledgement,
    // which would show up in the latency.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0
        || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

bool LoopbackConnection::Exchange(const std::string& request, LoopbackAnswer& answer)
{
    // Must be read before the first attempt, because a failure there closes the connection and
    // clears the mark.
    const bool reused = fd_ >= 0 && reused_;
    if (ExchangeOnce(request, answer))
        return true;
    // A server may close an idle connection just as the next request goes out, which is no error
    // of the server. Once a byte has arrived, or on a fresh connection, the failure is real and is
    // reported.
    if (!reused || answer.size != 0)
        return false;
    ++retries_;
    // Tried once more only. ExchangeOnce resets the answer and the clock, so the time covers the
    // second attempt alone.
    return ExchangeOnce(request, answer);
}

bool LoopbackConnection::ExchangeOnce(const std::string& request, LoopbackAnswer& answer)
{
    answer = {};
    const auto start = std::chrono::steady_clock::now();
    if (fd_ < 0 && !Connect())
        return false;
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            Close();
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    // The kit's own parser frames the answer (Content-Length or chunked).
    HttpParser parser(HttpParser::Kind::Response, kMaxHeadBytes, 0);
    std::size_t parsed = 0;
    HttpParser::Result result = HttpParser::Result::NeedMore;
    char buffer[1 << 16];
    while (result != HttpParser::Result::MessageComplete) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // A close before the message is complete is a failure. The bytes received so far stay in
        // the answer, and their size keeps Exchange from sending again.
        if (n <= 0) {
            Close();
            return false;
        }
        answer.bytes.append(buffer, static_cast<std::size_t>(n));
        answer.size = answer.bytes.size();
        // The parser pauses after the head, though the body may already be in the buffer. Feeding
        // it again before the next recv avoids waiting for bytes that have already come.
        do {
            std::size_t consumed = 0;
            result = parser.Feed(answer.bytes.data() + parsed, answer.bytes.size() - parsed, &consumed);
            parsed += consumed;
        } while (result == HttpParser::Result::HeadComplete);
        if (result != HttpParser::Result::NeedMore && result != HttpParser::Result::MessageComplete) {
            Close();
            return false;
        }
    }
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Nothing is pipelined, so bytes past the answer are a framing fault.
    const bool framed = parsed == answer.bytes.size();
    // When the server does not keep the connection alive, the answer is still good: the socket is
    // closed here and the next exchange connects anew.
    if (!framed || !parser.KeepAlive())
        Close();
    else
        reused_ = true;
    return framed;
}
}
