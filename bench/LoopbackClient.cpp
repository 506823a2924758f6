#include "LoopbackClient.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

LoopbackAnswer Exchange(std::uint16_t port, const std::string& request, bool keep)
{
    LoopbackAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return answer;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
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
        answer.size += static_cast<std::uint64_t>(n);
        if (keep)
            answer.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

double StreamMegabytesPerSecond(std::uint16_t port, const std::string& path, int clients)
{
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::vector<std::uint64_t> sizes(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(
            [&, i] { sizes[static_cast<std::size_t>(i)] = Exchange(port, request, false).size; });
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes)
        total += size;
    return static_cast<double>(total) / 1e6 / seconds;
}

namespace {

// The value of the header in the head (up to its empty line), matched without case; empty when none.
std::string HeaderValue(std::string_view head, std::string_view name)
{
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();
         at = head.find("\r\n", at + 2)) {
        const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
        if (line.size() > name.size() && line[name.size()] == ':'
            && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string_view::npos ? std::string() : std::string(line.substr(value));
        }
    }
    return {};
}

} // namespace

std::size_t AnswerLength(const std::string& bytes)
{
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    const std::string_view head(bytes.data(), headEnd + 2);
    const std::size_t bodyStart = headEnd + 4;
    if (strcasestr(HeaderValue(head, "Transfer-Encoding").c_str(), "chunked") == nullptr) {
        const std::size_t length = std::strtoull(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
        return bytes.size() >= bodyStart + length ? bodyStart + length : 0;
    }
    for (std::size_t at = bodyStart;;) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return 0;
        const std::size_t size = std::strtoull(bytes.c_str() + at, nullptr, 16);
        if (size == 0) {
            // No trailers: the last chunk's line and the empty line.
            return bytes.size() >= lineEnd + 4 ? lineEnd + 4 : 0;
        }
        at = lineEnd + 2 + size + 2;
        if (at > bytes.size())
            return 0;
    }
}

LoopbackConnection::LoopbackConnection(std::uint16_t port, std::uint32_t source) : port_(port), source_(source)
{}

LoopbackConnection::~LoopbackConnection()
{
    Close();
}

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
    const bool reused = fd_ >= 0 && reused_;
    if (ExchangeOnce(request, answer))
        return true;
    if (!reused || answer.size != 0)
        return false;
    ++retries_;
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
    char buffer[1 << 16];
    std::size_t length = 0;
    while ((length = AnswerLength(answer.bytes)) == 0) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            Close();
            return false;
        }
        answer.bytes.append(buffer, static_cast<std::size_t>(n));
        answer.size = answer.bytes.size();
    }
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Nothing is pipelined, so bytes past the answer are a framing fault.
    const bool framed = length == answer.bytes.size();
    if (!framed || strcasestr(answer.bytes.substr(0, answer.bytes.find("\r\n\r\n")).c_str(), "Connection: close"))
        Close();
    else
        reused_ = true;
    return framed;
}
}
