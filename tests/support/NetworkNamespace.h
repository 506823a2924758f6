#pragma once
// Runs a test body in a child process inside a private network namespace, so that
// multicast and address changes never leave the machine. Inside, "lo" is up with
// multicast on and the route "239.0.0.0/8 dev lo src 127.0.0.1" (a sender that picks
// no interface then reaches the group from 127.0.0.1); optionally a veth pair
// "lmr0" 192.0.2.1/24 and "lmr1" 192.0.2.2/24 (the documentation range, which exists
// only inside the namespace). The body reports through its exit code; no gtest
// assertions in the child. Header-only, so that tests of any layer can use it.
// Suites that start real programs run whole instead, each case in a namespace of its
// own through the launcher (launcher/NamespaceLauncher.cpp), and guard themselves
// with REQUIRE_PRIVATE_NETWORK.
#include "ChildProcess.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

// The exit code when the namespace cannot be made (not root, no namespaces).
constexpr int ChildSkipped = 77;

inline int RunInNetworkNamespace(const std::function<int()>& body, bool withVethPair = false)
{
    if (geteuid() != 0)
        return ChildSkipped;
    return RunChild([&] {
        if (!EnterPrivateNetwork().empty())
            return ChildSkipped;
        const std::string peerAddress = std::string("addr add 192.0.2.2/24 dev ") + VethPeerName;
        if (withVethPair && (!AddVethPair("192.0.2.1/24") || !RunIpCommand(peerAddress)))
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

// In a suite run through the namespace launcher (lumaro_add_test NETWORK_NAMESPACE):
// skips the case with the launcher's reason when it could make no namespace, and
// aborts the process when it runs on any other network, before any socket is made.
#define REQUIRE_PRIVATE_NETWORK()                                                                                      \
    do {                                                                                                               \
        if (const char* reason = std::getenv(NoPrivateNetworkVariable); reason != nullptr)                             \
            GTEST_SKIP() << reason;                                                                                    \
        AbortUnlessPrivateNetwork();                                                                                   \
    } while (false)
