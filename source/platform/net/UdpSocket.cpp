/*
 * Opens non-blocking UDP sockets, sets their multicast options, and sends and receives single
 * datagrams with IPv4 addresses. OpenUdp is OpenUnboundUdp plus a bind; the other functions take a
 * plain descriptor and keep no state.
 */
#include "platform/net/UdpSocket.h"

#include "platform/net/SocketError.h"

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

HRESULT OpenUnboundUdp(UniqueFd& socket)
{
    UniqueFd made(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!made)
        return LastSocketError();
    const int on = 1;
    if (setsockopt(made.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        return LastSocketError();
    socket = std::move(made);
    return S_OK;
}

HRESULT OpenUdp(std::uint32_t address, std::uint16_t port, UniqueFd& socket)
{
    // Bound in a local handle first, so the caller's socket changes only when every step has
    // worked.
    UniqueFd made;
    HRESULT hr = OpenUnboundUdp(made);
    if (FAILED(hr))
        return hr;
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = address;
    name.sin_port = htons(port);
    if (bind(made.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0)
        return LastSocketError();
    socket = std::move(made);
    return S_OK;
}

HRESULT JoinMulticastGroup(int socket, std::uint32_t group, std::uint32_t interfaceAddress)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = interfaceAddress;
    return setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) == 0 ? S_OK : LastSocketError();
}

HRESULT SetMulticastInterface(int socket, std::uint32_t interfaceAddress)
{
    in_addr address{};
    address.s_addr = interfaceAddress;
    return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof(address)) == 0 ? S_OK : LastSocketError();
}

HRESULT SetMulticastTtl(int socket, int ttl)
{
    // The option is passed as one byte. The cast keeps the low 8 bits, so ttl must be 0 to 255: 4
    // stays 4, but 256 would become 0.
    const unsigned char value = static_cast<unsigned char>(ttl);
    return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof(value)) == 0 ? S_OK : LastSocketError();
}

long SendDatagram(int socket, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    // The length goes out as one datagram, and MSG_NOSIGNAL keeps a send error from raising
    // SIGPIPE.
    return sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
}

long ReceiveDatagram(int socket, void* buffer, std::size_t capacity, std::uint32_t* address, std::uint16_t* port)
{
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const long received = recvfrom(socket, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    // An empty datagram gives 0, which is a success with a valid sender; only -1 leaves the
    // outputs unwritten.
    if (received >= 0) {
        if (address != nullptr)
            *address = sender.sin_addr.s_addr;
        if (port != nullptr)
            *port = ntohs(sender.sin_port);
    }
    return received;
}
