#pragma once
// Runs a test body in a child process inside a private network namespace, so that
// multicast and address changes never leave the machine. Inside, "lo" is up with
// multicast on and the route "239.0.0.0/8 dev lo src 127.0.0.1" (a sender that picks
// no interface then reaches the group from 127.0.0.1); optionally a veth pair
// "lmr0" 192.0.2.1/24 and "lmr1" 192.0.2.2/24 (the documentation range, which exists
// only inside the namespace). The body reports through its exit code; no gtest
// assertions in the child. Header-only, so that tests of any layer can use it.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <sched.h>
#include <unistd.h>

// The exit code when the namespace cannot be made (not root, no namespaces).
constexpr int ChildSkipped = 77;

// Runs an "ip" command quietly; true when it succeeded.
inline bool RunIpCommand(const std::string& arguments)
{
    return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

inline int RunInNetworkNamespace(const std::function<int()>& body, bool withVethPair = false)
{
    if (geteuid() != 0)
        return ChildSkipped;
    return RunChild([&] {
        if (unshare(CLONE_NEWNET) != 0)
            return ChildSkipped;
        if (!RunIpCommand("link set lo up multicast on") || !RunIpCommand("route add 239.0.0.0/8 dev lo src 127.0.0.1"))
            return ChildSkipped;
        if (withVethPair
            && (!RunIpCommand("link add lmr0 type veth peer name lmr1")
                || !RunIpCommand("addr add 192.0.2.1/24 dev lmr0") || !RunIpCommand("addr add 192.0.2.2/24 dev lmr1")
                || !RunIpCommand("link set lmr0 up") || !RunIpCommand("link set lmr1 up")))
            return ChildSkipped;
        return body();
    });
}

// In the parent: the namespace runs as a child; a skipped namespace skips the test.
#define EXPECT_IN_NAMESPACE(code)                                                                                      \
    do {                                                                                                               \
        const int result = (code);                                                                                     \
        if (result == ChildSkipped)                                                                                    \
            GTEST_SKIP() << "no private network namespace can be made";                                                \
        EXPECT_EQ(result, ChildOk);                                                                                    \
    } while (false)
