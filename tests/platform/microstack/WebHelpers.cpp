/*
 * Gives the web tests a chain on its own thread, a server on it whose behaviour each test scripts,
 * and a plain blocking socket client to talk to that server. Server callbacks run on the chain
 * thread; a test that needs to touch the same things goes through OnChain, which runs its function
 * there and waits for it. The client's reads give up after ten quiet seconds, so a silent server
 * fails a test and does not hang it.
 */
#include "WebHelpers.h"

#include "platform/net/TcpSocket.h"

#include <condition_variable>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace web_test {

void ScriptedHandler::OnRequest(WebConnection& connection, const HttpMessage& request)
{
    if (onRequest)
        onRequest(connection, request);
}

void ScriptedHandler::OnBadRequest(WebConnection& connection, const HttpMessage& partial)
{
    if (onBadRequest)
        onBadRequest(connection, partial);
    // The base class still runs after the hook, so a test can watch a bad request without
    // replacing the usual reaction to it.
    WebConnectionHandler::OnBadRequest(connection, partial);
}

void ScriptedHandler::OnSendNext(WebConnection& connection)
{
    if (onSendNext)
        onSendNext(connection);
}

void AnswerRaw(WebConnection& connection, std::string_view body)
{
    connection.SendRaw(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body), true);
}

RunningChain::RunningChain() : timers(TimerMonitor::Create(chain)), runner_([this] { chain.Run(); })
{}

RunningChain::~RunningChain()
{
    StopChain();
}

void RunningChain::StopChain()
{
    chain.Stop();
    // The check lets a test stop the chain itself; the destructor then calls this again and finds
    // nothing to join.
    if (runner_.joinable())
        runner_.join();
}

// The chain must be running, and the caller must not be on its thread: the timer could then never
// fire and the wait would not end.
void RunningChain::OnChain(const std::function<void()>& body)
{
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    int key = 0;
    timers->AddMilliseconds(&key, 0, 0, [&](std::intptr_t) {
        body();
        // The lambda refers to locals of this function, which stay alive because the wait below
        // lasts until done is set under the lock.
        std::lock_guard hold(lock);
        done = true;
        ran.notify_all();
    });
    std::unique_lock hold(lock);
    ran.wait(hold, [&] { return done; });
}

TestServer::TestServer(int slots, WebServerLimits limits)
{
    WebServer::Create(
        chain, slots, 0, 2048,
        [this](WebConnection&) {
            ++connections;
            // All connections get the same handler object, so a test's hooks and their state are
            // shared between them.
            return handler;
        },
        [](std::uint32_t) { return true; }, &server, htonl(INADDR_LOOPBACK), limits);
}

RawClient::RawClient(std::uint16_t port, std::uint32_t from)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && from != 0) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = from;
        // Binding comes before connect, which would otherwise choose the source address. The port
        // is left at 0 for the kernel to pick.
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0) {
            Close();
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        Close();
}

RawClient::~RawClient()
{
    Close();
}

void RawClient::ShutdownWrite()
{
    shutdown(fd_, SHUT_WR);
}

void RawClient::Close()
{
    if (fd_ >= 0)
        close(fd_);
    // The -1 makes a second Close, such as the one from the destructor, do nothing; the old number
    // may by then belong to another descriptor.
    fd_ = -1;
}

bool RawClient::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a write to a closed connection into a false result instead of a signal.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string RawClient::Read(std::size_t count)
{
    std::string text;
    char buffer[65536];
    while (text.size() < count) {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            break;
        // Asks for no more than is still missing, so later bytes stay in the socket for the next
        // read. The text is shorter than count if the server closes or falls silent.
        const ssize_t received = recv(fd_, buffer, std::min(sizeof(buffer), count - text.size()), 0);
        if (received <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(received));
    }
    return text;
}

std::string RawClient::ReadToClose(bool* closed)
{
    std::string text;
    char buffer[65536];
    if (closed != nullptr)
        *closed = false;
    for (;;) {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            return text;
        const ssize_t received = recv(fd_, buffer, sizeof(buffer), 0);
        // An error such as a reset counts as closed too; only the timeout above leaves the flag
        // false.
        if (received <= 0) {
            if (closed != nullptr)
                *closed = true;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(received));
    }
}

bool RawClient::NothingWaiting()
{
    pollfd entry{fd_, POLLIN, 0};
    // Returns at once. A close by the server also makes the socket readable, so the result is true
    // only while the connection is open and silent.
    return poll(&entry, 1, 0) == 0;
}

} // namespace web_test
