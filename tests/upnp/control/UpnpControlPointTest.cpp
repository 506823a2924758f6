/*
 * Checks how the control point keeps its device table as announcements, byebyes, expiry, moves and
 * failed fetches come in. Discover feeds it announcements without the network, while the
 * descriptions are fetched over real HTTP from the test server. Timed behaviour is driven by
 * AdvanceSeconds. The tests compare three views: the changes the sink recorded, the table entries
 * and the count of live device trees. A device can leave the table before its tree is freed, so
 * the last of these is usually polled.
 */
#include "ControlPointHelpers.h"

#include "platform/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using control_test::ControlPointFixture;
using control_test::MediaServerDescription;
using control_test::MinimalScpd;
using control_test::ServiceElement;
using control_test::WaitUntil;
using Change = control_test::RecordingDeviceSink::Change;

using control_test::ConnectionManager;
using control_test::ContentDirectory;

// Offers one standard device and the step that discovers it, so that each test starts from a known
// first change.
class UpnpControlPointTest : public ControlPointFixture {
protected:
    // dev1 at /desc.xml with three services whose descriptions are /a.xml, /b.xml and
    // /c.xml; event URLs on eventHost, where nothing is ever sent.
    void ServeDevice(const std::string& path = "/desc.xml", const std::string& eventHost = "127.0.0.1:1")
    {
        std::string services;
        // The name "a", for instance, gives the type urn:x:service:a:1 described at /a.xml.
        for (const char* name : {"a", "b", "c"})
            services += ServiceElement(std::string("urn:x:service:") + name + ":1", std::string("/") + name + ".xml",
                                       "/ctl", "http://" + eventHost + "/evt");
        Serve(path, MediaServerDescription(Url("/"), "dev1", services));
        for (const char* name : {"/a.xml", "/b.xml", "/c.xml"})
            Serve(name, MinimalScpd);
    }

    // Expects an empty sink, as it checks the first change. A failed ASSERT here ends this helper
    // but not the calling test.
    void FindDevice(ULONG maxAge = 100)
    {
        Discover("dev1", true, Url("/desc.xml"), maxAge);
        ASSERT_TRUE(sink.WaitFor(1));
        ASSERT_EQ(sink.All()[0], (Change{"dev1", "Den", true}));
    }
};

TEST_F(UpnpControlPointTest, ANewDeviceIsFetchedOnceAndAnnouncedWhenItsServicesAreRead)
{
    ServeDevice();
    FindDevice();
    EXPECT_EQ(RequestCount("/desc.xml"), 1);
    for (const char* path : {"/a.xml", "/b.xml", "/c.xml"})
        EXPECT_EQ(RequestCount(path), 1) << path;
    // Both kinds of announcement for a known location leave the fetch count at 1.
    Discover("dev1", true, Url("/desc.xml"), 100);
    Discover("dev1", true, Url("/desc.xml"), 100, DiscoveryKind::SearchResponse);
    EXPECT_EQ(RequestCount("/desc.xml"), 1);

    // The description GET and an SCPD GET: request line, Host, User-Agent.
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    for (const HttpMessage& request : Requests()) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.method, "GET");
        // Major and minor are folded into one number: 1 * 10 + 1 is 11, for HTTP/1.1.
        EXPECT_EQ(request.versionMajor * 10 + request.versionMinor, 11);
        // Exactly two headers are allowed, and the count is asserted first because the lines below
        // index them.
        ASSERT_EQ(request.headers.size(), 2u);
        EXPECT_EQ(request.headers[0].name, "Host");
        EXPECT_EQ(request.headers[0].value, host);
        EXPECT_EQ(request.headers[1].name, "User-Agent");
        EXPECT_EQ(request.headers[1].value, "WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783, Lumaro");
    }

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    UpnpDevice* device = records.at("dev1");
    EXPECT_EQ(device->localAddress, "127.0.0.1");
    EXPECT_EQ(device->remoteAddress, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(device->location, Url("/desc.xml"));
    ASSERT_NE(device->FindService("urn:x:service:b:1"), nullptr);
    EXPECT_EQ(device->FindService("urn:x:service:b:1")->actions.size(), 1u);
    // The table's reference and the announcement's.
    EXPECT_EQ(device->references, 2);
}

// Found at 0 with a max-age of 100, the device would expire at 100. The notify at 60 moves that to
// 160, so it is still there at 120. The search response at 120 would move it to 220 if it counted,
// but the device is there at 159 and gone at 160.
TEST_F(UpnpControlPointTest, OnlyNotifiesPushBackTheExpiry)
{
    ServeDevice();
    FindDevice(100);
    AdvanceSeconds(60);
    Discover("dev1", true, Url("/desc.xml"), 100);
    AdvanceSeconds(60);
    EXPECT_EQ(sink.All().size(), 1u);
    Discover("dev1", true, Url("/desc.xml"), 100, DiscoveryKind::SearchResponse);
    AdvanceSeconds(39);
    EXPECT_EQ(sink.All().size(), 1u);
    // The removal is reported while the clock is advanced, so it can be read without waiting.
    AdvanceSeconds(1);
    ASSERT_EQ(sink.All().size(), 2u);
    EXPECT_EQ(sink.All()[1], (Change{"dev1", "Den", false}));
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));
}

TEST_F(UpnpControlPointTest, AMoveIsCheckedAfterSevenSecondsAndASecondMoveWithinTenIsIgnored)
{
    ServeDevice();
    // The same device is served at a second path, so the move finds the same UDN there. Nothing is
    // served at /again.xml.
    ServeDevice("/moved.xml");
    FindDevice();
    Discover("dev1", true, Url("/moved.xml"), 100);
    AdvanceSeconds(5);
    // At 5 seconds the first move is still waiting for its check, and this location must not
    // replace it.
    Discover("dev1", true, Url("/again.xml"), 100);
    EXPECT_EQ(sink.All().size(), 1u);
    // 5 + 2 reaches the seven seconds, and the check then fetches /moved.xml. A successful move is
    // seen as a removal followed by a new device.
    AdvanceSeconds(2);
    ASSERT_TRUE(sink.WaitFor(3));
    EXPECT_EQ(sink.All()[1], (Change{"dev1", "Den", false}));
    EXPECT_EQ(sink.All()[2], (Change{"dev1", "Den", true}));
    EXPECT_EQ(RequestCount("/moved.xml"), 1);
    EXPECT_EQ(RequestCount("/again.xml"), 0);
    EXPECT_EQ(Records().at("dev1")->location, Url("/moved.xml"));
}

TEST_F(UpnpControlPointTest, ByebyesRemoveKnownDevicesOnly)
{
    ServeDevice();
    // A byebye for an unknown UDN must not reach the sink.
    Discover("nobody", false, "", 0);
    EXPECT_TRUE(sink.All().empty());
    FindDevice();
    Discover("dev1", false, "", 0);
    ASSERT_EQ(sink.All().size(), 2u);
    EXPECT_EQ(sink.All()[1], (Change{"dev1", "Den", false}));
    EXPECT_TRUE(controlPoint->DeviceTableEntries().empty());
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));
}

TEST_F(UpnpControlPointTest, AFailedDescriptionFetchIsTriedAgainOnTheNextAnnouncement)
{
    // A port where nothing listens yet.
    UniqueFd reserved;
    std::uint16_t port = 0;
    ASSERT_EQ(ListenTcp(htonl(INADDR_LOOPBACK), 0, 1, reserved), S_OK);
    std::uint32_t ignored = 0;
    ASSERT_TRUE(LocalAddressOf(reserved.Get(), &ignored, &port));
    // Closing the socket frees the port for the server that is started on it further down.
    reserved.Reset();
    const std::string location = "http://127.0.0.1:" + std::to_string(port) + "/desc.xml";

    Discover("dev1", true, location, 100);
    // The second announcement has to wait for this: while the entries remain it would count as a
    // repeat and start no fetch.
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->DeviceTableEntries().empty(); }));

    std::shared_ptr<WebServer> late;
    // The late server shares the fixture's handler, so paths registered with Serve are answered on
    // its port as well.
    ASSERT_EQ(WebServer::Create(
                  server.chain, 4, port, 2048, [&](WebConnection&) { return server.handler; },
                  [](std::uint32_t) { return true; }, &late, htonl(INADDR_LOOPBACK)),
              S_OK);
    std::string services = ServiceElement(ContentDirectory, "/a.xml", "/ctl", "/evt");
    Serve("/desc.xml", MediaServerDescription(location.substr(0, location.size() - 8), "dev1", services));
    Serve("/a.xml", MinimalScpd);
    Discover("dev1", true, location, 100);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.All()[0], (Change{"dev1", "Den", true}));
}

TEST_F(UpnpControlPointTest, DescriptionsOverOneMebibyteAndFailedAnswersLeaveNoEntries)
{
    // The padding alone is as long as the limit, so the description in front of it takes the body
    // over. The spaces follow the document, so the size is what is wrong with it.
    Serve("/big.xml", MediaServerDescription(Url("/"), "big", "") + std::string(MaxDescriptionBytes, ' '));
    Discover("big", true, Url("/big.xml"), 100);
    Discover("gone", true, Url("/missing.xml"), 100);
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->DeviceTableEntries().empty(); }));
    // A description without a device keeps its entries, so it is not fetched again.
    Serve("/broken.xml", "<root/>");
    Discover("broken", true, Url("/broken.xml"), 100);
    EXPECT_TRUE(WaitUntil([&] { return RequestCount("/broken.xml") == 1; }));
    Discover("broken", true, Url("/broken.xml"), 100);
    // The two entries left are those of the broken device; the big and the missing one have
    // already lost theirs.
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->DeviceTableEntries().size() == 2; }));
    EXPECT_EQ(RequestCount("/broken.xml"), 1);
    EXPECT_TRUE(sink.All().empty());
}

TEST_F(UpnpControlPointTest, ADeviceRemovedWhileItsServicesAreReadIsFreedAfterTheLastAnswer)
{
    // Requests to one server go one after another: holding the first answer keeps
    // all three outstanding.
    ServeDevice();
    std::shared_ptr<WebConnection> held;
    std::mutex heldLock;
    // The connection is kept and not answered, so the device stays between discovery and
    // announcement for as long as the test needs.
    Route("/c.xml", [&](WebConnection& connection, const HttpMessage&) {
        std::lock_guard hold(heldLock);
        held = connection.shared_from_this();
    });
    Discover("dev1", true, Url("/desc.xml"), 100);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard hold(heldLock);
        return held != nullptr;
    }));
    // The table forgets the device at once, but its tree must stay alive because outstanding
    // answers still refer to it.
    Discover("dev1", false, "", 0);
    EXPECT_TRUE(controlPoint->DeviceTableEntries().empty());
    EXPECT_EQ(controlPoint->LiveRootCount(), 1u);
    // Answering the held request lets the other two run to their end; the tree goes when no answer
    // is left to wait for.
    server.OnChain([&] { web_test::AnswerRaw(*held, MinimalScpd); });
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));
    EXPECT_EQ(RequestCount("/a.xml") + RequestCount("/b.xml"), 2);
    // The device was never announced, so its removal is not reported either.
    EXPECT_TRUE(sink.All().empty());
}

TEST_F(UpnpControlPointTest, OneFailedServiceDescriptionDropsTheServerUnannounced)
{
    ServeDevice();
    Route("/b.xml", [](WebConnection& connection, const HttpMessage&) {
        connection.SendRaw("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true);
    });
    Discover("dev1", true, Url("/desc.xml"), 100);
    // The failure does not stop the other requests: each of the three descriptions is still asked
    // for.
    EXPECT_TRUE(
        WaitUntil([&] { return RequestCount("/a.xml") + RequestCount("/b.xml") + RequestCount("/c.xml") == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));
    EXPECT_TRUE(controlPoint->DeviceTableEntries().empty());
    EXPECT_TRUE(sink.All().empty());
}

TEST_F(UpnpControlPointTest, MediaServerDevicesOfATreeAreAnnouncedDepthFirst)
{
    // Uses the UDN as the friendly name too, so a change reads as the same word twice. The
    // recorded UDN comes without its "uuid:" prefix.
    auto device = [](const std::string& type, const std::string& udn, const std::string& inner = "") {
        return "<device><deviceType>" + type + "</deviceType><UDN>uuid:" + udn + "</UDN><friendlyName>" + udn
            + "</friendlyName>" + inner + "</device>";
    };
    const std::string server1 = "urn:schemas-upnp-org:device:MediaServer:1";
    Serve("/tree.xml",
          "<root>"
              + device("urn:x:device:Box:1", "box",
                       "<deviceList>" + device(server1, "first") + device(server1, "second")
                           + device("urn:schemas-upnp-org:device:MediaServer:0", "zero")
                           + device("urn:schemas-upnp-org:device:MediaServer:2", "two") + "</deviceList>")
              + "</root>");
    Discover("box", true, Url("/tree.xml"), 100);
    ASSERT_TRUE(sink.WaitFor(3));
    // Siblings come out last to first. The box is of another type and "zero" has version 0, so
    // neither is announced, while version 2 is accepted as well as 1.
    EXPECT_EQ(sink.All(),
              (std::vector<Change>{{"two", "two", true}, {"second", "second", true}, {"first", "first", true}}));
    // The records hold all five devices of the tree, including the two that were not announced.
    EXPECT_EQ(Records().size(), 5u);
    server.OnChain([&] { controlPoint->Shutdown(); });
    // Three announcements plus three removals. Shutdown reports the removals itself, in an order
    // that again starts with "two".
    EXPECT_EQ(sink.All().size(), 6u);
    EXPECT_EQ(sink.All()[3], (Change{"two", "two", false}));
    EXPECT_EQ(controlPoint->LiveRootCount(), 0u);
}

TEST_F(UpnpControlPointTest, RescanReportsDevicesGoneAndTheNextAnnouncementFindsThemAgain)
{
    ServeDevice();
    FindDevice();
    // The removal is reported within the call, so the sink is read without waiting.
    server.OnChain([&] { controlPoint->Rescan(); });
    ASSERT_EQ(sink.All().size(), 2u);
    EXPECT_EQ(sink.All()[1], (Change{"dev1", "Den", false}));
    Discover("dev1", true, Url("/desc.xml"), 100, DiscoveryKind::SearchResponse);
    ASSERT_TRUE(sink.WaitFor(3));
    EXPECT_EQ(sink.All()[2], (Change{"dev1", "Den", true}));
    // A second fetch shows that Rescan dropped the table entries too; with them in place the
    // search response would have been taken for a repeat.
    EXPECT_EQ(RequestCount("/desc.xml"), 2);
}

} // namespace
