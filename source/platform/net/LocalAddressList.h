#pragma once
// The host's IPv4 addresses for announcing and answering: the addresses of every
// interface that is up and not loopback, in the order the system gives them, then
// 127.0.0.1; loopback only gives 127.0.0.1 alone. With LUMARO_LOOPBACK_ONLY=1 in
// the environment the answer is 127.0.0.1 alone whatever is asked, so that test and
// demo runs never announce on another address. Addresses are in network byte order.
#include <cstdint>
#include <vector>

void GetLocalAddressList(std::vector<std::uint32_t>& addresses, bool loopbackOnly);

// True when LUMARO_LOOPBACK_ONLY is "1".
bool IsLoopbackOnlyForced();
