/*
 * Binds a real socket to a random loopback port, then counts the attempts made when each one
 * fails.
 */
#include "platform/net/RandomPortBind.h"
#include "platform/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include <arpa/inet.h>

TEST(RandomPortBindTest, BindsInTheRangeAndGivesUpAfterBoundedAttempts)
{
    UniqueFd socket;
    ASSERT_EQ(OpenUnboundUdp(socket), S_OK);
    std::uint16_t port = 0;
    ASSERT_EQ(BindRandomPort(socket.Get(), inet_addr("127.0.0.1"), &port), S_OK);
    EXPECT_GE(port, RandomPortBase);
    EXPECT_LT(port, RandomPortBase + RandomPortCount);

    int attempts = 0;
    std::set<std::uint16_t> tried;
    // The callback reports every candidate as taken. Random draws may repeat a port, so attempts
    // exceed the distinct ports, which must still number RandomPortCount.
    const HRESULT hr = BindRandomPort(socket.Get(), 0, &port, [&](int, std::uint32_t, std::uint16_t candidate) {
        ++attempts;
        tried.insert(candidate);
        return EADDRINUSE;
    });
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(attempts, RandomPortDraws + RandomPortCount);
    EXPECT_EQ(tried.size(), std::size_t{RandomPortCount});
}
