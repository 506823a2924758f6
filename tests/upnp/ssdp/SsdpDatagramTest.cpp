/*
 * Runs datagrams through the discovery reader and checks which are passed on, and with what name,
 * state, lifetime and kind. Small builders assemble NOTIFY and search response texts from shared
 * header lines, and one table pairs each text with a sender and the expected outcome. The fields
 * of the message are compared only when the datagram was passed on. A last test fixes the exact
 * text of the search request that is sent out.
 */
#include "upnp/ssdp/SsdpDatagram.h"
#include "upnp/ssdp/SsdpClient.h"

#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>

namespace {

// inet_addr yields network byte order, the form in which the reader is given the sender. This is
// the host named in Location; Outsider is not.
const std::uint32_t Server = inet_addr("192.168.1.20");
const std::uint32_t Outsider = inet_addr("192.168.1.99");
// This and the next two constants end in their own CRLF, so they can be joined in any choice and
// order.
const std::string Location = "LOCATION: http://192.168.1.20:8200/rootDesc.xml\r\n";
const std::string Usn = "USN: uuid:1234::urn:schemas-upnp-org:device:MediaServer:1\r\n";
const std::string Age = "CACHE-CONTROL: max-age=1800\r\n";

// The last CRLF adds the blank line that ends the headers. A case that needs a header missing or
// changed passes its own rest.
std::string Notify(const std::string& nt, const std::string& nts, const std::string& rest = Location + Usn + Age)
{
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: " + nt + "\r\nNTS: " + nts + "\r\n" + rest + "\r\n";
}

// The status is a parameter so that a response other than 200 can be built with otherwise good
// headers.
std::string Response(const std::string& status, const std::string& rest)
{
    return "HTTP/1.1 " + status + "\r\nST: urn:schemas-upnp-org:device:MediaServer:1\r\n" + rest + "\r\n";
}

// The fields after passed have defaults, so a dropped case can end its row there.
struct DatagramCase {
    const char* what;
    std::string datagram;
    std::uint32_t sender;
    bool passed;
    // When passed:
    std::string name = {};
    bool alive = false;
    ULONG maxAge = 0;
    DiscoveryKind kind = DiscoveryKind::Notify;
};

TEST(SsdpDatagramTest, DatagramsArePassedOnOrDroppedByTheirHeaders)
{
    const auto notify = DiscoveryKind::Notify;
    const auto search = DiscoveryKind::SearchResponse;
    // The name is the part of the USN between "uuid:" and "::", so "uuid:1234::urn:..." gives
    // "1234", and "uuid:1234" without a suffix gives the same. "uuid:::x" has nothing there and is
    // dropped. A max-age of 99999999999999999999 becomes 0x7fffffff and -5 becomes 0. In the row
    // with two NT headers the second one would match, but the first has already decided.
    const DatagramCase cases[] = {
        {"MediaServer:2 is accepted", Notify("urn:schemas-upnp-org:device:MediaServer:2", "ssdp:alive"), Server, true,
         "1234", true, 1800, notify},
        {"MediaServer:0 is not", Notify("urn:schemas-upnp-org:device:MediaServer:0", "ssdp:alive"), Server, false},
        {"another type stops the headers",
         "NOTIFY * HTTP/1.1\r\nNT: urn:schemas-upnp-org:service:ContentDirectory:1\r\n"
         "NT: urn:schemas-upnp-org:device:MediaServer:1\r\nNTS: ssdp:alive\r\n"
             + Location + Usn + Age + "\r\n",
         Server, false},
        {"a device-type byebye is dropped", Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:byebye"), Server,
         false},
        {"a rootdevice byebye is passed on, whoever sends it", Notify("upnp:rootdevice", "ssdp:byebye"), Outsider, true,
         "1234", false, 1800, notify},
        {"a rootdevice alive is dropped", Notify("upnp:rootdevice", "ssdp:alive"), Server, false},
        {"an alive NOTIFY from another host is dropped",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive"), Outsider, false},
        {"an alive NOTIFY without LOCATION is dropped",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive", Usn + Age), Server, false},
        {"max-age among other directives, spaces trimmed",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive",
                Location + Usn + "CACHE-CONTROL: no-cache, max-age = 1800\r\n"),
         Server, true, "1234", true, 1800, notify},
        {"a max-age beyond 32 bits is capped",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive",
                Location + Usn + "CACHE-CONTROL: max-age=99999999999999999999\r\n"),
         Server, true, "1234", true, 0x7fffffff, notify},
        {"a negative max-age is 0",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive",
                Location + Usn + "CACHE-CONTROL: max-age=-5\r\n"),
         Server, true, "1234", true, 0, notify},
        {"a 3-character USN is dropped",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive", Location + "USN: abc\r\n" + Age), Server,
         false},
        {"a USN with nothing before :: is dropped",
         Notify("urn:schemas-upnp-org:device:MediaServer:1", "ssdp:alive", Location + "USN: uuid:::x\r\n" + Age),
         Server, false},
        {"lower-case header names work",
         "NOTIFY * HTTP/1.1\r\nnt: urn:schemas-upnp-org:device:MediaServer:1\r\nnts: ssdp:alive\r\n"
         "location: http://192.168.1.20:8200/rootDesc.xml\r\nusn: uuid:1234\r\ncache-control: max-age=60\r\n\r\n",
         Server, true, "1234", true, 60, notify},
        {"a search response", Response("200 OK", Location + Usn + Age), Server, true, "1234", true, 1800, search},
        {"a search response from another host", Response("200 OK", Location + Usn + Age), Outsider, false},
        {"a search response without LOCATION", Response("200 OK", Usn + Age), Server, false},
        {"a search response other than 200", Response("404 Not Found", Location + Usn + Age), Server, false},
        {"another method", "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\nMAN: \"ssdp:discover\"\r\n\r\n", Server, false},
        {"garbage", std::string("\x01\x02garbage\r\n\r\n"), Server, false},
        {"an empty datagram", std::string(), Server, false},
    };
    // The filter is made from version 1, yet the table expects version 2 to pass and version 0 to
    // be dropped.
    const DiscoveryFilter filter = MakeDiscoveryFilter("urn:schemas-upnp-org:device:MediaServer:1");
    for (const DatagramCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh message per case, so no field can carry over from the row before.
        DiscoveryMessage message;
        // A wrong decision ends the whole test, because the fields compared below mean something
        // only after a pass.
        ASSERT_EQ(ReadDiscoveryDatagram(test.datagram.data(), test.datagram.size(), test.sender, filter, message),
                  test.passed);
        if (!test.passed)
            continue;
        EXPECT_EQ(message.name, test.name);
        EXPECT_EQ(message.alive, test.alive);
        EXPECT_EQ(message.maxAge, test.maxAge);
        EXPECT_EQ(message.kind, test.kind);
        // Holds for the byebye row too, since Notify adds Location by default.
        EXPECT_EQ(message.location, "http://192.168.1.20:8200/rootDesc.xml");
    }
}

TEST(SsdpDatagramTest, TheSearchNamesItsTargetOnce)
{
    // The whole text is compared, so the order of the headers and the closing blank line are fixed
    // as well.
    EXPECT_EQ(FormatSearchDatagram("urn:schemas-upnp-org:device:MediaServer:1"),
              "M-SEARCH * HTTP/1.1\r\nMX: 3\r\nST: urn:schemas-upnp-org:device:MediaServer:1\r\n"
              "HOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n\r\n");
}

} // namespace
