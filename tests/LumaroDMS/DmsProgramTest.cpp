// The real server as a process under the daemon host, each case in a private
// network namespace of its own, with 127.0.0.1 admitted.
#include "DmsTestHelpers.h"
#include "common/ComputerName.h"
#include "common/KernelObjects.h"
#include "medialib/store/StoreObjectNames.h"
#include "platform/microstack/WebHelpers.h"
#include "platform/net/TcpSocket.h"
#include "platform/service/ServicePublication.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/description/ServedDeviceDescription.h"
#include "upnp/description/ServiceDescriptions.h"
#include "upnp/ssdp/SsdpTargets.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <arpa/inet.h>

namespace {

using dms_test::Containing;
using dms_test::Datagram;
using dms_test::DmsFolders;
using dms_test::DmsProgram;
using dms_test::HeaderValue;
using dms_test::SsdpSocket;
using Datagrams = std::vector<Datagram>;
using namespace std::chrono_literals;

using dms_test::Loopback;
using dms_test::ServerPort;

// Matches by substring, so the part can be one header line or a whole formatted message; a
// datagram that holds it twice still counts once.
std::size_t Count(const Datagrams& datagrams, const std::string& part)
{
    return Containing(datagrams, part).size();
}

// The UDN of the first message with a USN.
std::string UdnOf(const Datagrams& datagrams)
{
    for (const Datagram& datagram : datagrams) {
        const std::string usn = HeaderValue(datagram.text, "USN");
        // With "uuid:ab::urn:x" the separator is at 7, so 7 - 5 = 2 characters from position 5
        // give "ab". A USN without "::" is taken to its end.
        if (usn.rfind("uuid:", 0) == 0)
            return usn.substr(5, usn.find("::") == std::string::npos ? std::string::npos : usn.find("::") - 5);
    }
    // An empty result stands for no usable USN, so a comparison of two UDNs also needs a check
    // that they are not empty.
    return {};
}

// gtest builds a new fixture for each case, so the cases do not share a folders_ object, while two
// programs started in one case do. It outlives the DmsProgram objects, which are locals of the
// test bodies.
class DmsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    // Starts the program and collects its first byebye set and alive round, on each
    // of the given number of addresses.
    Datagrams StartAndAnnounce(DmsProgram& program, SsdpSocket& listener, std::size_t addresses = 1)
    {
        EXPECT_TRUE(program.Started());
        // The threshold is six targets sent twice: 12 alive messages for one address, 24 for two.
        // The listener must be open before the program is constructed, or the first byebyes are
        // lost. The result holds everything received so far, byebyes included.
        EXPECT_TRUE(listener.CollectUntil([&](const Datagrams& got) {
            return Count(got, "ssdp:alive") >= 12 * addresses;
        })) << program.Log();
        return listener.Received();
    }

    // Its constructor points the folder variables at a private tree, so it has to exist before a
    // DmsProgram is started.
    DmsFolders folders_;
};

// One listener hears the whole first run, start and stop; a second run over the same folders then
// has to announce the same UDN.
TEST_F(DmsProgramTest, AnnouncesByebyeThenAliveStopsWithByebyeAndKeepsItsUdnOnTheNextStart)
{
    SsdpSocket listener = SsdpSocket::Listener();
    ASSERT_TRUE(listener.IsOpen());
    std::string firstUdn;
    {
        DmsProgram program(folders_);
        const Datagrams got = StartAndAnnounce(program, listener);
        // Twelve byebyes and twelve alives make 24, and the code below indexes up to got[23], so a
        // shorter list has to end the case here.
        ASSERT_GE(got.size(), 24u);
        firstUdn = UdnOf(got);
        // The byebye set first: six targets in kind order, twice; then each alive twice.
        for (std::size_t i = 0; i < 12; ++i) {
            // i % 6 walks the targets twice: datagrams 0 and 6 are for the first target, 5 and 11
            // for the last. The text is compared whole, so order and wording are both fixed.
            EXPECT_EQ(got[i].text, FormatSsdpByebye(firstUdn, SsdpTargets()[i % 6])) << i;
            EXPECT_EQ(got[i].sender, Loopback);
        }
        // The order among the alives is left open; what counts is that the exact message for each
        // target came twice.
        for (const SsdpTarget& target : SsdpTargets())
            EXPECT_EQ(Count(got, FormatSsdpAlive(Loopback, ServerPort, firstUdn, target, 1800)), 2u) << target.kind;
        // The times are those of receipt in this process, so the limit covers the span from the
        // first byebye to the 24th datagram.
        EXPECT_LT(got[23].at - got[0].at, 1500ms);
        EXPECT_TRUE(program.WaitForLog("Service started")) << program.Log();

        program.Signal(SIGTERM);
        // The listener keeps what it has received, so the byebyes of the start count too: 12 from
        // the start and 12 from the stop make 24.
        EXPECT_TRUE(listener.CollectUntil([](const Datagrams& all) { return Count(all, "ssdp:byebye") >= 24; }));
        // In a build with the leak sanitizer a leak would give 23 instead of 0, since DmsProgram
        // sets that exit code in LSAN_OPTIONS.
        EXPECT_EQ(program.Wait(30s), 0) << program.Log();
        EXPECT_EQ(QueryPublishedStatus(L"LumaroDMS").dwCurrentState, SERVICE_STOPPED);
    }
    // A new listener is needed: the first still holds the alives of the first run, so
    // StartAndAnnounce would be satisfied at once and return the old UDN.
    SsdpSocket second = SsdpSocket::Listener();
    DmsProgram program(folders_);
    const std::string secondUdn = UdnOf(StartAndAnnounce(program, second));
    // UdnOf gives an empty string when it finds nothing, and two empty strings would pass the
    // comparison below.
    EXPECT_FALSE(secondUdn.empty());
    EXPECT_EQ(secondUdn, firstUdn);
}

// Both values have to be stored before the program starts. The UDN is then checked in the
// announcement and in the description, so the two have to agree on the stored text.
TEST_F(DmsProgramTest, StoredIdentityIsAnnouncedAndDescribed)
{
    const std::wstring udn = L"0a1b2c3d-4e5f-00112233445566778899";
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPUDN", udn));
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPSerialNum", L"5e41a1-00"));
    SsdpSocket listener = SsdpSocket::Listener();
    DmsProgram program(folders_);
    const Datagrams got = StartAndAnnounce(program, listener);
    EXPECT_EQ(UdnOf(got), "0a1b2c3d-4e5f-00112233445566778899");
    web_test::RawClient client(ServerPort);
    // An HTTP/1.0 request does not ask to keep the connection, so the server closes it after the
    // answer and ReadToClose can return.
    ASSERT_TRUE(client.Write("GET / HTTP/1.0\r\n\r\n"));
    const std::string description = client.ReadToClose();
    EXPECT_NE(description.find("<UDN>uuid:0a1b2c3d-4e5f-00112233445566778899</UDN>"), std::string::npos) << description;
    EXPECT_NE(description.find("<serialNumber>5e41a1-00</serialNumber>"), std::string::npos) << description;
}

TEST_F(DmsProgramTest, AnswersSearchesFromEveryAddressAfterTheirDelay)
{
    SsdpSocket listener = SsdpSocket::Listener();
    DmsProgram program(folders_);
    const std::string udn = UdnOf(StartAndAnnounce(program, listener));
    const std::string mediaServer = "urn:schemas-upnp-org:device:MediaServer:1";
    // A row gives the target searched for, the MX value in seconds, the exact number of replies
    // and the time they must arrive in. ssdp:all gets six, one for each target. MX 1 permits a
    // delay of up to a second, hence the 1500 ms, while MX 0 has to be answered within 500 ms.
    const struct {
        std::string st;
        std::string mx;
        std::size_t replies;
        std::chrono::milliseconds within;
    } cases[] = {
        {mediaServer, "1", 1, 1500ms},
        {mediaServer, "0", 1, 500ms},
        {"ssdp:all", "1", 6, 1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.st + " MX " + c.mx);
        SsdpSocket searcher = SsdpSocket::Searcher();
        // Taken before the send, so the measured delay includes the sending and cannot come out
        // too short.
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(searcher.SendSearch(c.st, c.mx));
        EXPECT_TRUE(searcher.CollectUntil([&](const Datagrams& got) { return got.size() >= c.replies; }, c.within));
        // Nothing more comes.
        searcher.CollectUntil([](const Datagrams&) { return false; }, 300ms);
        // CollectUntil stops at the expected number, so without the extra 300 ms above a surplus
        // reply would go unseen.
        ASSERT_EQ(searcher.Received().size(), c.replies);
        for (const Datagram& reply : searcher.Received()) {
            EXPECT_EQ(reply.sender, Loopback);
            EXPECT_EQ(HeaderValue(reply.text, "LOCATION"), "http://127.0.0.1:61210/");
            EXPECT_LT(reply.at - sent, c.within);
        }
        // With six replies the text differs by target and their order is not checked, so the whole
        // message is compared just for a single reply.
        if (c.replies == 1) {
            EXPECT_EQ(searcher.Received()[0].text,
                      FormatSsdpSearchResponse(Loopback, ServerPort, udn, "::" + mediaServer, 1800, mediaServer));
        }
    }
}

TEST_F(DmsProgramTest, AnswersDescriptionsAndErrorsOverHttp)
{
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPUDN", L"0a1b2c3d-4e5f-00112233445566778899"));
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPSerialNum", L"serial-7"));
    DmsProgram program(folders_);
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    // The expected text comes from MakeDeviceDescription itself, so this case checks the values
    // and the HTTP framing, not the wording of the XML.
    const std::string description =
        MakeDeviceDescription(GetComputerName() + FriendlyNameSuffix, "0a1b2c3d-4e5f-00112233445566778899", "serial-7");
    // Stops without a line end, so that the chunked form can add one more header and the HTTP/1.0
    // form can go straight to the blank line.
    const std::string head = "HTTP/1.1 200 OK\r\nCONTENT-TYPE:  text/xml; charset=\"utf-8\"\r\n"
                             "Server: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783";
    const std::string chunkedHead = head + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[16];
    // Chunk sizes are hexadecimal: a description of 4096 bytes would be announced as 1000.
    std::snprintf(size, sizeof size, "%zx", description.size());
    const std::string notFound = "HTTP/1.1 404 File Not Found\r\nServer: WINDOWS, UPnP/1.0, Intel "
                                 "MicroStack/1.0.1783\r\nContent-Length: 0\r\n\r\n";
    {
        // One kept-alive connection: the description in one chunk, a HEAD with no body at
        // all, then a 404 that must follow the HEAD's head directly.
        web_test::RawClient client(ServerPort);
        ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string chunked = chunkedHead + size + "\r\n" + description + "\r\n0\r\n\r\n";
        EXPECT_EQ(client.Read(chunked.size()), chunked);
        // Both requests go out in one write, so the server also has to keep the second one while
        // it answers the first.
        ASSERT_TRUE(client.Write("HEAD / HTTP/1.1\r\nHost: x\r\n\r\nGET /x HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(client.Read(chunkedHead.size() + notFound.size()), chunkedHead + notFound);
    }
    // In these cases the server has to end the connection itself. Method names are case-sensitive,
    // so "get" is refused just as OPTIONS is. The last row asks for a media path, whose 404 has
    // another reason phrase and no Server header.
    const struct {
        std::string request;
        std::string answer;
    } closing[] = {
        {"GET / HTTP/1.0\r\n\r\n", head + "\r\n\r\n" + description},
        {"HEAD /ContentDirectory/scpd.xml HTTP/1.0\r\n\r\n", head + "\r\n\r\n"},
        {"HEAD /nothing HTTP/1.0\r\n\r\n", notFound},
        {"get / HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\nServer: WINDOWS, UPnP/1.0, Intel "
         "MicroStack/1.0.1783\r\nContent-Length: "
         "0\r\n\r\n"},
        {"OPTIONS / HTTP/1.0\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\nServer: WINDOWS, UPnP/1.0, Intel "
         "MicroStack/1.0.1783\r\nContent-Length: "
         "0\r\n\r\n"},
        {"GET /media/R1.mp3 HTTP/1.0\r\n\r\n",
         "HTTP/1.1 404 File Not Found or File is Locked\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& c : closing) {
        SCOPED_TRACE(c.request);
        web_test::RawClient client(ServerPort);
        ASSERT_TRUE(client.Write(c.request));
        bool closed = false;
        // The comparison takes everything up to the close, so bytes after the expected answer fail
        // it as well.
        EXPECT_EQ(client.ReadToClose(&closed), c.answer);
        EXPECT_TRUE(closed);
    }
    for (const UpnpServiceIndex service : {usiConnectionManager, usiContentDirectory, usiPersonalVideoRecorder}) {
        const std::string& text = ServiceDescriptionText(service);
        const std::string path = std::string(service == usiConnectionManager      ? "/ConnectionManager"
                                                 : service == usiContentDirectory ? "/ContentDirectory"
                                                                                  : "/PersonalVideoRecorder")
            + "/scpd.xml";
        SCOPED_TRACE(path);
        web_test::RawClient client(ServerPort);
        ASSERT_TRUE(client.Write("GET " + path + " HTTP/1.0\r\n\r\n"));
        const std::string answer = client.ReadToClose();
        const std::string scpdHead = "HTTP/1.1 200  OK\r\nCONTENT-TYPE:  text/xml; charset=\"utf-8\"\r\n"
                                     "Server: WINDOWS, UPnP/1.1, Intel MicroStack/1.0.1783\r\nContent-Length: ";
        // The length is parsed from the position right after this prefix, so a different head has
        // to end the case before stoul reads something else.
        ASSERT_EQ(answer.substr(0, scpdHead.size()), scpdHead);
        const std::size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        // The blank line takes 4 bytes: with 1204 bytes in all and end at 200, the Content-Length
        // has to be 1000.
        EXPECT_EQ(std::stoul(answer.substr(scpdHead.size(), end - scpdHead.size())), answer.size() - end - 4);
        EXPECT_EQ(answer.substr(end + 4), text);
    }
    const std::string log = program.Log();
    // The lines are searched for without regard to their order or to how often they occur.
    for (const char* line :
         {"UPnP: Received HTTP GET request", "UPnP: Send response for device description",
          "UPnP: Received HTTP HEAD request", "UPnP: Send response header only for /ContentDirectory/scpd.xml",
          "UPnP: Invalid HEAD request", "UPnP: Invalid GET request", "UPnP: Invalid Request",
          "UPnP: Send response for ConnectionManager/scpd.xml"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DmsProgramTest, IsFoundByAStandardControlPoint)
{
    SsdpSocket listener = SsdpSocket::Listener();
    DmsProgram program(folders_);
    StartAndAnnounce(program, listener);
    // An independent client does the search here, so the replies are judged by code other than the
    // helpers of these tests. -n 3 ends its search after three seconds, well inside the 20 allowed
    // for its exit.
    ChildProgram discover("/usr/bin/gssdp-discover",
                          {"-i", "lo", "-t", "urn:schemas-upnp-org:device:MediaServer:1", "-n", "3"});
    ASSERT_TRUE(discover.Started());
    const std::string output = discover.ReadOutput();
    EXPECT_EQ(discover.Wait(std::chrono::seconds(20)), 0);
    EXPECT_NE(output.find("::urn:schemas-upnp-org:device:MediaServer:1"), std::string::npos) << output;
    EXPECT_NE(output.find("Location: http://127.0.0.1:61210/"), std::string::npos) << output;
}

TEST_F(DmsProgramTest, AnswersFromEveryInterfaceAndFollowsAnAddedAddress)
{
    // The second address has to exist before the listener opens, because the listener joins the
    // multicast group for the addresses present at that moment.
    ASSERT_TRUE(AddVethPair("192.0.2.1/24"));
    ASSERT_TRUE(dms_test::AllowPeers(L"192.0.2.0-192.0.2.255"));
    SsdpSocket listener = SsdpSocket::Listener();
    DmsProgram program(folders_);
    // Two addresses mean 24 alives, which the counts below split into 12 for each LOCATION.
    const Datagrams announced = StartAndAnnounce(program, listener, 2);
    EXPECT_EQ(Count(announced, "LOCATION: http://192.0.2.1:61210/"), 12u);
    EXPECT_EQ(Count(announced, "LOCATION: http://127.0.0.1:61210/"), 12u);

    SsdpSocket searcher = SsdpSocket::Searcher();
    ASSERT_TRUE(searcher.SendSearch("urn:schemas-upnp-org:device:MediaServer:1", "0"));
    // The result is not checked here: the size check below catches too few replies as well as too
    // many.
    searcher.CollectUntil([](const Datagrams& got) { return got.size() >= 2; }, 1000ms);
    searcher.CollectUntil([](const Datagrams&) { return false; }, 300ms);
    ASSERT_EQ(searcher.Received().size(), 2u);
    EXPECT_EQ(searcher.Received()[0].sender, inet_addr("192.0.2.1"));
    EXPECT_EQ(HeaderValue(searcher.Received()[0].text, "LOCATION"), "http://192.0.2.1:61210/");
    EXPECT_EQ(searcher.Received()[1].sender, Loopback);
    EXPECT_EQ(HeaderValue(searcher.Received()[1].text, "LOCATION"), "http://127.0.0.1:61210/");

    // The address list is watched through rtnetlink, so the announcement follows the new
    // address without waiting for the next periodic one (a half of the max-age away).
    ASSERT_TRUE(RunIpCommand(std::string("addr add 192.0.2.3/24 dev ") + VethName));
    // One message from the new address is enough. The 30 s are far below half of the 1800 s
    // max-age, so a periodic round cannot be what satisfies this.
    EXPECT_TRUE(listener.CollectUntil(
        [](const Datagrams& got) { return Count(got, "LOCATION: http://192.0.2.3:61210/") > 0; }, 30s));
}

TEST_F(DmsProgramTest, AStopDuringStartSendsNoAlive)
{
    // The start waits for the library while the test holds its SQL mutex.
    NamedMutex sqlMutex(MakeSqlMutexName(Utf8ToWide(folders_.DataFolder() + "MediaLibrary.db")));
    // The mutex name is derived from the database path in this case's data folder. Wait(0) does
    // not block, so the mutex has to be free, and it must be taken before the program starts.
    ASSERT_EQ(sqlMutex.Wait(0), S_OK);
    SsdpSocket listener = SsdpSocket::Listener();
    DmsProgram program(folders_);
    // A connection that succeeds shows that the start has got as far as opening the port.
    ASSERT_TRUE(dms_test::WaitUntil([] { return web_test::RawClient(ServerPort).IsConnected(); })) << program.Log();
    program.Signal(SIGTERM);
    // The port opens before the start waits for the library, so the stop may also come
    // before that wait and end the start at once: either way it was taken during the start.
    ASSERT_TRUE(dms_test::WaitUntil([] {
        const DWORD state = QueryPublishedStatus(L"LumaroDMS").dwCurrentState;
        return state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED;
    })) << program.Log();
    // Released once the stop shows in the status. Sooner, the start could get the library and go
    // on to its alive messages.
    sqlMutex.Release();
    // Zero and error codes are both accepted, as the stop may meet the start at different points;
    // -1 is not.
    EXPECT_NE(program.Wait(30s), -1);
    listener.CollectUntil([](const Datagrams&) { return false; }, 300ms);
    EXPECT_EQ(Count(listener.Received(), "ssdp:alive"), 0u);
    EXPECT_EQ(program.Log().find("Service started"), std::string::npos) << program.Log();
}

TEST_F(DmsProgramTest, AFailedStartNeverRunsAndSendsNoAlive)
{
    // A cause is run before the program is constructed. The one for the taken port does nothing,
    // because its socket has to stay open longer than the call.
    const struct {
        const char* name;
        std::function<void()> cause;
    } causes[] = {
        {"library of random bytes",
         [&] {
             // 64 KiB from a fixed formula, so the bytes are the same on each run: index 0 gives 0
             // and index 1 gives 187.
             std::vector<unsigned char> noise(65536);
             for (std::size_t i = 0; i < noise.size(); ++i)
                 noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
             test_support::WriteBytes(folders_.DataFolder() + "MediaLibrary.db", noise);
         }},
        {"port taken", [] {}},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        // Declared before the program and so destroyed after it: the port stays taken for the
        // program's whole life and is freed at the end of the loop turn.
        UniqueFd holder;
        if (std::string(cause.name) == "port taken") {
            ASSERT_EQ(ListenTcp(INADDR_ANY, ServerPort, 1, holder), S_OK);
        }
        cause.cause();
        SsdpSocket listener = SsdpSocket::Listener();
        DmsProgram program(folders_);
        // No signal is sent, so the program has to end by itself within the limit.
        const int exitCode = program.Wait(30s);
        EXPECT_NE(exitCode, 0);
        EXPECT_NE(exitCode, -1);
        listener.CollectUntil([](const Datagrams&) { return false; }, 300ms);
        EXPECT_EQ(Count(listener.Received(), "ssdp:alive"), 0u);
        const std::string log = program.Log();
        // Log starts at the offset where this run began, so the line from the previous cause
        // cannot satisfy this one.
        EXPECT_NE(log.find("DMS failed to start, 0x"), std::string::npos) << log;
        EXPECT_EQ(log.find("Service started"), std::string::npos) << log;
        EXPECT_EQ(QueryPublishedStatus(L"LumaroDMS").dwCurrentState, SERVICE_STOPPED);
    }
}

}
