#pragma once
// UDP sockets for SSDP: SO_REUSEADDR, bound to an address and port, multicast group
// membership on an interface address, the multicast interface and TTL. Multicast
// loop stays on so that listeners on this host hear what it sends. Addresses are in
// network byte order, ports in host byte order.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

#include <cstddef>
#include <cstdint>

// A non-blocking UDP socket with SO_REUSEADDR bound to address:port.
HRESULT OpenUdp(std::uint32_t address, std::uint16_t port, UniqueFd& socket);
// A non-blocking UDP socket with SO_REUSEADDR, not bound yet.
HRESULT OpenUnboundUdp(UniqueFd& socket);

HRESULT JoinMulticastGroup(int socket, std::uint32_t group, std::uint32_t interfaceAddress);
HRESULT SetMulticastInterface(int socket, std::uint32_t interfaceAddress);
HRESULT SetMulticastTtl(int socket, int ttl);

// The bytes sent, or -1 (errno set).
long SendDatagram(int socket, const void* data, std::size_t length, std::uint32_t address, std::uint16_t port);
// The bytes received (at most capacity; the rest of a longer datagram is lost), or
// -1 (errno set, EAGAIN when nothing waits); the sender's address and port.
long ReceiveDatagram(int socket, void* buffer, std::size_t capacity, std::uint32_t* address, std::uint16_t* port);
