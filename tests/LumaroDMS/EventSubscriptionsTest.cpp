/*
 * Checks EventSubscriptions directly: requests are built as HttpMessage objects and handed over
 * with a peer address, and the answers come back as strings. Only the NOTIFYs travel over a real
 * connection, from the web client to listeners on 127.0.0.1. The tests therefore wait for a count
 * of requests and rely on one destination's requests arriving in the order they were queued.
 * Expiry is driven by moving the chain's clock, so no test waits for a timeout in real time.
 */
#include "LumaroDMS/EventSubscriptions.h"
#include "LumaroDMS/GenaMessages.h"
#include "support/TestHttpServer.h"
#include "platform/microstack/WebHelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <regex>

namespace {

using test_support::RecordedRequest;
using test_support::TestHttpServer;

const std::uint32_t Loopback = htonl(INADDR_LOOPBACK);
const std::string CdsPath = "/ContentDirectory/event";

std::string Header(const RecordedRequest& request, const std::string& name)
{
    for (const std::string& line : request.headerLines) {
        // Compares the name and the ": " behind it: for "SEQ" the first five characters of "SEQ:
        // 1" match and "1" is returned. The case has to match too.
        if (line.compare(0, name.size() + 2, name + ": ") == 0)
            return line.substr(name.size() + 2);
    }
    // Differs from an empty value, so a missing header cannot pass for one that is present but
    // blank.
    return "<none>";
}

std::string Envelope(const std::string& properties)
{
    // Supplies the first property's opening bracket and the last one's closing bracket, so a
    // caller passes "SystemUpdateID>5</SystemUpdateID". For several properties the caller closes
    // and reopens e:property in between.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
           "<e:property><"
        + properties + "></e:property></e:propertyset>";
}

std::string SidOf(const std::string& answer)
{
    std::smatch match;
    // A refusal has no SID line and gives an empty string, which the tests take as the sign that
    // nothing was granted.
    return std::regex_search(answer, match, std::regex("\r\nSID: ([^\r]*)\r\n")) ? match[1].str() : "";
}

std::string TimeoutOf(const std::string& answer)
{
    std::smatch match;
    // Keeps the "Second-" prefix, so the expected values are written as "Second-7200" and not as
    // bare numbers.
    return std::regex_search(answer, match, std::regex("\r\nTIMEOUT: ([^\r]*)\r\n")) ? match[1].str() : "";
}

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t DeadPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Loopback;
    // The zeroed address asks for port 0, so the system picks a free one. Binding without
    // listening and then closing leaves a port that refuses connections.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Answers every request with the status.
test_support::HttpReply Answering(const std::string& status)
{
    test_support::HttpReply reply;
    // One reply then serves every request of a test, however many NOTIFYs arrive.
    reply.repeat = true;
    reply.status = status;
    return reply;
}

class EventSubscriptionsTest : public ::testing::Test {
protected:
    void SetUp() override { listener.Add(Answering("200 OK")); }

    // The peer is an IPv4 address in network order and takes the place of the connection's remote
    // address. Without a timeout the header is left out altogether, which is a case of its own.
    std::string Subscribe(const std::string& path, const std::string& callback,
                          std::optional<std::string> timeout = std::nullopt, std::uint32_t peer = Loopback)
    {
        HttpMessage request = HttpMessage::Request("SUBSCRIBE", path);
        request.AddHeader("NT", "upnp:event");
        request.AddHeader("CALLBACK", callback);
        if (timeout)
            request.AddHeader("TIMEOUT", *timeout);
        return subscriptions->AnswerSubscribe(request, peer);
    }
    std::string Subscribe(const std::string& path = CdsPath) { return Subscribe(path, CallbackTo(listener)); }

    std::string Renew(const std::string& path, const std::string& sid, const std::string& timeout)
    {
        HttpMessage request = HttpMessage::Request("SUBSCRIBE", path);
        // Lower and mixed case on purpose: header names have to be found whatever their case.
        // There is no CALLBACK, since a renewal refers to an existing subscription.
        request.AddHeader("sid", sid);
        request.AddHeader("Timeout", timeout);
        return subscriptions->AnswerSubscribe(request, Loopback);
    }

    std::string Unsubscribe(const std::string& path, const std::string& sid)
    {
        HttpMessage request = HttpMessage::Request("UNSUBSCRIBE", path);
        request.AddHeader("SID", sid);
        return subscriptions->AnswerUnsubscribe(request);
    }

    static std::string CallbackTo(const TestHttpServer& server, const std::string& path = "/cb")
    {
        return "<" + server.Url(path) + ">";
    }

    // The order of these members matters: the client needs the chain, and the subscriptions need
    // both the clock and the client. They are destroyed the other way round, so the chain outlasts
    // its users.
    web_test::RunningChain running;
    std::shared_ptr<WebClient> client = WebClient::Create(running.chain);
    std::shared_ptr<EventSubscriptions> subscriptions =
        std::make_shared<EventSubscriptions>(running.clock, client);
    TestHttpServer listener;
};

TEST_F(EventSubscriptionsTest, NewSubscriptionIsGrantedAtMost7200SecondsAndGetsTheInitialEvent)
{
    // Asks for 100000 seconds to reach the limit of 7200, and puts a space in the path to see it
    // escaped as %20.
    const std::string answer = Subscribe(CdsPath, "<" + listener.Url("/cb path") + ">", "Second-100000");
    const std::string sid = SidOf(answer);
    EXPECT_TRUE(std::regex_match(sid, std::regex("^uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))) << sid;
    EXPECT_EQ(answer, SubscriptionGrantedAnswer(sid, 7200));

    ASSERT_TRUE(listener.WaitForRequests(1));
    const RecordedRequest notify = listener.Requests()[0];
    EXPECT_EQ(notify.requestLine, "NOTIFY /cb%20path HTTP/1.1");
    // The vectors are compared element by element, so the order of the headers is fixed as well as
    // their text.
    const std::vector<std::string> headers = {
        "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783",
        "HOST: 127.0.0.1:" + std::to_string(listener.Port()),
        "Content-Type: text/xml; charset=\"utf-8\"",
        "NT: upnp:event",
        "NTS: upnp:propchange",
        "SID: " + sid,
        "SEQ: 0",
        "Content-Length: " + std::to_string(notify.body.size()),
    };
    EXPECT_EQ(notify.headerLines, headers);
    EXPECT_EQ(notify.body, Envelope("ContainerUpdateIDs></ContainerUpdateIDs></e:property><e:property>"
                                    "<SystemUpdateID>0</SystemUpdateID"));
}

TEST_F(EventSubscriptionsTest, TimeoutsOfNewSubscriptions)
{
    // Anything but a positive number behind "Second-" falls back to 7200 seconds, including zero,
    // a negative number and one that overflows. Only the last case is granted as asked.
    const std::map<std::optional<std::string>, std::string> cases = {
        {std::nullopt, "Second-7200"},          {"Second-infinite", "Second-7200"},
        {"Second-abc", "Second-7200"},          {"1800", "Second-7200"},
        {"Second-0", "Second-7200"},            {"Second--5", "Second-7200"},
        {"Second-99999999999999999999", "Second-7200"}, {"Second-60", "Second-60"},
    };
    for (const auto& [timeout, granted] : cases) {
        const std::string answer = Subscribe("/PersonalVideoRecorder/event", CallbackTo(listener), timeout);
        EXPECT_EQ(TimeoutOf(answer), granted) << timeout.value_or("(none)");
        // Also shows that a SID from each of these answers is a real subscription, and leaves the
        // list empty for the next case.
        EXPECT_EQ(Unsubscribe("/PersonalVideoRecorder/event", SidOf(answer)), UnsubscribeAnswer(true));
    }
}

TEST_F(EventSubscriptionsTest, Renewal)
{
    const std::string sid = SidOf(Subscribe());
    // A renewal is not held to the 7200 seconds of a new subscription.
    EXPECT_EQ(Renew(CdsPath, sid, "Second-100000"), SubscriptionGrantedAnswer(sid, 100000));
    EXPECT_EQ(Renew(CdsPath, "uuid:00000000-0000-4000-8000-000000000000", "Second-60"), PreconditionFailedAnswer);
    // One trailing space is enough to make the SID unknown: it is compared exactly and not
    // trimmed.
    EXPECT_EQ(Renew(CdsPath, sid + " ", "Second-60"), PreconditionFailedAnswer);
    EXPECT_EQ(Renew("/Foo/event", sid, "Second-60"), PreconditionFailedAnswer);
    // The SID exists, but in the ContentDirectory's list. Each service looks only among its own
    // subscribers.
    EXPECT_EQ(Renew("/ConnectionManager/event", sid, "Second-60"), PreconditionFailedAnswer);
}

TEST_F(EventSubscriptionsTest, OtherServicesInitialEvents)
{
    // Has to come before the subscription, because the initial event is made from the properties
    // set at that time.
    subscriptions->SetInitialProperties(EventService::ConnectionManager,
                                        ConnectionManagerInitialProperties("http-get:*:*:*", "", ""));
    EXPECT_EQ(TimeoutOf(Subscribe("/PersonalVideoRecorder/event")), "Second-7200");
    const std::string cmSid = SidOf(Subscribe("/ConnectionManager/event"));
    // One connection's requests arrive in queue order: no NOTIFY came before this one.
    ASSERT_TRUE(listener.WaitForRequests(1));
    const RecordedRequest notify = listener.Requests()[0];
    EXPECT_EQ(Header(notify, "SID"), cmSid);
    EXPECT_EQ(notify.body,
              Envelope("SourceProtocolInfo>http-get:*:*:*</SourceProtocolInfo></e:property><e:property>"
                       "<SinkProtocolInfo></SinkProtocolInfo></e:property><e:property>"
                       "<CurrentConnectionIDs></CurrentConnectionIDs"));
    // Goes to the ConnectionManager's subscriber alone, although the recorder's subscriber has the
    // same callback. SEQ moves from 0 in the initial event to 1.
    subscriptions->Send(EventService::ConnectionManager, PropertyText("CurrentConnectionIDs", "0"));
    ASSERT_TRUE(listener.WaitForRequests(2));
    EXPECT_EQ(Header(listener.Requests()[1], "SEQ"), "1");
    EXPECT_EQ(Header(listener.Requests()[1], "SID"), cmSid);
}

TEST_F(EventSubscriptionsTest, AtMostTenSubscribersAndUnsubscribe)
{
    std::vector<std::string> sids;
    for (int i = 0; i < 10; ++i) {
        sids.push_back(SidOf(Subscribe()));
        ASSERT_FALSE(sids.back().empty());
    }
    EXPECT_EQ(Subscribe(), TooManySubscribersAnswer);
    // Other services have lists of their own.
    EXPECT_FALSE(SidOf(Subscribe("/ConnectionManager/event")).empty());

    EXPECT_EQ(Unsubscribe(CdsPath, "uuid:00000000-0000-4000-8000-000000000000"), UnsubscribeAnswer(false));
    // The full SID has 41 characters, so this one lacks only its last digit and still must not
    // match.
    EXPECT_EQ(Unsubscribe(CdsPath, sids[3].substr(0, 40)), UnsubscribeAnswer(false));
    EXPECT_EQ(Unsubscribe("/Foo/event", sids[3]), UnsubscribeAnswer(false));
    EXPECT_EQ(Unsubscribe("/ConnectionManager/event", sids[3]), UnsubscribeAnswer(false));
    EXPECT_EQ(Unsubscribe(CdsPath, sids[3]), UnsubscribeAnswer(true));
    // The first call removed the entry, so the same SID is unknown the second time.
    EXPECT_EQ(Unsubscribe(CdsPath, sids[3]), UnsubscribeAnswer(false));
    // One place was freed, so exactly one more subscription fits before the list is full again.
    EXPECT_FALSE(SidOf(Subscribe()).empty());
    EXPECT_EQ(Subscribe(), TooManySubscribersAnswer);
}

TEST_F(EventSubscriptionsTest, NoNotifyAfterUnsubscribe)
{
    const std::string gone = SidOf(Subscribe());
    const std::string stays = SidOf(Subscribe());
    EXPECT_EQ(Unsubscribe(CdsPath, gone), UnsubscribeAnswer(true));
    // Two changes make four requests in all: both initial events and two for the subscriber that
    // stays. A NOTIFY to the one that left would take one of the checked positions.
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "5"));
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "6"));
    // One destination's requests arrive in queue order, so none for the gone one is left.
    ASSERT_TRUE(listener.WaitForRequests(4));
    const std::vector<RecordedRequest> requests = listener.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Header(requests[0], "SID"), gone);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(Header(requests[i], "SID"), stays) << i;
        // The request at index 1 is the remaining subscriber's initial event with SEQ 0, and the
        // two changes follow with 1 and 2.
        EXPECT_EQ(Header(requests[i], "SEQ"), std::to_string(i - 1)) << i;
    }
}

TEST_F(EventSubscriptionsTest, RefusedSubscriptions)
{
    const std::string port = std::to_string(listener.Port());
    const struct {
        std::string path;
        std::string callback;
        // Varied apart from the callback, so that a valid callback can be refused only because the
        // request came from another address.
        std::uint32_t peer;
        std::string_view answer;
    } cases[] = {
        {"/Foo/event", CallbackTo(listener), Loopback, InvalidServiceNameAnswer},
        {CdsPath, "<127.0.0.1:" + port + "/>", Loopback, PreconditionFailedAnswer},
        // A host other than the peer, even on this machine.
        {CdsPath, "<http://127.0.0.2:" + port + "/>", Loopback, PreconditionFailedAnswer},
        {CdsPath, CallbackTo(listener), inet_addr("192.0.2.9"), PreconditionFailedAnswer},
        {CdsPath, "<http://localhost:" + port + "/>", Loopback, PreconditionFailedAnswer},
        {CdsPath, "<http://127.0.0.1:70000/>", Loopback, PreconditionFailedAnswer},
    };
    // The last case uses port 70000, which is above the highest port, 65535, and has to be refused
    // and not wrapped to some other port.
    for (const auto& c : cases)
        EXPECT_EQ(Subscribe(c.path, c.callback, std::nullopt, c.peer), c.answer) << c.callback;
    // Has neither a CALLBACK nor a SID, so it is neither a new subscription nor a renewal that
    // could be granted.
    const HttpMessage noCallback = HttpMessage::Request("SUBSCRIBE", CdsPath);
    EXPECT_EQ(subscriptions->AnswerSubscribe(noCallback, Loopback), PreconditionFailedAnswer);

    // Nothing was subscribed: the first NOTIFY to arrive is the granted one's.
    const std::string sid = SidOf(Subscribe());
    ASSERT_TRUE(listener.WaitForRequests(1));
    EXPECT_EQ(Header(listener.Requests()[0], "SID"), sid);
}

TEST_F(EventSubscriptionsTest, ExpiredSubscribersGetNothingAndLeaveAtTheNextNewSubscription)
{
    // Listed last, so that NOTIFYs to the expired ones would be queued before its own.
    const std::string kept = SidOf(Subscribe(CdsPath, CallbackTo(listener), "Second-600"));
    // Together with the lasting one these fill the list of ten, so the nine subscriptions at the
    // end fit only if the expired ones are cleared.
    for (int i = 0; i < 9; ++i)
        Subscribe(CdsPath, CallbackTo(listener), "Second-60");
    // All initial events have to be in first, so that indexes 10 and 11 below are the two changes.
    ASSERT_TRUE(listener.WaitForRequests(10));

    // 61 seconds is past the nine timeouts of 60 and well short of the 600 of the one that is
    // kept.
    running.clock.Advance(61 * 1000);
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "3"));
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "4"));
    ASSERT_TRUE(listener.WaitForRequests(12));
    const std::vector<RecordedRequest> requests = listener.Requests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(Header(requests[10], "SID"), kept);
    EXPECT_EQ(Header(requests[10], "SEQ"), "1");
    EXPECT_EQ(Header(requests[11], "SID"), kept);

    // The expired ones still fill the list until a new subscription clears them out.
    EXPECT_EQ(Renew(CdsPath, kept, "Second-600"), SubscriptionGrantedAnswer(kept, 600));
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(SidOf(Subscribe()).empty()) << i;
    // The kept subscriber and the nine new ones make ten, which shows that clearing out the
    // expired ones did not remove it.
    EXPECT_EQ(Subscribe(), TooManySubscribersAnswer);
}

TEST_F(EventSubscriptionsTest, FailedDeliveryDropsTheSubscriber)
{
    for (int i = 0; i < 9; ++i)
        Subscribe();
    const std::uint16_t deadPort = DeadPort();
    EXPECT_FALSE(SidOf(Subscribe(CdsPath, "<http://127.0.0.1:" + std::to_string(deadPort) + "/>")).empty());
    ASSERT_TRUE(listener.WaitForRequests(9));
    // Its slot is free once the refused NOTIFY has completed.
    std::string answer;
    // The refusal completes on the chain, at a time the test cannot know. Each attempt that finds
    // the list full hands the chain an empty task and tries again, and the limit turns a place
    // that is never freed into a failure.
    for (int attempt = 0; attempt < 1000 && SidOf(answer).empty(); ++attempt) {
        answer = Subscribe();
        if (SidOf(answer).empty())
            running.OnChain([] {});
    }
    EXPECT_FALSE(SidOf(answer).empty());

    // Now listens on the port that was dead. The system completes connections to a listening
    // socket even if nobody accepts them, so one attempt would make the socket readable.
    const int watch = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Loopback;
    address.sin_port = htons(deadPort);
    ASSERT_EQ(bind(watch, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(watch, 4), 0);
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "9"));
    // Nine initial events, that of the replacement, and one change for each of the ten subscribers
    // make twenty.
    ASSERT_TRUE(listener.WaitForRequests(20));
    running.OnChain([] {});
    pollfd entry{watch, POLLIN, 0};
    // Zero means that 100 ms passed without a waiting connection, so the dropped subscriber was
    // sent nothing.
    EXPECT_EQ(poll(&entry, 1, 100), 0);
    close(watch);
}

TEST_F(EventSubscriptionsTest, AnyAnswerCountsAsDelivered)
{
    TestHttpServer refusing;
    // An error status is still an answer. Only a delivery that fails to get one drops the
    // subscriber, so the renewal at the end has to be granted.
    refusing.Add(Answering("412 Precondition Failed"));
    const std::string sid = SidOf(Subscribe(CdsPath, CallbackTo(refusing)));
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "1"));
    // The second NOTIFY went out after the first one's answer had completed.
    ASSERT_TRUE(refusing.WaitForRequests(2));
    EXPECT_EQ(Renew(CdsPath, sid, "Second-60"), SubscriptionGrantedAnswer(sid, 60));
}

TEST_F(EventSubscriptionsTest, NothingIsSentAfterClose)
{
    const std::string sid = SidOf(Subscribe());
    subscriptions->Close();
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "1"));
    // After Close the SID is treated like an unknown one, even though its time has not run out.
    EXPECT_EQ(Renew(CdsPath, sid, "Second-60"), PreconditionFailedAnswer);
    // The initial event was queued before Close and still arrives. The empty chain task then gives
    // a wrongly sent change a chance to show up before the count is checked.
    ASSERT_TRUE(listener.WaitForRequests(1));
    running.OnChain([] {});
    EXPECT_EQ(listener.Requests().size(), 1u);
}

} // namespace
