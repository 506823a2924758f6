// The subscriber lists on a web client of their own: what counts as delivered, and
// the close at the stack's destroy.
#include "upnp/gena/EventSubscriptions.h"
#include "GenaTestHelpers.h"
#include "platform/microstack/WebHelpers.h"
#include "upnp/gena/GenaMessages.h"
#include "upnp/ssdp/SsdpTestHelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using gena_test::Answering;
using gena_test::CallbackTo;
using gena_test::SidOf;
using test_support::TestHttpServer;

using gena_test::CdsEventPath;
using ssdp_test::Loopback;

// Fixture with a running chain, a web client on it, and a listener that answers 200. The order of
// the members matters: client takes the chain, and subscriptions takes the clock and the client,
// so running is built first and destroyed after them.
class EventSubscriptionsTest : public ::testing::Test {
protected:
    void SetUp() override { listener.Add(Answering("200 OK")); }

    // With a non-null held, AnswerSubscribe hands out the new subscriber there, and its events
    // wait until ReleaseHeld is called with it.
    std::string Subscribe(const std::string& path, const std::string& callback,
                          std::shared_ptr<EventSubscriber>* held = nullptr)
    {
        HttpMessage request = HttpMessage::Request("SUBSCRIBE", path);
        request.AddHeader("NT", "upnp:event");
        request.AddHeader("CALLBACK", callback);
        return subscriptions->AnswerSubscribe(request, Loopback, held);
    }
    std::string Subscribe(const std::string& path = CdsEventPath) { return Subscribe(path, CallbackTo(listener)); }

    // A renewal is a SUBSCRIBE that carries a SID and neither NT nor CALLBACK. The stress test
    // sends the same header names in capitals, so the lookup has to ignore case for both to work.
    std::string Renew(const std::string& path, const std::string& sid, const std::string& timeout)
    {
        HttpMessage request = HttpMessage::Request("SUBSCRIBE", path);
        request.AddHeader("sid", sid);
        request.AddHeader("Timeout", timeout);
        return subscriptions->AnswerSubscribe(request, Loopback);
    }

    web_test::RunningChain running;
    std::shared_ptr<WebClient> client = WebClient::Create(running.chain);
    std::shared_ptr<EventSubscriptions> subscriptions = std::make_shared<EventSubscriptions>(running.clock, client);
    TestHttpServer listener;
};

// A 412 from the callback is still an answer, so the subscription has to survive it. The renewal
// shows this: a dropped SID would get PreconditionFailedAnswer instead of a grant.
TEST_F(EventSubscriptionsTest, AnyAnswerCountsAsDelivered)
{
    TestHttpServer refusing;
    refusing.Add(Answering("412 Precondition Failed"));
    const std::string sid = SidOf(Subscribe(CdsEventPath, CallbackTo(refusing)));
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "1"));
    // The second NOTIFY went out after the first one's answer had completed.
    ASSERT_TRUE(refusing.WaitForRequests(2));
    EXPECT_EQ(Renew(CdsEventPath, sid, "Second-60"), SubscriptionGrantedAnswer(sid, 60));
}

TEST_F(EventSubscriptionsTest, NothingIsSentAfterClose)
{
    const std::string sid = SidOf(Subscribe());
    subscriptions->Close();
    subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", "1"));
    EXPECT_EQ(Renew(CdsEventPath, sid, "Second-60"), PreconditionFailedAnswer);
    // The one request expected is the initial NOTIFY, which subscribing had set off before Close.
    ASSERT_TRUE(listener.WaitForRequests(1));
    // Going through the chain once more gives a NOTIFY sent after Close the chance to show up
    // before the count.
    running.OnChain([] {});
    EXPECT_EQ(listener.Requests().size(), 1u);
}

TEST_F(EventSubscriptionsTest, HeldSubscriberGetsItsEventsInKeyOrderOnlyOnceReleased)
{
    const std::string early = SidOf(Subscribe());
    ASSERT_TRUE(listener.WaitForRequests(1));
    std::shared_ptr<EventSubscriber> held;
    const std::string late = SidOf(Subscribe(CdsEventPath, CallbackTo(listener), &held));
    ASSERT_TRUE(held);

    // One destination takes its NOTIFYs in queue order, and the newer subscriber comes
    // first in the list: had its NOTIFYs been handed over, they would arrive first.
    for (const char* id : {"1", "2"})
        subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", id));
    // These three belong to the early subscriber: its initial properties, then ids 1 and 2.
    ASSERT_TRUE(listener.WaitForRequests(3));
    running.OnChain([] {});
    ASSERT_EQ(listener.Requests().size(), 3u);

    subscriptions->ReleaseHeld(held);
    ASSERT_TRUE(listener.WaitForRequests(6));
    const std::vector<test_support::RecordedRequest> requests = listener.Requests();
    const std::string bodies[] = {ContentDirectoryInitialProperties(), PropertyText("SystemUpdateID", "1"),
                                  PropertyText("SystemUpdateID", "2")};
    // Requests 0 to 2 are for early and 3 to 5 for late, and i % 3 gives both the SEQ and the
    // body. Request 4, for example, is late's SEQ 1 with SystemUpdateID 1, so the held events kept
    // their order behind the initial properties.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(gena_test::Header(requests[i], "SID"), i < 3 ? early : late) << i;
        EXPECT_EQ(gena_test::Header(requests[i], "SEQ"), std::to_string(i % 3)) << i;
        EXPECT_NE(requests[i].body.find(bodies[i % 3]), std::string::npos) << i;
    }
}

} // namespace
