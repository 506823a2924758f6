/*
 * Drives the web server over real loopback sockets and checks the exact bytes that raw clients
 * receive, which connections keep a slot, and when the server closes one. A test builds a
 * TestServer, sets the handler functions, which run on the server's chain thread, and then
 * connects blocking clients from the test thread. Server time moves only through clock.Advance, in
 * milliseconds, so idle and stall limits are reached without waiting. OnChain returns after its
 * body ran, so it serves both to touch state that belongs to the chain and, with an empty body, to
 * give the chain a turn before a check. The count in server.connections is a running total that
 * closing does not lower.
 */
#include "WebHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using web_test::AnswerRaw;
using web_test::RawClient;
using web_test::TestServer;

// Builds the bytes expected from AnswerRaw for the same body, so the header order here has to
// match it. For "/first" the length line reads Content-Length: 6.
std::string RawAnswer(std::string_view body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(WebServerTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection)
{
    // Declared before the clients in the tests, so the clients are destroyed first and the chain
    // stops last.
    TestServer server;
    // Atomic because the handler writes it on the chain thread and the test thread reads it.
    std::atomic<bool> loopbackBothEnds{true};
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage& request) {
        // The old value is part of the condition, so one wrong address on one request keeps the
        // flag false for the rest of the test. Both addresses are in network order, hence htonl.
        loopbackBothEnds = loopbackBothEnds && connection.LocalAddress() == htonl(INADDR_LOOPBACK)
            && connection.PeerAddress() == htonl(INADDR_LOOPBACK);
        AnswerRaw(connection, request.path);
    };
    RawClient client(server.Port());
    // Both requests go out in one write, so the bytes of the second can reach the server before it
    // has answered the first.
    ASSERT_TRUE(client.Write("GET /first HTTP/1.1\r\nHost: x\r\n\r\nGET /second HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string expected = RawAnswer("/first") + RawAnswer("/second");
    EXPECT_EQ(client.Read(expected.size()), expected);
    // A raw answer keeps the connection open.
    ASSERT_TRUE(client.Write("GET /third HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.Read(RawAnswer("/third").size()), RawAnswer("/third"));
    // Three requests but one connection: the third was carried by the connection that the first
    // two used.
    EXPECT_EQ(server.connections, 1);
    EXPECT_TRUE(loopbackBothEnds);
}

TEST(WebServerTest, StreamedAnswersAreChunkedForHttp11AndRawWithCloseForHttp10)
{
    struct Case {
        const char* request;
        std::string expected;
        // True when the end of the body is marked by closing the connection, as HTTP/1.0 has no
        // chunked coding to mark it.
        bool closes;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\nabcde", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TestServer server;
        // The handler joins the thread before it returns, so the chain thread is held up until
        // every send is done. A send that waited for the chain thread would deadlock here.
        server.handler->onRequest = [](WebConnection& connection, const HttpMessage&) {
            // From another thread, as the stream reader sends.
            std::thread([held = connection.shared_from_this()] {
                // The extra header lines are passed with a leading line end and without a trailing
                // one: "\r\nX-A: 1" follows directly on the status line.
                held->SendStreamHead(200, "OK", "\r\nX-A: 1");
                held->SendBody("abc", false);
                // A chunk of length zero ends a chunked body, so an empty piece that is not the
                // last must put nothing on the wire. The expected bytes go straight from the chunk
                // "abc" to the chunk "de".
                held->SendBody("", false);
                held->SendBody("de", false);
                // The empty last piece yields just the end of the body: "0\r\n\r\n" when chunked,
                // and no bytes but the close for HTTP/1.0.
                held->SendBody("", true);
            }).join();
        };
        RawClient client(server.Port());
        ASSERT_TRUE(client.Write(c.request));
        EXPECT_EQ(client.Read(c.expected.size()), c.expected);
        if (c.closes) {
            bool closed = false;
            // The expected bytes were already read, so anything returned here would be surplus
            // after the body.
            EXPECT_EQ(client.ReadToClose(&closed), "");
            EXPECT_TRUE(closed);
        } else {
            EXPECT_TRUE(client.NothingWaiting());
        }
    }
}

TEST(WebServerTest, VirtualDirectoriesBodiesAndContinue)
{
    TestServer server;
    // The directory is registered on the chain thread and before the client connects, so no
    // request can arrive ahead of it.
    server.OnChain([&] {
        server.server->AddVirtualDirectory("media",
                                           [](WebConnection& connection, const HttpMessage&, const std::string& path) {
                                               // The path handed over is what follows the directory
                                               // name: for /media/R12.mp3 it is "/R12.mp3", which
                                               // gives the answer "v/R12.mp3".
                                               AnswerRaw(connection, "v" + path);
                                           });
    });
    server.handler->onRequest = [](WebConnection& connection, const HttpMessage& request) {
        // The bar separates path from body, so an empty body still shows: "/mediax" is answered
        // with "/mediax|".
        AnswerRaw(connection, request.path + "|" + request.body);
    };
    RawClient client(server.Port());
    // The second path begins with the same letters as the directory but names another one, so it
    // must reach the ordinary handler.
    ASSERT_TRUE(client.Write("GET /media/R12.mp3 HTTP/1.1\r\n\r\nGET /mediax HTTP/1.1\r\n\r\n"));
    const std::string routed = RawAnswer("v/R12.mp3") + RawAnswer("/mediax|");
    EXPECT_EQ(client.Read(routed.size()), routed);

    // The chunks of 4 and 3 bytes, "soap" and "-ok", must reach the handler joined, as the body
    // "soap-ok" without the size lines.
    ASSERT_TRUE(
        client.Write("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nsoap\r\n3\r\n-ok\r\n0\r\n\r\n"));
    EXPECT_EQ(client.Read(RawAnswer("/c|soap-ok").size()), RawAnswer("/c|soap-ok"));

    // The body is held back until the interim answer arrives. A server that waited for the four
    // bytes first would leave both sides waiting until the client's read gives up.
    ASSERT_TRUE(client.Write("POST /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(client.Read(go.size()), go);
    ASSERT_TRUE(client.Write("body"));
    EXPECT_EQ(client.Read(RawAnswer("/e|body").size()), RawAnswer("/e|body"));
}

TEST(WebServerTest, APeerThatStopsSendingStillGetsItsAnswerThenTheClose)
{
    TestServer server;
    std::thread answering;
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage&) {
        // The answer comes from another thread, so the end of the client's sending side can reach
        // the server while the request is still unanswered. The shared pointer keeps the
        // connection object alive for that thread.
        answering = std::thread([held = connection.shared_from_this()] { AnswerRaw(*held, "late"); });
    };
    RawClient client(server.Port());
    ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\n\r\n"));
    client.ShutdownWrite();
    bool closed = false;
    // The request did not ask for a close; the close follows from the client having ended its
    // sending side.
    EXPECT_EQ(client.ReadToClose(&closed), RawAnswer("late"));
    EXPECT_TRUE(closed);
    // Joined after the read, because until the answer has arrived the handler may not have started
    // the thread, and joining a std::thread that holds none throws.
    answering.join();
}

// 127.0.0.n in network order: peers of their own addresses on loopback.
std::uint32_t Peer(int n)
{
    return htonl(INADDR_LOOPBACK - 1 + static_cast<std::uint32_t>(n));
}

// Every request is answered raw with its path, the connection kept open.
void AnswerEveryPathRaw(TestServer& server)
{
    server.handler->onRequest = [](WebConnection& connection, const HttpMessage& request) {
        AnswerRaw(connection, request.path);
    };
}

// Clients from the peers 127.0.0.first on, `each` of every peer, connected and silent.
std::vector<std::unique_ptr<RawClient>> Holders(const TestServer& server, int first, int peers, int each)
{
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int peer = first; peer < first + peers; ++peer)
        for (int i = 0; i < each; ++i)
            holders.push_back(std::make_unique<RawClient>(server.Port(), Peer(peer)));
    return holders;
}

// Lets the chain run until the server has made that many connections.
void AwaitConnections(TestServer& server, int count)
{
    // Gives up silently after 1000 rounds, so a caller that depends on the count asserts it
    // afterwards.
    for (int i = 0; i < 1000 && server.connections < count; ++i)
        server.OnChain([] {});
}

// Keeps every request to "/flight" unanswered, in flight, until the test closes its
// connection; answers the others raw with their paths.
class RequestsInFlight {
public:
    // The handler captures this object, so it has to be declared after the server and live no
    // longer than it.
    explicit RequestsInFlight(TestServer& server) : server_(server)
    {
        // Runs on the chain thread. Storing the shared pointer keeps the connection object alive
        // while its request has no answer.
        server.handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
            if (request.path == "/flight")
                held_.push_back(connection.shared_from_this());
            else
                AnswerRaw(connection, request.path);
        };
    }
    ~RequestsInFlight()
    {
        // Handler and held connections are dropped in one body on the chain thread, so no request
        // can run between the two steps and reach a vector that is about to go.
        server_.OnChain([this] {
            server_.handler->onRequest = nullptr;
            held_.clear();
        });
    }
    // Lets the chain run until that many requests are in flight.
    bool Await(std::size_t count)
    {
        std::size_t held = 0;
        // The size is read on the chain thread, which owns the vector. Capturing the local by
        // reference works because OnChain does not return before the body ran.
        for (int i = 0; i < 1000 && held < count; ++i)
            server_.OnChain([&] { held = held_.size(); });
        // More requests than asked for fail as well, not just fewer.
        return held == count;
    }
    void CloseFirst()
    {
        // Needs at least one held request, as front() on an empty vector is undefined; the tests
        // call Await first. The closed connection stays in the vector, so a second call would pick
        // the same one again.
        server_.OnChain([this] { held_.front()->Close(); });
    }

private:
    TestServer& server_;
    // Chain thread only.
    std::vector<std::shared_ptr<WebConnection>> held_;
};

TEST(WebServerTest, AClientBeyondTheSlotsWaitsUntilOneFrees)
{
    TestServer server(12);
    // Installs its handler before the first client connects, so no request meets an empty one.
    RequestsInFlight inFlight(server);
    // Three peers of four with requests in flight: a peer holds four slots at most.
    const std::vector<std::unique_ptr<RawClient>> holders = Holders(server, 2, 3, 4);
    for (const auto& holder : holders)
        ASSERT_TRUE(holder->Write("GET /flight HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(inFlight.Await(12));

    // Connections with a request in flight never give way.
    RawClient waiting(server.Port(), Peer(5));
    ASSERT_TRUE(waiting.Write("GET /new HTTP/1.1\r\n\r\n"));
    // 6000 ms is past the 5000 ms after which stalled connections give way even to a stalled
    // newcomer, so the time alone would have cost idle holders their slots.
    server.clock.Advance(6000);
    // Gives the chain turns to act on the new time and on the waiting client before the count is
    // read.
    server.OnChain([] {});
    server.OnChain([] {});
    EXPECT_EQ(server.connections, 12);
    EXPECT_TRUE(waiting.NothingWaiting());

    // Frees one slot of 127.0.0.2. The waiting client wrote its request long before, so it is
    // answered with nothing more sent.
    inFlight.CloseFirst();
    EXPECT_EQ(waiting.Read(RawAnswer("/new").size()), RawAnswer("/new"));
    // The running total: twelve holders and the client that took the freed slot.
    EXPECT_EQ(server.connections, 13);
}

TEST(WebServerTest, TwelveIdleConnectionsFromEachOfTwoPeersLeaveANewClientServed)
{
    TestServer server(12);
    server.handler->onRequest = [](WebConnection& connection, const HttpMessage&) { AnswerRaw(connection, "x"); };
    const std::vector<std::unique_ptr<RawClient>> holders = Holders(server, 2, 2, 12);
    // Connecting succeeds for all 24 although there are twelve slots, because the system completes
    // the handshake without the server giving the connection a slot.
    for (const auto& holder : holders)
        ASSERT_TRUE(holder->IsConnected());
    RawClient client(server.Port());
    ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\n\r\n"));
    // Each peer may hold four slots, so the 24 clients take eight of the twelve and the new client
    // finds one free: 4 + 4 + 1 = 9 connections.
    EXPECT_EQ(client.Read(RawAnswer("x").size()), RawAnswer("x"));
    // Four of each peer got a slot; the others wait, open and unread.
    EXPECT_EQ(server.connections, 9);
    EXPECT_TRUE(holders.back()->NothingWaiting());
}

TEST(WebServerTest, TheConnectionIdleLongestGivesItsSlotToANewClient)
{
    // KeptAlive holders have had one request answered, Silent ones have sent nothing, and
    // HalfAHead ones stopped inside the request line.
    enum class Holding { KeptAlive, Silent, HalfAHead };
    struct Case {
        const char* what;
        Holding holding;
        // The new client sends half its request first.
        bool newcomerStalled;
        // Milliseconds from the holders going quiet to the moment the new client must be served.
        ULONGLONG advance;
    };
    const Case cases[] = {
        {"keep-alive connections waiting for their next request", Holding::KeptAlive, false, 0},
        {"connections silent for a moment, and a whole request", Holding::Silent, false, 200},
        {"requests whose heads stopped half-way, and a whole request", Holding::HalfAHead, false, 200},
        {"connections silent past the stalled-request time", Holding::Silent, true, 5000},
        {"requests whose heads stopped half-way past the stalled-request time", Holding::HalfAHead, true, 5000},
    };
    // No room for kept-alive connections outside the slots.
    WebServerLimits limits;
    limits.maxKeptAlive = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server(12, limits);
        AnswerEveryPathRaw(server);
        std::vector<std::unique_ptr<RawClient>> holders = Holders(server, 2, 3, 4);
        // All twelve must have their slots before the new client comes; otherwise it could take a
        // free one and nothing would have to give way.
        AwaitConnections(server, 12);
        ASSERT_EQ(server.connections, 12);
        for (const auto& holder : holders) {
            if (c.holding == Holding::KeptAlive) {
                ASSERT_TRUE(holder->Write("GET /k HTTP/1.1\r\n\r\n"));
                // The answer is read before the clock steps, so the holders go idle at different
                // times: when the new client connects, the first has been idle about 12 ms and the
                // last about 1 ms.
                ASSERT_EQ(holder->Read(RawAnswer("/k").size()), RawAnswer("/k"));
                // The first holder has been idle longest.
                server.clock.Advance(1);
            } else if (c.holding == Holding::HalfAHead) {
                ASSERT_TRUE(holder->Write("GET /h HT"));
            }
        }
        // Lets the chain take in the half heads before the clock moves, so their waiting counts
        // from before the advance.
        server.OnChain([] {});
        server.OnChain([] {});

        RawClient client(server.Port(), Peer(5));
        if (c.newcomerStalled) {
            // With its head incomplete the newcomer is itself stalled, so the longer limit applies
            // to the holders.
            ASSERT_TRUE(client.Write("GET /new HT"));
            // Not yet: the holders are not stalled long enough for a stalled newcomer.
            server.clock.Advance(c.advance - 1);
            server.OnChain([] {});
            server.OnChain([] {});
            EXPECT_EQ(server.connections, 12);
            // The clock stood at 4999 ms with no slot given up; this step reaches exactly 5000.
            // The text that follows completes the request line to "GET /new HTTP/1.1".
            server.clock.Advance(1);
            ASSERT_TRUE(client.Write("TP/1.1\r\n\r\n"));
        } else {
            server.clock.Advance(c.advance);
            ASSERT_TRUE(client.Write("GET /new HTTP/1.1\r\n\r\n"));
        }
        EXPECT_EQ(client.Read(RawAnswer("/new").size()), RawAnswer("/new"));
        EXPECT_EQ(server.connections, 13);
        bool closed = false;
        // The holder that gives way gets a plain close, with no error answer in front of it.
        EXPECT_EQ(holders.front()->ReadToClose(&closed), "");
        EXPECT_TRUE(closed);
        // One newcomer costs one slot: the last holder must be untouched.
        EXPECT_TRUE(holders.back()->NothingWaiting());
    }
}

TEST(WebServerTest, StalledConnectionsOfAnyPeersGiveWayToAClientWithAWholeRequest)
{
    // RawClient's own address when it binds none.
    constexpr int Loopback = 1;
    struct Case {
        const char* what;
        int firstPeer;
        int peers;
        int each;
        int newcomer;
    };
    const Case cases[] = {
        {"four from the newcomer's own address", Loopback, 1, 4, Loopback},
        {"twelve from the newcomer's own address", Loopback, 1, 12, Loopback},
        {"twelve from another address", 2, 1, 12, Loopback},
        {"four from each of three other addresses", 2, 3, 4, Loopback},
        {"one from each of sixteen addresses, the newcomer's among them", Loopback, 16, 1, Loopback},
        {"four from each of sixteen other addresses", 2, 16, 4, Loopback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server(12);
        AnswerEveryPathRaw(server);
        const std::vector<std::unique_ptr<RawClient>> stalled = Holders(server, c.firstPeer, c.peers, c.each);
        // The request line stops in the middle of the path, so each of these has begun a request
        // that cannot be answered yet.
        for (const auto& holder : stalled)
            ASSERT_TRUE(holder->Write("POST /ContentDirectory/con"));
        // How many can hold slots, at four a peer and twelve in all. One peer with twelve
        // connections gives min(12, 1 * 4) = 4, sixteen peers with one each give 12, and sixteen
        // with four each give min(12, 64) = 12. Waiting for more than this would fail.
        const int placed = std::min(12, c.peers * std::min(c.each, 4));
        AwaitConnections(server, placed);
        ASSERT_EQ(server.connections, placed);
        server.OnChain([] {});
        server.OnChain([] {});
        // The 200 ms are enough for a client with a whole request, though far too short for one
        // that is stalled itself.
        server.clock.Advance(200);

        // In the case of twelve from its own address, four of them hold slots and eight connected
        // earlier without one, yet this client has to be served.
        RawClient client(server.Port(), Peer(c.newcomer));
        ASSERT_TRUE(client.Write("GET /new HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.Read(RawAnswer("/new").size()), RawAnswer("/new"));
    }
}

TEST(WebServerTest, AFifthConnectionOfAPeerWaitsWhileItsFourAreBusyAndOtherPeersAreServed)
{
    TestServer server(12);
    RequestsInFlight inFlight(server);
    const std::vector<std::unique_ptr<RawClient>> four = Holders(server, 2, 1, 4);
    for (const auto& holder : four)
        ASSERT_TRUE(holder->Write("GET /flight HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(inFlight.Await(4));
    RawClient fifth(server.Port(), Peer(2));
    // Eight slots are still free at this point, so it is the limit of four a peer that keeps this
    // request waiting.
    ASSERT_TRUE(fifth.Write("GET /fifth HTTP/1.1\r\n\r\n"));

    // The other eight slots serve two other peers, and stay theirs while they idle.
    const std::vector<std::unique_ptr<RawClient>> others = Holders(server, 3, 2, 4);
    for (const auto& other : others) {
        ASSERT_TRUE(other->Write("GET /other HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(other->Read(RawAnswer("/other").size()), RawAnswer("/other"));
    }
    // Long enough that the eight idle connections could be taken for a newcomer, but the waiting
    // one belongs to a peer at its limit and must not cost them their slots.
    server.clock.Advance(6000);
    server.OnChain([] {});
    server.OnChain([] {});
    // Four in flight and eight of the other peers; the fifth is not counted while it waits.
    EXPECT_EQ(server.connections, 12);
    EXPECT_TRUE(fifth.NothingWaiting());
    for (const auto& other : others)
        EXPECT_TRUE(other->NothingWaiting());

    // Once the peer holds fewer than four, its fifth is served.
    inFlight.CloseFirst();
    EXPECT_EQ(fifth.Read(RawAnswer("/fifth").size()), RawAnswer("/fifth"));
    EXPECT_EQ(server.connections, 13);
}

TEST(WebServerTest, APeerThatFloodsTheWaitingListLeavesANewClientItsTurn)
{
    // Peer 5 has no connection yet. Peer 2 already has four holders and the whole flood, so its
    // new client has to get past 80 earlier connections of its own address.
    for (const int newcomer : {5, 2}) {
        SCOPED_TRACE(newcomer == 2 ? "a new client of the flooding address" : "a new client of another address");
        TestServer server(12);
        AnswerEveryPathRaw(server);
        const std::vector<std::unique_ptr<RawClient>> holders = Holders(server, 2, 3, 4);
        AwaitConnections(server, 12);
        ASSERT_EQ(server.connections, 12);
        // More connections of one peer than the waiting list holds.
        const std::vector<std::unique_ptr<RawClient>> flood = Holders(server, 2, 1, 80);
        // Several turns let the chain take in the flood before the new client connects, so that
        // the client really comes last.
        for (int i = 0; i < 5; ++i)
            server.OnChain([] {});

        RawClient client(server.Port(), Peer(newcomer));
        ASSERT_TRUE(client.Write("GET /new HTTP/1.1\r\n\r\n"));
        // The request should be with the server before the clock moves, as a whole request is what
        // makes the silent holders give way after 200 ms.
        server.OnChain([] {});
        server.OnChain([] {});
        // The silent holders give way to a whole request after a moment; the new client
        // comes before the flood.
        server.clock.Advance(200);
        EXPECT_EQ(client.Read(RawAnswer("/new").size()), RawAnswer("/new"));
    }
}

TEST(WebServerTest, KeptAliveConnectionsStayOpenWhileNewClientsComeAndGo)
{
    // The default limits leave room for kept-alive connections outside the slots, unlike the tests
    // that set maxKeptAlive to 0.
    TestServer server(12);
    AnswerEveryPathRaw(server);
    // Twelve kept-alive connections of three peers, then twelve new clients of four others.
    const std::vector<std::unique_ptr<RawClient>> kept = Holders(server, 2, 3, 4);
    for (const auto& holder : kept) {
        ASSERT_TRUE(holder->Write("GET /k HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(holder->Read(RawAnswer("/k").size()), RawAnswer("/k"));
    }
    const std::vector<std::unique_ptr<RawClient>> others = Holders(server, 5, 4, 3);
    for (const auto& other : others) {
        ASSERT_TRUE(other->Write("GET /o HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(other->Read(RawAnswer("/o").size()), RawAnswer("/o"));
    }
    // Every kept-alive connection still carries its client's next request.
    for (const auto& holder : kept) {
        ASSERT_TRUE(holder->Write("GET /again HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(holder->Read(RawAnswer("/again").size()), RawAnswer("/again"));
    }
    // Twelve kept and twelve new. The second round of requests adds nothing, so it went over the
    // old connections.
    EXPECT_EQ(server.connections, 24);
    // Until their idle time runs out.
    server.clock.Advance(31000);
    for (const auto& holder : kept) {
        bool closed = false;
        EXPECT_EQ(holder->ReadToClose(&closed), "");
        EXPECT_TRUE(closed);
    }
}

TEST(WebServerTest, APeerAtItsCapTradesItsOwnIdlestConnectionForANewOne)
{
    // No room for kept-alive connections outside the slots.
    WebServerLimits limits;
    // With the value 0 an answered connection goes on counting against its peer's four, which is
    // what brings the peer to its cap.
    limits.maxKeptAlive = 0;
    TestServer server(12, limits);
    AnswerEveryPathRaw(server);
    const std::vector<std::unique_ptr<RawClient>> four = Holders(server, 2, 1, 4);
    for (const auto& holder : four) {
        ASSERT_TRUE(holder->Write("GET /k HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(holder->Read(RawAnswer("/k").size()), RawAnswer("/k"));
        // Gives each connection an idle time of its own, so the first is clearly the one idle
        // longest.
        server.clock.Advance(1);
    }
    // Eight of the twelve slots are free, so a close is due to the peer's cap and not to a full
    // server.
    RawClient fifth(server.Port(), Peer(2));
    ASSERT_TRUE(fifth.Write("GET /fifth HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(fifth.Read(RawAnswer("/fifth").size()), RawAnswer("/fifth"));
    bool closed = false;
    EXPECT_EQ(four.front()->ReadToClose(&closed), "");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(four.back()->NothingWaiting());
    EXPECT_EQ(server.connections, 5);
}

TEST(WebServerTest, AConnectionWithARequestInFlightOrAnAnswerUnderWayIsNotClosedForANewClient)
{
    TestServer server(12);
    // Written by the handler on the chain thread, so the test also checks and clears them there
    // while requests may run.
    std::shared_ptr<WebConnection> unanswered;
    std::shared_ptr<WebConnection> streaming;
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage& request) {
        if (request.path == "/unanswered") {
            unanswered = connection.shared_from_this();
        } else if (request.path == "/streaming") {
            streaming = connection.shared_from_this();
            // With no extra headers the coding line follows the status line directly, as the
            // expected head shows.
            connection.SendStreamHead(200, "OK", "");
            connection.SendBody("first", false);
        } else {
            AnswerRaw(connection, request.path);
        }
    };
    // The two busy connections are the oldest of all.
    RawClient inFlight(server.Port(), Peer(2));
    ASSERT_TRUE(inFlight.Write("GET /unanswered HTTP/1.1\r\n\r\n"));
    RawClient underWay(server.Port(), Peer(2));
    ASSERT_TRUE(underWay.Write("GET /streaming HTTP/1.1\r\n\r\n"));
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n";
    EXPECT_EQ(underWay.Read(head.size()), head);
    bool busy = false;
    // The unanswered request sends nothing back that the client could wait for, so the test asks
    // the chain until both pointers are set.
    for (int i = 0; i < 1000 && !busy; ++i)
        server.OnChain([&] { busy = unanswered && streaming; });
    ASSERT_TRUE(busy);

    std::vector<std::unique_ptr<RawClient>> holders = Holders(server, 2, 1, 2);
    // The temporary vector lives until the loop ends, so its pointers can be moved out one by one.
    for (auto& holder : Holders(server, 3, 2, 4))
        holders.push_back(std::move(holder));
    AwaitConnections(server, 12);
    ASSERT_EQ(server.connections, 12);
    // The silent holders are now stalled past 5000 ms. The two busy connections are older still,
    // so picking by age alone would close one of them.
    server.clock.Advance(6000);

    RawClient client(server.Port(), Peer(5));
    ASSERT_TRUE(client.Write("GET /new HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.Read(RawAnswer("/new").size()), RawAnswer("/new"));

    // Both busy connections still get the rest of their answers.
    AnswerRaw(*unanswered, "late");
    EXPECT_EQ(inFlight.Read(RawAnswer("late").size()), RawAnswer("late"));
    // The stream goes on where it stopped: just the chunk of 4 bytes and the end, with no second
    // head.
    streaming->SendBody("last", true);
    const std::string rest = "4\r\nlast\r\n0\r\n\r\n";
    EXPECT_EQ(underWay.Read(rest.size()), rest);
    // The references are dropped on the chain thread while the server still runs, not by the test
    // thread at the end of the scope.
    server.OnChain([&] {
        unanswered.reset();
        streaming.reset();
    });
}

TEST(WebServerTest, BadInputAndLimitsGetTheirAnswerOrAClose)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string answerStart;
        // 0 means the input itself must bring the answer and the close. Otherwise answerStart is
        // what arrives before the clock moves, and the close must then come without a further
        // byte.
        ULONGLONG advance;
    };
    // The chunked body passes the limit by its second chunk: hexadecimal 100000 is 1048576 bytes,
    // and one more follows. The garbage is built with its length, 11, because it contains zero
    // bytes that would end a plain C string.
    const Case cases[] = {
        {"oversized head", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431 ", 0},
        {"oversized body announced", "POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", "HTTP/1.1 413 ", 0},
        {"body of 2^63 bytes announced", "POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
         "HTTP/1.1 413 ", 0},
        {"body beyond 64 bits announced", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n",
         "HTTP/1.1 413 ", 0},
        {"oversized chunked body",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + std::string(0x100000, 'b')
             + "\r\n1\r\nc\r\n",
         "HTTP/1.1 413 ", 0},
        {"Content-Length with Transfer-Encoding",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400 ", 0},
        {"chunk data not followed by its line end",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n", "HTTP/1.1 400 ", 0},
        {"a transfer coding besides chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 501 ", 0},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), "HTTP/1.1 400 ", 0},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 ", 0},
        {"a head that trickles past 30 s", "GET / HT", "", 31000},
        {"an idle keep-alive connection past 30 s", "GET / HTTP/1.1\r\n\r\n", RawAnswer("ok"), 31000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        std::string badMethod;
        server.handler->onRequest = [](WebConnection& connection, const HttpMessage&) { AnswerRaw(connection, "ok"); };
        server.handler->onBadRequest = [&](WebConnection&, const HttpMessage& partial) { badMethod = partial.method; };
        RawClient client(server.Port());
        // A server that refuses a large body may close while the client is still writing, so a
        // failed write is accepted above 65536 bytes. Of these cases only the oversized chunked
        // body is that long.
        ASSERT_TRUE(client.Write(c.bytes) || c.bytes.size() > 65536);
        if (c.advance != 0) {
            if (!c.answerStart.empty()) {
                EXPECT_EQ(client.Read(c.answerStart.size()), c.answerStart);
            }
            // The connection must exist before the clock moves, or its time limit would start
            // after the advance and never run out.
            for (int i = 0; i < 1000 && server.connections == 0; ++i)
                server.OnChain([] {});
            server.OnChain([] {});
            server.clock.Advance(c.advance);
        }
        bool closed = false;
        const std::string answer = client.ReadToClose(&closed);
        EXPECT_TRUE(closed);
        if (c.advance == 0) {
            EXPECT_EQ(answer.substr(0, c.answerStart.size()), c.answerStart);
        } else {
            EXPECT_EQ(answer, "");
        }
        // The refused request is handed to the handler with what was parsed of it, the method
        // spelled as it was sent.
        if (std::string(c.what) == "lower-case method") {
            EXPECT_EQ(badMethod, "get");
        }
    }
}

// A file in memory holding the bytes, for answers sent as file ranges.
std::shared_ptr<const UniqueFd> MemoryFile(const std::string& bytes)
{
    // The file has no name and lives only as long as something refers to it, so there is nothing
    // to clean up.
    auto file = std::make_shared<const UniqueFd>(memfd_create("range", MFD_CLOEXEC));
    // A short write counts as a failure too, so a non-null result holds all the bytes. Callers
    // check for null.
    if (!*file || write(file->Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return nullptr;
    return file;
}

// Bytes that show a misplaced piece. i * 7 alone repeats every 256 bytes; i / 4099 shifts the
// pattern by one every 4099. Byte 4352 is 1, where the plain pattern would give 0 as at byte 0.
std::string NumberedBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    return bytes;
}

TEST(WebServerTest, AFilePieceQueuedBehindEarlierSendsGoesOutInOrderAndEndsTheConnectionWhenTheFileShrinks)
{
    const std::string content = NumberedBytes(16 << 20);
    // The range starts at byte 1 and stops one short of the end, so a wrong offset or length
    // changes the bytes received.
    const std::size_t length = content.size() - 2;
    // More than the socket takes while the client reads nothing, so the piece queues behind it.
    const std::string earlier(16 << 20, '<');
    char earlierSize[24];
    std::snprintf(earlierSize, sizeof(earlierSize), "%zx\r\n", earlier.size());
    char size[24];
    // The trailing ">" belongs to the same chunk as the range, hence one more: 16777214 + 1 is
    // ffffff in hexadecimal.
    std::snprintf(size, sizeof(size), "%zx\r\n", length + 1);
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string whole =
        head + earlierSize + earlier + "\r\n" + size + content.substr(1, length) + ">\r\n0\r\n\r\n";

    // Room in the queue for what the socket does not take of the earlier bytes.
    WebServerLimits limits;
    // 64 MiB, well above the 16 MiB sent first, so the queue does not reach its limit and close
    // the connection.
    limits.maxQueuedBytes = 64 << 20;
    TestServer server(12, limits);
    std::shared_ptr<const UniqueFd> file;
    // Starts as Closed, so the later check for Queued cannot pass unless the piece was really
    // handed over.
    std::atomic<PieceResult> rangeResult{PieceResult::Closed};
    // The handler refers to the file variable itself, so the second half of the test can put in a
    // new file before its client connects.
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage&) {
        // From another thread, as the stream reader sends; the client reads nothing yet.
        std::thread([&, held = connection.shared_from_this()] {
            held->SendStreamHead(200, "OK", "");
            held->SendBody(earlier, false);
            // The range and the ">" after it travel as one piece and become one chunk.
            FilePiece piece = held->MakeFilePiece(FileRange{file, 1, length}, ">");
            const UniqueFd handle = held->WaitHandle();
            // As earlier bytes are still queued, the piece joins them and the result is Queued;
            // the sender has nothing to retry.
            rangeResult = held->SendFilePiece(piece, handle.Get());
            held->SendBody("", true);
        }).join();
    };
    const std::string request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";

    // Every byte in order, the range going out as the client drains the socket.
    file = MemoryFile(content);
    ASSERT_TRUE(file);
    {
        RawClient client(server.Port());
        ASSERT_TRUE(client.Write(request));
        bool closed = false;
        const std::string received = client.ReadToClose(&closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(PieceResult::Queued, rangeResult);
        EXPECT_EQ(whole.size(), received.size());
        // Compared as a truth value, since EXPECT_EQ would print both strings of about 32 MiB on a
        // failure.
        EXPECT_TRUE(received == whole);
    }

    // A file that shrinks under the queued range: the answer stops short, the connection closes.
    file = MemoryFile(content);
    ASSERT_TRUE(file);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Write(request));
    // One MiB proves that the answer is under way, while most of the 16 MiB that precede the range
    // are still unread.
    std::string received = client.Read(1 << 20);
    ASSERT_EQ(std::size_t{1} << 20, received.size());
    // Cuts the file to 4 MiB, while the range reaches nearly to 16 MiB. The chunk size is already
    // fixed, so the missing bytes cannot be taken back and closing is the way to tell the client.
    ASSERT_EQ(0, ftruncate(file->Get(), 4 << 20));
    bool closed = false;
    received += client.ReadToClose(&closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(received.size(), whole.size());
    // Whatever arrived must be an exact beginning of the full answer, with no filler in place of
    // the lost bytes.
    EXPECT_TRUE(received == whole.substr(0, received.size()));
}

TEST(WebServerTest, AFilePieceStaysWithItsSenderWhileTheSocketIsFullAndOtherSendsWaitBehindIt)
{
    const std::string content = NumberedBytes(16 << 20);
    char size[24];
    std::snprintf(size, sizeof(size), "%zx\r\n", content.size() + 1);
    const std::string whole = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + content
        + ">\r\n4\r\ntail\r\n0\r\n\r\n";

    TestServer server;
    const std::shared_ptr<const UniqueFd> file = MemoryFile(content);
    ASSERT_TRUE(file);
    // Only the sender thread touches this until it is joined, so it needs no lock.
    std::vector<PieceResult> results;
    // Starts as Sent, so the check for Queued depends on the send having happened.
    std::atomic<SendResult> tailResult{SendResult::Sent};
    std::thread sender;
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage&) {
        // From another thread, as the stream reader sends; the client reads nothing yet.
        sender = std::thread([&, held = connection.shared_from_this()] {
            held->SendStreamHead(200, "OK", "");
            FilePiece piece = held->MakeFilePiece(FileRange{file, 0, content.size()}, ">");
            const UniqueFd handle = held->WaitHandle();
            // No earlier bytes are queued here, so the piece is not taken over when the socket
            // fills: the result is Blocked and the sender keeps the rest.
            results.push_back(held->SendFilePiece(piece, handle.Get()));
            // Another sender while the piece is out: its bytes wait behind the piece.
            tailResult = held->SendBody("tail", true);
            // The same piece is offered again each time the socket may take more, so it has to
            // carry its own progress. After at most 10 s without room the loop tries once more
            // anyway.
            while (results.back() == PieceResult::Blocked) {
                pollfd entry{handle.Get(), POLLOUT, 0};
                poll(&entry, 1, 10000);
                results.push_back(held->SendFilePiece(piece, handle.Get()));
            }
        });
    };
    RawClient client(server.Port());
    ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\nConnection: close\r\n\r\n"));
    // Real time, not the manual clock: the sender gets to fill the socket while nobody reads,
    // which makes the first result Blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool closed = false;
    const std::string received = client.ReadToClose(&closed);
    // Must come before the results are read, as the thread may still be adding to them.
    sender.join();
    EXPECT_TRUE(closed);
    ASSERT_GE(results.size(), std::size_t{2});
    EXPECT_EQ(PieceResult::Blocked, results.front());
    EXPECT_EQ(PieceResult::Sent, results.back());
    EXPECT_EQ(SendResult::Queued, tailResult);
    EXPECT_EQ(whole.size(), received.size());
    EXPECT_TRUE(received == whole);
}

TEST(WebServerTest, AStalledReaderLosesItsConnectionInsteadOfFillingMemory)
{
    TestServer server;
    std::atomic<int> piecesSent{0};
    std::atomic<bool> sawClosed{false};
    std::thread producer;
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage&) {
        producer = std::thread([&, held = connection.shared_from_this()] {
            held->SendStreamHead(200, "OK", "");
            const std::string piece(1 << 20, 'p');
            // Up to 100 pieces of 1 MiB to a client that never reads. The loop is bounded, so a
            // server that queued without limit would fail the check below instead of running on.
            for (int i = 0; i < 100; ++i) {
                if (held->SendBody(piece, false) == SendResult::Closed) {
                    sawClosed = true;
                    return;
                }
                ++piecesSent;
            }
        });
    };
    RawClient client(server.Port());
    ASSERT_TRUE(client.Write("GET /big HTTP/1.1\r\n\r\n"));
    // Joining a std::thread that holds no thread throws, so the chain gets turns until the handler
    // has stored the producer.
    for (int i = 0; i < 1000 && !producer.joinable(); ++i)
        server.OnChain([] {});
    producer.join();
    EXPECT_TRUE(sawClosed);
    EXPECT_LT(piecesSent, 100);
}

TEST(WebServerTest, SendsFromAnotherThreadWhileTheClientLeavesAreSafe)
{
    TestServer server;
    std::vector<std::thread> producers;
    std::mutex producersLock;
    server.handler->onRequest = [&](WebConnection& connection, const HttpMessage&) {
        // Sent before the producer exists, so the head is ahead of every piece.
        connection.SendStreamHead(200, "OK", "");
        std::lock_guard hold(producersLock);
        producers.emplace_back([held = connection.shared_from_this()] {
            const std::string piece(512, 's');
            // Ends only when a send reports Closed; a server that missed the client's leaving
            // would hang the joins below.
            while (held->SendBody(piece, false) != SendResult::Closed) {
            }
        });
    };
    for (int round = 0; round < 300; ++round) {
        RawClient client(server.Port());
        ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\n\r\n"));
        // The head is 47 bytes and a framed piece 5 + 512 + 2 = 519, together 566. Reading 600
        // therefore reaches into the second piece, so the producer is at work when the client goes
        // at the end of the round.
        client.Read(600);
    }
    // Every producer ends once the server has seen its client leave.
    std::lock_guard hold(producersLock);
    // The lock can be held across the joins because the producers themselves do not take it.
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(producers.size(), 300u);
}

} // namespace
