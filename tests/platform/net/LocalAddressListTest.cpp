/*
 * Checks the list of local IPv4 addresses, multicast over loopback and the listener for address
 * changes against real interfaces. The test bodies go through RunInNetworkNamespace, with the veth
 * ends lmr0 and lmr1 where a case needs them, and answer ChildOk or ChildFailed instead of using
 * gtest assertions inside. Address lists are compared as whole vectors, so their order counts as
 * much as their content.
 */
#include "platform/net/LocalAddressList.h"
#include "platform/net/AddressChangeListener.h"
#include "platform/net/UdpSocket.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>

namespace {

std::uint32_t Address(const char* text)
{
    return inet_addr(text);
}

std::vector<std::uint32_t> List(bool loopbackOnly)
{
    // This entry is in no expected list, so a call that appended instead of replacing the old
    // content would fail every case.
    std::vector<std::uint32_t> addresses{Address("1.2.3.4")};
    GetLocalAddressList(addresses, loopbackOnly);
    return addresses;
}

TEST(LocalAddressListTest, ListsInterfaceAddressesThenLoopback)
{
    struct Case {
        const char* what;
        bool veth;
        bool loopbackOnly;
        const char* forced;
        int extraAddresses;
    };
    const Case cases[] = {
        {"only lo", false, false, nullptr, 0},
        {"veth pair", true, false, nullptr, 0},
        {"twenty addresses on one side", true, false, nullptr, 19},
        {"loopback only asked", true, true, nullptr, 0},
        {"LUMARO_LOOPBACK_ONLY=1", true, false, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_IN_NAMESPACE(RunInNetworkNamespace(
            [&] {
                std::vector<std::uint32_t> expected;
                // The argument and the environment variable each suffice to hide the veth
                // addresses, even though the pair exists in both cases.
                const bool onlyLoopback = c.loopbackOnly || c.forced != nullptr;
                if (c.veth && !onlyLoopback) {
                    // Interface order: the lower index first.
                    const bool firstIsLmr0 = if_nametoindex("lmr0") < if_nametoindex("lmr1");
                    std::vector<std::uint32_t> lmr0{Address("192.0.2.1")};
                    std::vector<std::uint32_t> lmr1{Address("192.0.2.2")};
                    for (int i = 0; i < c.extraAddresses; ++i) {
                        const std::string text = "192.0.2." + std::to_string(10 + i);
                        if (!RunIpCommand("addr add " + text + "/24 dev lmr0"))
                            return ChildFailed;
                        lmr0.push_back(Address(text.c_str()));
                    }
                    const auto& first = firstIsLmr0 ? lmr0 : lmr1;
                    const auto& second = firstIsLmr0 ? lmr1 : lmr0;
                    expected.insert(expected.end(), first.begin(), first.end());
                    expected.insert(expected.end(), second.begin(), second.end());
                }
                // Loopback is expected last, whatever the index of its interface.
                expected.push_back(Address("127.0.0.1"));
                if (c.forced != nullptr)
                    setenv("LUMARO_LOOPBACK_ONLY", c.forced, 1);
                return List(c.loopbackOnly) == expected ? ChildOk : ChildFailed;
            },
            c.veth));
    }
}

TEST(LocalAddressListTest, MulticastReachesAMemberOnLoopback)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace([] {
        const std::uint32_t group = Address("239.255.255.250");
        const std::uint32_t loopback = Address("127.0.0.1");
        UniqueFd member;
        UniqueFd sender;
        // The receiver joins on loopback and the sender is pointed at the same interface, or the
        // datagram would not reach the membership. Joining comes before sending, since a multicast
        // datagram is not kept for later members.
        if (FAILED(OpenUdp(htonl(INADDR_ANY), 1900, member))
            || FAILED(JoinMulticastGroup(member.Get(), group, loopback)) || FAILED(OpenUdp(loopback, 0, sender))
            || FAILED(SetMulticastInterface(sender.Get(), loopback)) || FAILED(SetMulticastTtl(sender.Get(), 4)))
            return ChildFailed;
        const char message[] = "NOTIFY * HTTP/1.1\r\n\r\n";
        if (SendDatagram(sender.Get(), message, sizeof(message) - 1, group, 1900) != sizeof(message) - 1)
            return ChildFailed;
        pollfd entry{member.Get(), POLLIN, 0};
        // The wait is bounded, so a lost datagram fails the test and ReceiveDatagram is not left
        // blocking.
        if (poll(&entry, 1, 5000) != 1)
            return ChildFailed;
        char buffer[64] = {};
        std::uint32_t from = 0;
        const long received = ReceiveDatagram(member.Get(), buffer, sizeof(buffer), &from, nullptr);
        return received == sizeof(message) - 1 && from == loopback ? ChildOk : ChildFailed;
    }));
}

TEST(LocalAddressListTest, AddressChangeListenerWakesOnAddressAndLinkChanges)
{
    // Setting an interface down changes the address list without any address notice.
    for (const char* change : {"addr add 192.0.2.77/24 dev lmr0", "link set lmr0 down"}) {
        SCOPED_TRACE(change);
        EXPECT_IN_NAMESPACE(RunInNetworkNamespace(
            [change] {
                AddressChangeListener listener;
                // Nothing has changed yet, so a Drain that reports a change here would make the
                // later one meaningless.
                if (FAILED(listener.Open()) || listener.Drain())
                    return ChildFailed;
                if (!RunIpCommand(change))
                    return ChildFailed;
                pollfd entry{listener.Descriptor(), POLLIN, 0};
                if (poll(&entry, 1, 5000) != 1 || !listener.Drain())
                    return ChildFailed;
                // With a timeout of 0 this only looks: Drain must have emptied the descriptor, or
                // a caller's poll loop would wake again for the same change.
                return poll(&entry, 1, 0) == 0 ? ChildOk : ChildFailed;
            },
            true));
    }
}

} // namespace
