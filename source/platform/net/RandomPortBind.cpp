/*
 * Finds a free port by trying to bind: random draws first, then a sweep that reaches ports the
 * draws missed. The binder is a parameter, so the search can run without real sockets.
 */
#include "platform/net/RandomPortBind.h"

#include "platform/net/SocketError.h"

#include <cerrno>
#include <mutex>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::uint16_t DrawPort()
{
    // The generator is shared by all threads and is not thread-safe itself, hence the lock.
    static std::mutex lock;
    static std::minstd_rand generator(std::random_device{}());
    std::lock_guard hold(lock);
    // The remainder is at most 14999, so the highest port is 64999 and fits 16 bits.
    return static_cast<std::uint16_t>(RandomPortBase + generator() % RandomPortCount);
}

} // namespace

int BindSocketToPort(int socket, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = address;
    name.sin_port = htons(port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&name), sizeof(name)) == 0 ? 0 : errno;
}

HRESULT BindRandomPort(int socket, std::uint32_t address, std::uint16_t* port, const PortBinder& binder)
{
    // Holds the latest bind error, which is what the caller gets when the sweep fails too.
    int error = 0;
    auto tryPort = [&](std::uint16_t candidate) {
        error = binder(socket, address, candidate);
        if (error == 0 && port != nullptr)
            *port = candidate;
        return error == 0;
    };
    for (int draw = 0; draw < RandomPortDraws; ++draw) {
        if (tryPort(DrawPort()))
            return S_OK;
    }
    for (std::uint16_t offset = 0; offset < RandomPortCount; ++offset) {
        if (tryPort(static_cast<std::uint16_t>(RandomPortBase + offset)))
            return S_OK;
    }
    return SocketErrorResult(error);
}
