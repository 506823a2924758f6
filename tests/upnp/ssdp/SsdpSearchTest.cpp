// The M-SEARCH decision as one table: parsing, the search targets, the senders.
#include "upnp/ssdp/SsdpSearch.h"
#include "upnp/ssdp/SsdpTestHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>

namespace {

using ssdp_test::Loopback;
using ssdp_test::TestUdn;
// The one address that the admits predicate below turns away.
const std::uint32_t Stranger = inet_addr("203.0.113.9");

// The quotes are part of the default MAN value, so a case can leave them out. ST comes last, which
// lets the truncated case cut into it.
std::string Search(const std::string& st, const std::string& mx = "1", const std::string& man = "\"ssdp:discover\"")
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: " + man + "\r\nMX: " + mx + "\r\nST: " + st
        + "\r\n\r\n";
}

const std::string MediaServer1 = "urn:schemas-upnp-org:device:MediaServer:1";
// Has to stay below MediaServer1: constants in one file are initialised from top to bottom, and
// this one reads the other.
const std::string MediaServerSuffix = "::" + MediaServer1;

// The defaults match those of Search: MX 1 and an admitted sender. Rows name them only when they
// differ.
struct Case {
    std::string name;
    std::string datagram;
    // "suffix|st" per response; empty for no answer.
    std::vector<std::string> responses;
    int mx = 1;
    std::uint32_t sender = Loopback;
};

// The seed is fixed and the standard defines the output of mt19937, so each run gets the same 4096
// bytes and a failure can be repeated.
std::string Noise()
{
    std::mt19937 generator(7);
    std::string bytes(4096, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

TEST(SsdpSearchTest, DecidesWhichSearchesAreAnsweredAndHow)
{
    // Its last 10 characters are the two line ends and "rver:1", so the truncated case stops
    // inside the ST value at "MediaSe" and has no blank line.
    const std::string full = Search(MediaServer1);
    // A search for MediaServer with version 0 or no version is answered: the ST is repeated as it
    // was asked, while the suffix keeps version 1. Version 2 gets no answer. MX is cut to 10, so
    // 120 gives 10; 0 is kept, but "-1", "1x" and a missing MX mean no answer. The MAN value needs
    // its quotes, yet may go on after them.
    const Case cases[] = {
        {"media server 1", Search(MediaServer1), {MediaServerSuffix + "|" + MediaServer1}},
        {"MX above 10 counts as 10", Search(MediaServer1, "120"), {MediaServerSuffix + "|" + MediaServer1}, 10},
        {"MX 0 is at once", Search(MediaServer1, "0"), {MediaServerSuffix + "|" + MediaServer1}, 0},
        {"negative MX", Search(MediaServer1, "-1"), {}},
        {"unparsable MX", Search(MediaServer1, "1x"), {}},
        {"no MX", "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: upnp:rootdevice\r\n\r\n", {}},
        {"MX name not whole",
         "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nMXX: 1\r\nST: upnp:rootdevice\r\n\r\n",
         {}},
        {"no MAN", "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nST: upnp:rootdevice\r\n\r\n", {}},
        {"MAN without quotes", Search(MediaServer1, "1", "ssdp:discover"), {}},
        {"MAN with more after the quotes",
         Search(MediaServer1, "1", "\"ssdp:discover\"; ns=01"),
         {MediaServerSuffix + "|" + MediaServer1}},
        {"names in any case",
         "M-SEARCH * HTTP/1.1\r\nman: \"ssdp:discover\"\r\nmx: 2\r\nst: upnp:rootdevice\r\n\r\n",
         {"::upnp:rootdevice|upnp:rootdevice"},
         2},
        {"HTTP/1.0", "M-SEARCH * HTTP/1.0\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: upnp:rootdevice\r\n\r\n", {}},
        {"target not *", "M-SEARCH / HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: upnp:rootdevice\r\n\r\n", {}},
        {"notify",
         "NOTIFY * HTTP/1.1\r\nNTS: ssdp:alive\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n",
         {}},
        {"truncated", full.substr(0, full.size() - 10), {}},
        {"noise", Noise(), {}},
        {"root device", Search("upnp:rootdevice"), {"::upnp:rootdevice|upnp:rootdevice"}},
        {"root device and more", Search("upnp:rootdevices"), {}},
        {"own uuid", Search(std::string("uuid:") + TestUdn), {std::string("|uuid:") + TestUdn}},
        {"other uuid", Search("uuid:0a1b2c3d-4e5f-00112233445566778800"), {}},
        {"media server 2", Search("urn:schemas-upnp-org:device:MediaServer:2"), {}},
        {"media server without version",
         Search("urn:schemas-upnp-org:device:MediaServer:"),
         {MediaServerSuffix + "|urn:schemas-upnp-org:device:MediaServer:"}},
        {"media server 0",
         Search("urn:schemas-upnp-org:device:MediaServer:0"),
         {MediaServerSuffix + "|urn:schemas-upnp-org:device:MediaServer:0"}},
        {"connection manager",
         Search("urn:schemas-upnp-org:service:ConnectionManager:1"),
         {"::urn:schemas-upnp-org:service:ConnectionManager:1|urn:schemas-upnp-org:service:ConnectionManager:"
          "1"}},
        {"content directory",
         Search("urn:schemas-upnp-org:service:ContentDirectory:1"),
         {"::urn:schemas-upnp-org:service:ContentDirectory:1|urn:schemas-upnp-org:service:ContentDirectory:"
          "1"}},
        {"video recorder",
         Search("urn:schemas-kelo-com:service:PersonalVideoRecorder:1"),
         {"::urn:schemas-kelo-com:service:PersonalVideoRecorder:1|"
          "urn:schemas-kelo-com:service:PersonalVideoRecorder:1"}},
        {"other device type", Search("urn:schemas-upnp-org:device:MediaRenderer:1"), {}},
        {"all",
         Search("ssdp:all"),
         {"::upnp:rootdevice|upnp:rootdevice", std::string("|uuid:") + TestUdn, MediaServerSuffix + "|" + MediaServer1,
          "::urn:schemas-upnp-org:service:ConnectionManager:1|urn:schemas-upnp-org:service:ConnectionManager:"
          "1",
          "::urn:schemas-upnp-org:service:ContentDirectory:1|urn:schemas-upnp-org:service:ContentDirectory:1",
          "::urn:schemas-kelo-com:service:PersonalVideoRecorder:1|"
          "urn:schemas-kelo-com:service:PersonalVideoRecorder:1"}},
        {"sender outside the allow-list", Search(MediaServer1), {}, 1, Stranger},
        {"sender 0.0.0.0", Search(MediaServer1), {}, 1, 0},
    };
    const auto admits = [](std::uint32_t peer) { return peer != Stranger; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SsdpSearch search;
        const bool answered =
            DecideSsdpSearch(c.datagram.data(), c.datagram.size(), c.sender, admits, TestUdn, &search);
        // A row without expected responses stands for a search that is not answered, so there is
        // no separate flag for it.
        EXPECT_EQ(answered, !c.responses.empty());
        if (!answered)
            continue;
        // Flattened to the "suffix|st" form of the table, so a mismatch prints as readable text.
        std::vector<std::string> responses;
        for (const SsdpSearchResponse& response : search.responses)
            responses.push_back(response.usnSuffix + "|" + response.st);
        // Compares the order too: for ssdp:all it is root device, uuid, media server, then the
        // services.
        EXPECT_EQ(responses, c.responses);
        // This is the value after the cut to 10, not the one in the datagram.
        EXPECT_EQ(search.mxSeconds, c.mx);
    }
}

}
