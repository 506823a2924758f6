/*
 * Subscribes a netlink socket to address and link changes, then empties it on demand, telling only
 * whether anything arrived and parsing no message.
 */
#include "platform/net/AddressChangeListener.h"

#include "platform/net/SocketError.h"

#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

HRESULT AddressChangeListener::Open()
{
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket)
        return LastSocketError();
    sockaddr_nl name{};
    name.nl_family = AF_NETLINK;
    name.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0)
        return LastSocketError();
    // Stored only once bound, so a failed Open leaves socket_ unchanged.
    socket_ = std::move(socket);
    return S_OK;
}

bool AddressChangeListener::Drain()
{
    char buffer[4096];
    bool any = false;
    // SOCK_NONBLOCK makes recv fail on an empty queue, which ends the loop.
    while (socket_ && recv(socket_.Get(), buffer, sizeof(buffer), 0) > 0)
        any = true;
    return any;
}
