/*
 * Runs a WebClient against servers on loopback and checks what each request's handler is told: how
 * often it is called, with which bytes, and how the exchange ends. The client shares the chain of
 * a TestServer, so client and server work on that chain's thread while the test body waits on its
 * own. Calls and PathLog therefore lock what they record, and tests wait for a recorded call or
 * let the chain take turns before they check. Timeouts are reached by moving the server's clock,
 * not by waiting.
 */
#include "WebHelpers.h"

#include "platform/microstack/WebClient.h"
#include "platform/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using web_test::AnswerRaw;
using web_test::TestServer;

// Kept in network byte order, as the socket addresses and the client's calls take it.
const std::uint32_t Loopback = htonl(INADDR_LOOPBACK);

// What one request's handler saw, call by call.
class Calls {
public:
    struct Seen {
        int code;
        int status; // -1 without a head
        std::string body;
        bool done;
    };

    // consume: how many bytes each call takes (all when negative); pauseAt: the
    // call that sets the pause flag (0 for none).
    WebClient::ResponseHandler Handler(long consume = -1, int pauseAt = 0)
    {
        return [this, consume, pauseAt](WebResponseCall& call) {
            std::lock_guard hold(lock_);
            // The bytes on offer lie between begin and end and are copied here, before begin is
            // moved, so the record shows what the call was given and not what it left.
            seen_.push_back(Seen{call.code, call.head != nullptr ? call.head->status : -1,
                                 std::string(call.body + call.begin, call.body + call.end), call.done});
            // Moving begin up to end takes everything; stopping short leaves the rest to be
            // offered again. The min keeps a consume larger than the body from passing end.
            call.begin = consume < 0 ? call.end : std::min(call.end, call.begin + static_cast<std::size_t>(consume));
            if (static_cast<int>(seen_.size()) == pauseAt)
                call.pause = true;
            changed_.notify_all();
        };
    }
    bool WaitForCalls(std::size_t count)
    {
        std::unique_lock hold(lock_);
        // The ten seconds only bound a failing test; the predicate is checked first, so calls that
        // already came are not missed.
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
    }
    bool WaitForDone()
    {
        std::unique_lock hold(lock_);
        // Looks at the last call alone, so a call recorded after the done one would make this wait
        // fail.
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return !seen_.empty() && seen_.back().done; });
    }
    std::vector<Seen> All()
    {
        std::lock_guard hold(lock_);
        return seen_;
    }
    int DoneCount()
    {
        std::lock_guard hold(lock_);
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [](const Seen& s) { return s.done; }));
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

HttpMessage Get(const std::string& path)
{
    HttpMessage request = HttpMessage::Request("GET", path);
    request.AddHeader("HOST", "127.0.0.1");
    return request;
}

// The request paths the server saw, in order.
class PathLog {
public:
    void Add(const std::string& path)
    {
        std::lock_guard hold(lock_);
        paths_.push_back(path);
    }
    std::vector<std::string> Paths()
    {
        std::lock_guard hold(lock_);
        return paths_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> paths_;
};

// The handler takes 2 bytes a call. Of "aaaa" it leaves "aa", which returns in front of the new
// bytes as "aabbbb"; of that it leaves "bbbb", which comes with the final call although the last
// piece from the server is empty.
TEST(WebClientTest, GrowingChunkedBodiesPresentUnconsumedBytesAgainAndEndOnce)
{
    TestServer server;
    auto client = WebClient::Create(server.chain);
    std::promise<std::shared_ptr<WebConnection>> connection;
    server.handler->onRequest = [&](WebConnection& c, const HttpMessage&) {
        c.SendStreamHead(200, "OK", "");
        c.SendBody("aaaa", false);
        // The shared pointer lets the test go on sending on this connection after the handler has
        // returned.
        connection.set_value(c.shared_from_this());
    };
    Calls calls;
    client->QueueRequest(Loopback, server.Port(), Get("/stream"), calls.Handler(2));
    const auto held = connection.get_future().get();
    // Each piece is sent only after the call for the one before, or two pieces could arrive
    // together and change the count of calls.
    ASSERT_TRUE(calls.WaitForCalls(1));
    held->SendBody("bbbb", false);
    ASSERT_TRUE(calls.WaitForCalls(2));
    held->SendBody("", true);
    ASSERT_TRUE(calls.WaitForDone());
    const auto seen = calls.All();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, "aaaa");
    EXPECT_EQ(seen[1].body, "aabbbb");
    EXPECT_EQ(seen[2].body, "bbbb");
    EXPECT_EQ(seen[2].status, 200);
    EXPECT_EQ(calls.DoneCount(), 1);
}

// Both requests are queued at once, and must be answered in that order over a single connection.
TEST(WebClientTest, RequestsToOneDestinationAreAnsweredInOrder)
{
    TestServer server;
    auto client = WebClient::Create(server.chain);
    server.handler->onRequest = [](WebConnection& c, const HttpMessage& request) { AnswerRaw(c, request.path); };
    Calls first;
    Calls second;
    std::vector<std::string> order;
    std::mutex orderLock;
    auto record = [&](Calls& calls, const char* name) {
        return [&, name, inner = calls.Handler()](WebResponseCall& call) {
            {
                std::lock_guard hold(orderLock);
                // The entry is made before inner reports the call, so once both waits below
                // return, order is complete and can be read without its lock.
                order.push_back(name + std::string(call.body + call.begin, call.body + call.end));
            }
            inner(call);
        };
    };
    client->QueueRequest(Loopback, server.Port(), Get("/1"), record(first, "a"));
    client->QueueRequest(Loopback, server.Port(), Get("/2"), record(second, "b"));
    ASSERT_TRUE(first.WaitForDone());
    ASSERT_TRUE(second.WaitForDone());
    EXPECT_EQ(order, (std::vector<std::string>{"a/1", "b/2"}));
    EXPECT_EQ(server.connections, 1);
}

TEST(WebClientTest, AnAnswerNamesTheConnectionsLocalAndPeerAddress)
{
    TestServer server;
    auto client = WebClient::Create(server.chain);
    server.handler->onRequest = [](WebConnection& c, const HttpMessage&) { AnswerRaw(c, "x"); };
    std::promise<std::pair<std::uint32_t, std::uint32_t>> addresses;
    std::promise<std::pair<std::uint32_t, std::uint32_t>> refused;
    client->QueueRequest(Loopback, server.Port(), Get("/"), [&](WebResponseCall& call) {
        // A promise can be set only once, so the handler waits for the final call.
        if (call.done)
            addresses.set_value({call.localAddress, call.peerAddress});
    });
    // Nothing listens on port 1 of loopback: no head, no addresses.
    client->QueueRequest(Loopback, 1, Get("/"), [&](WebResponseCall& call) {
        if (call.done)
            refused.set_value({call.localAddress, call.peerAddress});
    });
    EXPECT_EQ(addresses.get_future().get(), std::make_pair(Loopback, Loopback));
    // Both addresses are zero when no connection came about, so zero here cannot be taken for a
    // real peer.
    EXPECT_EQ(refused.get_future().get(), std::make_pair(0u, 0u));
}

TEST(WebClientTest, IdleConnectionsGiveWayToAWaitingDestination)
{
    TestServer first;
    TestServer second;
    for (TestServer* server : {&first, &second})
        server->handler->onRequest = [](WebConnection& c, const HttpMessage&) { AnswerRaw(c, "ok"); };
    // One connection at the most: the kept-alive one to the first server must go.
    auto client = WebClient::Create(first.chain, 1);
    Calls one;
    Calls two;
    client->QueueRequest(Loopback, first.Port(), Get("/"), one.Handler());
    // The first exchange has to be over, so that its connection is idle when the second request
    // needs the only place.
    ASSERT_TRUE(one.WaitForDone());
    client->QueueRequest(Loopback, second.Port(), Get("/"), two.Handler());
    ASSERT_TRUE(two.WaitForDone());
    EXPECT_EQ(two.All().back().body, "ok");
}

// Walks one client through the ways an exchange can end without a full answer: a refused connect,
// an address that is no host, a cancel of everything or of one owner's requests, and a pause by
// the handler. The steps share the server and the path log, so the last check covers them all.
TEST(WebClientTest, FailuresCancelAndPauseEndTheExchange)
{
    // A port nobody listens on: bound, never listening.
    UniqueFd unused(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Loopback;
    ASSERT_EQ(bind(unused.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::uint16_t closedPort = 0;
    // The kernel chose the port in bind, as the address asked for port 0; it is read back here.
    ASSERT_TRUE(LocalAddressOf(unused.Get(), nullptr, &closedPort));

    TestServer server;
    auto client = WebClient::Create(server.chain);
    PathLog paths;
    std::vector<std::shared_ptr<WebConnection>> held;
    server.handler->onRequest = [&](WebConnection& c, const HttpMessage& request) {
        paths.Add(request.path);
        if (request.path == "/hold") {
            held.push_back(c.shared_from_this());
        } else if (request.path == "/pause") {
            c.SendStreamHead(200, "OK", "");
            c.SendBody("first", false);
            held.push_back(c.shared_from_this());
        } else {
            AnswerRaw(c, "ok");
        }
    };

    Calls refused;
    client->QueueRequest(Loopback, closedPort, Get("/"), refused.Handler());
    ASSERT_TRUE(refused.WaitForDone());
    ASSERT_EQ(refused.All().size(), 1u);
    // A failed connect has code 0, just as a good answer does. Only the missing head, recorded as
    // -1, tells them apart.
    EXPECT_EQ(refused.All()[0].code, 0);
    EXPECT_EQ(refused.All()[0].status, -1);

    Calls hostName;
    // inet_addr does not look up names; it returns INADDR_NONE for this text. The request must
    // still end with one call and no head.
    client->QueueRequest(inet_addr("media-server.local"), 80, Get("/"), hostName.Handler());
    ASSERT_TRUE(hostName.WaitForDone());
    ASSERT_EQ(hostName.All().size(), 1u);
    EXPECT_EQ(hostName.All()[0].status, -1);

    Calls running;
    Calls queued;
    client->QueueRequest(Loopback, server.Port(), Get("/hold"), running.Handler());
    client->QueueRequest(Loopback, server.Port(), Get("/queued"), queued.Handler());
    // Every OnChain waits for one turn of the chain, so this loop lets it work until "/hold" has
    // reached the server. Without that, the cancel might find both requests still queued and never
    // test a running one.
    for (int i = 0; i < 1000 && paths.Paths().empty(); ++i)
        server.OnChain([] {});
    client->CancelDestination(Loopback, server.Port());
    ASSERT_TRUE(running.WaitForDone());
    ASSERT_TRUE(queued.WaitForDone());
    for (Calls* calls : {&running, &queued}) {
        ASSERT_EQ(calls->All().size(), 1u);
        EXPECT_EQ(calls->All()[0].code, WebClient::Cancelled);
        EXPECT_EQ(calls->All()[0].status, -1);
    }

    // A cancel of one owner's requests (one device of a host that serves several) leaves
    // the destination's other requests to go on.
    const int leaving = 0;
    // Only the addresses of leaving and staying count, as marks of the owner; their equal values
    // play no part.
    const int staying = 0;
    Calls leavingRunning;
    Calls stayingQueued;
    Calls leavingQueued;
    client->QueueRequest(Loopback, server.Port(), Get("/hold"), leavingRunning.Handler(), &leaving);
    client->QueueRequest(Loopback, server.Port(), Get("/other"), stayingQueued.Handler(), &staying);
    client->QueueRequest(Loopback, server.Port(), Get("/owned"), leavingQueued.Handler(), &leaving);
    // The log already holds the first "/hold", so the second one makes two entries.
    for (int i = 0; i < 1000 && paths.Paths().size() < 2; ++i)
        server.OnChain([] {});
    client->CancelDestination(Loopback, server.Port(), &leaving);
    ASSERT_TRUE(leavingRunning.WaitForDone());
    ASSERT_TRUE(leavingQueued.WaitForDone());
    ASSERT_TRUE(stayingQueued.WaitForDone());
    for (Calls* calls : {&leavingRunning, &leavingQueued}) {
        ASSERT_EQ(calls->All().size(), 1u);
        EXPECT_EQ(calls->All()[0].code, WebClient::Cancelled);
    }
    // The request of the other owner stood between the two cancelled ones and is still sent and
    // answered.
    EXPECT_EQ(stayingQueued.All().back().code, 0);
    EXPECT_EQ(stayingQueued.All().back().body, "ok");

    Calls paused;
    Calls after;
    // Takes all bytes and sets pause in its first call. No done call follows, so the test waits
    // for the next request instead.
    client->QueueRequest(Loopback, server.Port(), Get("/pause"), paused.Handler(-1, 1));
    client->QueueRequest(Loopback, server.Port(), Get("/after"), after.Handler());
    ASSERT_TRUE(after.WaitForDone());
    // Run on the chain, where the handler fills held, so the vector needs no lock. The late bytes
    // must not reach the paused handler, and the empty turn after them gives the chain time before
    // the count is checked.
    server.OnChain([&] { held.back()->SendBody("more", true); });
    server.OnChain([] {});
    ASSERT_EQ(paused.All().size(), 1u);
    EXPECT_EQ(paused.All()[0].body, "first");
    EXPECT_EQ(after.All().back().body, "ok");
    // "/queued" and "/owned" are missing because they were cancelled before they were written.
    EXPECT_EQ(paths.Paths(), (std::vector<std::string>{"/hold", "/hold", "/other", "/pause", "/after"}));
}

TEST(WebClientTest, ARequestIsNeverWrittenTwiceWhenTheServerCloses)
{
    // With the close announced, the client knows that the second request needs a new connection.
    // Without notice it may already have written it to the closing one, and then must report
    // failure and not send it again.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "Connection: close announced" : "closed without notice");
        TestServer server;
        auto client = WebClient::Create(server.chain);
        PathLog paths;
        server.handler->onRequest = [&](WebConnection& c, const HttpMessage& request) {
            paths.Add(request.path);
            if (request.path == "/first") {
                c.SendRaw(announced ? "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nA"
                                    : "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA",
                          true);
                c.Close();
            } else {
                AnswerRaw(c, "B");
            }
        };
        Calls first;
        Calls second;
        client->QueueRequest(Loopback, server.Port(), Get("/first"), first.Handler());
        client->QueueRequest(Loopback, server.Port(), Get("/second"), second.Handler());
        ASSERT_TRUE(first.WaitForDone());
        ASSERT_TRUE(second.WaitForDone());
        EXPECT_EQ(first.All().back().body, "A");
        const auto seen = paths.Paths();
        const long secondCount = std::count(seen.begin(), seen.end(), std::string("/second"));
        EXPECT_LE(secondCount, 1);
        const bool answered = second.All().back().status == 200;
        // Either outcome is allowed, but they must agree: an answer if the server saw the request
        // once, none if it never did.
        EXPECT_EQ(answered, secondCount == 1);
        if (announced) {
            EXPECT_TRUE(answered);
        }
        EXPECT_EQ(second.DoneCount(), 1);
    }
}

TEST(WebClientTest, ConnectAndProgressTimeOutOnTheChainClock)
{
    // A listener whose backlog is full: further connects stay pending.
    UniqueFd listener;
    ASSERT_EQ(ListenTcp(Loopback, 0, 0, listener), S_OK);
    std::uint16_t fullPort = 0;
    ASSERT_TRUE(LocalAddressOf(listener.Get(), nullptr, &fullPort));
    // The descriptors stay in the vector to the end of the test, because closing them could free
    // places in the queue. Whether each connect finished does not matter.
    std::vector<UniqueFd> fillers(4);
    for (UniqueFd& filler : fillers)
        ConnectTcp(Loopback, fullPort, filler);

    TestServer server;
    auto client = WebClient::Create(server.chain);
    // Atomic, since the handler counts on the chain thread while the test reads. It never answers,
    // which leaves the request waiting for progress.
    std::atomic<int> requests{0};
    server.handler->onRequest = [&](WebConnection&, const HttpMessage&) { ++requests; };

    Calls connecting;
    client->QueueRequest(Loopback, fullPort, Get("/"), connecting.Handler());
    Calls silent;
    client->QueueRequest(Loopback, server.Port(), Get("/silent"), silent.Handler());
    for (int i = 0; i < 1000 && requests == 0; ++i)
        server.OnChain([] {});
    // The silent request must have arrived before the clock moves, or it would be timed as a
    // connect as well.
    ASSERT_EQ(requests, 1);
    // This passes the limit for connecting but not the one for progress, so the silent request has
    // had no call yet. The further 20000 brings the total to 30001 and ends that one too.
    server.clock.Advance(10001);
    ASSERT_TRUE(connecting.WaitForDone());
    EXPECT_EQ(connecting.All().back().code, 0);
    EXPECT_EQ(connecting.All().back().status, -1);
    EXPECT_TRUE(silent.All().empty());
    server.clock.Advance(20000);
    ASSERT_TRUE(silent.WaitForDone());
    EXPECT_EQ(silent.All().back().status, -1);
}

} // namespace
