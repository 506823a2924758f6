#pragma once
// What the SSDP suites share with the media server's: the address 127.0.0.1 in network
// order and a device UDN for message tests.
#include <netinet/in.h>

#include <cstdint>

namespace ssdp_test {

inline const std::uint32_t Loopback = htonl(INADDR_LOOPBACK);
inline constexpr char TestUdn[] = "0a1b2c3d-4e5f-00112233445566778899";

}
