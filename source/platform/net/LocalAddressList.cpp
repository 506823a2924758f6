/*
 * Builds the host's IPv4 address list from the system's interface list. Loopback is skipped in the
 * loop and added once at the end, so the result is never empty, even when getifaddrs fails.
 */
#include "platform/net/LocalAddressList.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool IsLoopbackOnlyForced()
{
    const char* value = std::getenv("LUMARO_LOOPBACK_ONLY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void GetLocalAddressList(std::vector<std::uint32_t>& addresses, bool loopbackOnly)
{
    addresses.clear();
    ifaddrs* list = nullptr;
    if (!loopbackOnly && !IsLoopbackOnlyForced() && getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // An interface can be listed without an address, so the pointer is tested before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
                continue;
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        }
        freeifaddrs(list);
    }
    addresses.push_back(htonl(INADDR_LOOPBACK));
}
