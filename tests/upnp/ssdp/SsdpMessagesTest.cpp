// The device's SSDP messages, byte for byte, and the repeat interval of announcements.
#include "upnp/ssdp/SsdpTargets.h"
#include "upnp/ssdp/SsdpTestHelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using ssdp_test::Loopback;
using ssdp_test::TestUdn;

TEST(SsdpMessagesTest, AliveByebyeAndSearchResponseAreFilledAsPeersExpect)
{
    // Picked by position, so this test depends on the order of SsdpTargets: 1 is the uuid, 2 the
    // media server.
    const SsdpTarget& mediaServer = SsdpTargets()[2];
    EXPECT_EQ(FormatSsdpAlive(Loopback, 61210, TestUdn, mediaServer, 1800),
              "NOTIFY * HTTP/1.1\r\nLOCATION: http://127.0.0.1:61210/\r\nHOST: 239.255.255.250:1900\r\n"
              "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nNTS: ssdp:alive\r\n"
              "USN: uuid:0a1b2c3d-4e5f-00112233445566778899::urn:schemas-upnp-org:device:MediaServer:1\r\n"
              "CACHE-CONTROL: max-age=1800\r\nNT: urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n");
    // A byebye is formatted without address, port or max-age, so it has no LOCATION or
    // CACHE-CONTROL line.
    EXPECT_EQ(FormatSsdpByebye(TestUdn, mediaServer),
              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNTS: ssdp:byebye\r\n"
              "USN: uuid:0a1b2c3d-4e5f-00112233445566778899::urn:schemas-upnp-org:device:MediaServer:1\r\n"
              "NT: urn:schemas-upnp-org:device:MediaServer:1\r\nContent-Length: 0\r\n\r\n");
    // Suffix and ST are separate arguments because the ST repeats what was searched for and can
    // differ from the target's own type.
    EXPECT_EQ(FormatSsdpSearchResponse(Loopback, 61210, TestUdn, mediaServer.usnSuffix, 1800,
                                       "urn:schemas-upnp-org:device:MediaServer:1"),
              "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:61210/\r\nEXT:\r\n"
              "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\n"
              "USN: uuid:0a1b2c3d-4e5f-00112233445566778899::urn:schemas-upnp-org:device:MediaServer:1\r\n"
              "CACHE-CONTROL: max-age=1800\r\nST: urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n");
}

TEST(SsdpMessagesTest, TheUuidTargetCarriesTheUdnAsItsTypeAndNoSuffix)
{
    // With an empty suffix the USN ends after the UDN, so USN and NT read the same.
    const SsdpTarget& uuid = SsdpTargets()[1];
    EXPECT_EQ(FormatSsdpByebye(TestUdn, uuid),
              "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNTS: ssdp:byebye\r\n"
              "USN: uuid:0a1b2c3d-4e5f-00112233445566778899\r\n"
              "NT: uuid:0a1b2c3d-4e5f-00112233445566778899\r\nContent-Length: 0\r\n\r\n");
    // The sixth target announces without a log line; byebye lines say "Media Server".
    EXPECT_TRUE(SsdpTargets()[5].aliveLog.empty());
    EXPECT_EQ(SsdpTargets()[2].byebyeLog, L"UPnP: Send multicast SSDP byebye packet for Media Server");
    EXPECT_EQ(SsdpTargets()[2].aliveLog, L"UPnP: Send multicast SSDP packet for MediaServer");
}

TEST(SsdpMessagesTest, AnnouncementsRepeatBetweenAQuarterAndAHalfOfTheMaxAge)
{
    // Both start at the opposite end of the range, so the first draw replaces them.
    int lowest = 1800;
    int highest = 0;
    // The range has 450 possible values, so if the draws are even each comes up about 44 times,
    // and missing either end is very unlikely.
    for (int i = 0; i < 20000; ++i) {
        const int seconds = SsdpRepeatSeconds(1800);
        lowest = std::min(lowest, seconds);
        highest = std::max(highest, seconds);
    }
    // 1800 / 4 = 450 can be drawn, while 1800 / 2 = 900 is excluded, so 899 is the highest.
    EXPECT_EQ(lowest, 450);
    EXPECT_EQ(highest, 899);
}

}
