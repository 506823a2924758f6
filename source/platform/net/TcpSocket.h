#pragma once
// Non-blocking TCP sockets over IPv4. Addresses are in network byte order, ports in
// host byte order. Every call answers S_OK or the socket error as an HRESULT.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

#include <cstdint>

// A listening socket with SO_REUSEADDR on address:port (port 0 picks a free one).
HRESULT ListenTcp(std::uint32_t address, std::uint16_t port, int backlog, UniqueFd& listener);
// The same on a random port from 50000 up (RandomPortBind.h); *port gets it.
HRESULT ListenTcpOnRandomPort(std::uint32_t address, int backlog, UniqueFd& listener, std::uint16_t* port);

// One pending connection made non-blocking, or an empty handle when none waits;
// *peerAddress gets the peer's address.
UniqueFd AcceptTcp(int listener, std::uint32_t* peerAddress);

// Starts a non-blocking connect: S_OK when already connected, E_PENDING while it
// runs (the socket becomes writable when it ends; ConnectResult tells how).
HRESULT ConnectTcp(std::uint32_t address, std::uint16_t port, UniqueFd& socket);
HRESULT ConnectResult(int socket);

bool SetNonBlocking(int socket);
// Sends each write at once instead of holding a small one back until the peer has
// acknowledged the last (TCP_NODELAY).
bool SetNoDelay(int socket);

// The socket's own and its peer's address and port; false when the socket has none.
bool LocalAddressOf(int socket, std::uint32_t* address, std::uint16_t* port);
bool PeerAddressOf(int socket, std::uint32_t* address, std::uint16_t* port);
