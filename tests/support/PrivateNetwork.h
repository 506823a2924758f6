#pragma once
// A private network namespace for tests that multicast, shared by the fork form
// (NetworkNamespace.h) and the whole-process launcher. Inside, "lo" is up with
// multicast on and the route "239.0.0.0/8 dev lo src 127.0.0.1" (a sender that picks
// no interface then reaches the group from 127.0.0.1, never from 0.0.0.0). The veth
// pair "lmr0"/"lmr1" (both ends up, multicast on) gives a second interface with
// addresses from 192.0.2.0/24, the documentation range, which exists only inside.
// Header-only and free of gtest, so that the launcher program can use it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// The launcher sets this variable, holding the reason, when it could not make the
// namespace; every case of a suite run through it then skips with that reason.
inline constexpr char NoPrivateNetworkVariable[] = "LUMARO_NO_PRIVATE_NETWORK";

inline constexpr char VethName[] = "lmr0";
inline constexpr char VethPeerName[] = "lmr1";

// Runs an "ip" command quietly; true when it succeeded.
inline bool RunIpCommand(const std::string& arguments)
{
    return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Moves the calling process into a fresh namespace set up as above. Empty on
// success, else why it could not be made.
inline std::string EnterPrivateNetwork()
{
    if (geteuid() != 0)
        return "not running as root: no private network namespace can be made";
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("no private network namespace can be made: unshare: ") + std::strerror(errno);
    if (!RunIpCommand("link set lo up multicast on") || !RunIpCommand("route add 239.0.0.0/8 dev lo src 127.0.0.1"))
        return "the private network namespace could not be set up (ip link/route failed)";
    return {};
}

// The veth pair, both ends up with multicast on; `address` (as "192.0.2.1/24") goes on
// lmr0 when given. True when every step worked.
inline bool AddVethPair(const std::string& address)
{
    return RunIpCommand(std::string("link add ") + VethName + " type veth peer name " + VethPeerName)
        && (address.empty() || RunIpCommand("addr add " + address + " dev " + VethName))
        && RunIpCommand(std::string("link set ") + VethName + " up multicast on")
        && RunIpCommand(std::string("link set ") + VethPeerName + " up multicast on");
}

// True when the process runs in a namespace of its own that holds only "lo" and the
// veth pair above, so that nothing it multicasts can reach a real network.
inline bool IsPrivateNetwork()
{
    struct stat own {};
    struct stat first {};
    if (stat("/proc/self/ns/net", &own) == 0 && stat("/proc/1/ns/net", &first) == 0 && own.st_ino == first.st_ino)
        return false;
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr)
        return false;
    bool onlyOurs = true;
    for (const struct if_nameindex* name = names; name->if_index != 0; ++name) {
        const std::string text = name->if_name;
        onlyOurs = onlyOurs && (text == "lo" || text == VethName || text == VethPeerName);
    }
    if_freenameindex(names);
    return onlyOurs;
}

// The guard every test that multicasts passes before its first socket: a process on
// any other network ends at once.
inline void AbortUnlessPrivateNetwork()
{
    if (!IsPrivateNetwork()) {
        std::fputs("refusing to run: not inside a private network namespace\n", stderr);
        std::abort();
    }
}
