/*
 * Runs two scenarios in child processes, each in a network namespace of its own, where the
 * multicast traffic stays private. The first plays a whole exchange from the server's side: it
 * hears the control point's search, answers it, withdraws the device and announces it again,
 * checking the recorded change after each step. The second collects the source addresses of the
 * searches until the expected set is complete. In both, the listening socket has joined the group
 * before the control point is created, because the search is sent once that happens.
 */
#include "ControlPointHelpers.h"
#include "support/NetworkNamespace.h"

#include "platform/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

// Inside a private network namespace: the control point's real sockets on 0.0.0.0:1900
// and its search socket, with a scripted server on 127.0.0.1. Children report through
// their exit codes, one per step that failed.
namespace {

using control_test::MediaServerDescription;
using control_test::RecordingDeviceSink;
using control_test::ServiceElement;
using Change = RecordingDeviceSink::Change;

// inet_addr yields network byte order, so these values are passed on and compared as they are,
// without htonl.
const std::uint32_t Group = inet_addr("239.255.255.250");
const std::uint32_t Loopback = inet_addr("127.0.0.1");

// The next datagram within five seconds; empty when none came.
std::string Receive(int socket, std::uint32_t* from, std::uint16_t* port)
{
    pollfd entry{socket, POLLIN, 0};
    // A timeout gives 0 and a failure gives -1, so both end up as the empty string.
    if (poll(&entry, 1, 5000) != 1)
        return {};
    char buffer[4096];
    const long received = ReceiveDatagram(socket, buffer, sizeof buffer, from, port);
    // Zero-length datagrams and receive errors also come back empty, which callers cannot tell
    // from silence.
    return received > 0 ? std::string(buffer, static_cast<std::size_t>(received)) : std::string();
}

// The nt text appears twice, as NT and after "uuid:dev1::" in the USN, so the two cannot disagree.
// A short send counts as a failure.
bool SendNotify(int socket, const std::string& location, const char* nt, const char* nts)
{
    const std::string datagram = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
                                 "LOCATION: "
        + location + "\r\nNT: " + nt + "\r\nNTS: " + nts + "\r\nUSN: uuid:dev1::" + nt + "\r\n\r\n";
    return SendDatagram(socket, datagram.data(), datagram.size(), Group, 1900) == static_cast<long>(datagram.size());
}

// Returns ChildOk, or 3 to 8 for the step that failed; the order matters because each step builds
// on the device state left by the one before.
int FindAnswerAndLose()
{
    web_test::TestServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const std::string description = MediaServerDescription(
        base, "dev1", ServiceElement("urn:schemas-upnp-org:service:ContentDirectory:1", "/cds.xml", "/ctl", "/evt"));
    // Every path other than /desc.xml gets the minimal service description, which covers /cds.xml.
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage& request) {
        web_test::AnswerRaw(connection, request.path == "/desc.xml" ? description : control_test::MinimalScpd);
    };
    UniqueFd member;
    UniqueFd sender;
    if (FAILED(OpenUdp(INADDR_ANY, 1900, member)) || FAILED(JoinMulticastGroup(member.Get(), Group, Loopback))
        || FAILED(OpenUdp(Loopback, 0, sender)) || FAILED(SetMulticastInterface(sender.Get(), Loopback)))
        return 3;
    RecordingDeviceSink sink;
    std::shared_ptr<UpnpControlPoint> controlPoint;
    if (FAILED(UpnpControlPoint::Create(server.chain, &sink, &controlPoint)))
        return 4;

    // Answer the search as a server would, from the LOCATION's host.
    std::uint32_t searcher = 0;
    std::uint16_t searchPort = 0;
    std::string search;
    // Other datagrams to the group are skipped. Silence ends the loop with an empty string, and
    // the ST check below then turns that into exit code 5.
    do
        search = Receive(member.Get(), &searcher, &searchPort);
    while (!search.empty() && search.rfind("M-SEARCH", 0) != 0);
    if (search.find("ST: urn:schemas-upnp-org:device:MediaServer:1\r\n") == std::string::npos)
        return 5;
    const std::string response = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + base
        + "desc.xml\r\nST: urn:schemas-upnp-org:device:MediaServer:1\r\n"
          "USN: uuid:dev1::urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n";
    // The answer goes by unicast to the port the search came from, not to 1900.
    SendDatagram(sender.Get(), response.data(), response.size(), Loopback, searchPort);
    // WaitFor comes first in the condition, so the element is not indexed before it exists.
    if (!sink.WaitFor(1) || sink.All()[0] != Change{"dev1", "Den", true})
        return 6;

    // Its root-device byebye withdraws it; its next NOTIFY finds it again.
    if (!SendNotify(sender.Get(), base + "desc.xml", "upnp:rootdevice", "ssdp:byebye") || !sink.WaitFor(2)
        || sink.All()[1] != Change{"dev1", "Den", false})
        return 7;
    if (!SendNotify(sender.Get(), base + "desc.xml", "urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive")
        || !sink.WaitFor(3) || sink.All()[2] != Change{"dev1", "Den", true})
        return 8;
    // Shutdown runs on the chain, before the sink and the sockets go out of scope.
    server.OnChain([&] { controlPoint->Shutdown(); });
    return ChildOk;
}

TEST(SsdpNetworkTest, AServerFoundBySearchIsLostByItsByebyeAndFoundByItsNotify)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace(FindAnswerAndLose));
}

// One search per local address: the two veth addresses and loopback.
int CountSearches()
{
    // Cleared before the control point is created, so that a value inherited from the surrounding
    // environment plays no part in this search.
    unsetenv("LUMARO_LOOPBACK_ONLY");
    const std::set<std::uint32_t> expected{inet_addr("192.0.2.1"), inet_addr("192.0.2.2"), Loopback};
    UniqueFd member;
    if (FAILED(OpenUdp(INADDR_ANY, 1900, member)))
        return 3;
    // Membership belongs to one interface at a time, so the socket joins once per address.
    for (std::uint32_t address : expected)
        if (FAILED(JoinMulticastGroup(member.Get(), Group, address)))
            return 4;
    web_test::RunningChain running;
    RecordingDeviceSink sink;
    std::shared_ptr<UpnpControlPoint> controlPoint;
    if (FAILED(UpnpControlPoint::Create(running.chain, &sink, &controlPoint)))
        return 5;
    // A datagram can arrive more than once (looped back and across the pair): count
    // the senders.
    std::set<std::uint32_t> senders;
    // The limit is tested only between receives, and each receive may itself wait five seconds, so
    // a failing run can take almost ten.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (senders != expected && std::chrono::steady_clock::now() < end) {
        std::uint32_t from = 0;
        std::uint16_t port = 0;
        const std::string datagram = Receive(member.Get(), &from, &port);
        if (datagram.rfind("M-SEARCH * HTTP/1.1\r\n", 0) == 0)
            senders.insert(from);
    }
    running.OnChain([&] { controlPoint->Shutdown(); });
    // Sets are compared for equality, so a search from an unexpected address fails the test as
    // much as a missing one.
    return senders == expected ? ChildOk : 6;
}

TEST(SsdpNetworkTest, TheSearchLeavesOnEveryLocalAddress)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace(CountSearches, true));
}

} // namespace
