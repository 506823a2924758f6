/*
 * Creates IPv4 TCP sockets that are non-blocking and close-on-exec from the start, and reads or
 * sets a few of their properties. The listen functions build the socket in a local handle and move
 * it out as the last step, so a failure leaves the caller's handle untouched. ConnectTcp hands its
 * socket over even while the connect is still running; the caller waits until it is writable and
 * then asks ConnectResult.
 */
#include "platform/net/TcpSocket.h"

#include "platform/net/RandomPortBind.h"
#include "platform/net/SocketError.h"

#include <cerrno>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    result.sin_port = htons(port);
    return result;
}

bool NameOf(int socket, bool peer, std::uint32_t* address, std::uint16_t* port)
{
    sockaddr_in name{};
    socklen_t length = sizeof(name);
    const int result = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&name), &length)
                            : getsockname(socket, reinterpret_cast<sockaddr*>(&name), &length);
    // A name of another family cannot be read as sockaddr_in, so it counts as no address and the
    // outputs stay unwritten.
    if (result != 0 || name.sin_family != AF_INET)
        return false;
    if (address != nullptr)
        *address = name.sin_addr.s_addr;
    if (port != nullptr)
        *port = ntohs(name.sin_port);
    return true;
}

} // namespace

HRESULT ListenTcp(std::uint32_t address, std::uint16_t port, int backlog, UniqueFd& listener)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return LastSocketError();
    const int on = 1;
    setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in name = MakeAddress(address, port);
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0
        || listen(socket.Get(), backlog) != 0)
        return LastSocketError();
    listener = std::move(socket);
    return S_OK;
}

HRESULT ListenTcpOnRandomPort(std::uint32_t address, int backlog, UniqueFd& listener, std::uint16_t* port)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return LastSocketError();
    const HRESULT hr = BindRandomPort(socket.Get(), address, port);
    if (FAILED(hr))
        return hr;
    // BindRandomPort has already written *port here, so its value counts only when S_OK is
    // returned.
    if (listen(socket.Get(), backlog) != 0)
        return LastSocketError();
    listener = std::move(socket);
    return S_OK;
}

UniqueFd AcceptTcp(int listener, std::uint32_t* peerAddress)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    UniqueFd socket(accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (socket && peerAddress != nullptr)
        *peerAddress = peer.sin_addr.s_addr;
    return socket;
}

HRESULT ConnectTcp(std::uint32_t address, std::uint16_t port, UniqueFd& socket)
{
    UniqueFd made(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!made)
        return LastSocketError();
    const sockaddr_in name = MakeAddress(address, port);
    const int result = connect(made.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name));
    // Saved before the move, which may release a socket the caller's handle held and so change
    // errno.
    const int error = errno;
    socket = std::move(made);
    if (result == 0)
        return S_OK;
    // EINPROGRESS is the normal answer of a non-blocking connect, not a failure.
    return error == EINPROGRESS ? E_PENDING : SocketErrorResult(error);
}

HRESULT ConnectResult(int socket)
{
    // Reading SO_ERROR also clears it, so a failed connect is reported once. While the connect
    // still runs it reads 0, so ask only after the socket has become writable.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return LastSocketError();
    return error == 0 ? S_OK : SocketErrorResult(error);
}

bool SetNonBlocking(int socket)
{
    // F_SETFL replaces the flags, so the present ones are read first and kept.
    const int flags = fcntl(socket, F_GETFL);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetNoDelay(int socket)
{
    const int on = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool LocalAddressOf(int socket, std::uint32_t* address, std::uint16_t* port)
{
    return NameOf(socket, false, address, port);
}

bool PeerAddressOf(int socket, std::uint32_t* address, std::uint16_t* port)
{
    return NameOf(socket, true, address, port);
}
