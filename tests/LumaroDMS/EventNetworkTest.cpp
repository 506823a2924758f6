// Event subscriptions of the media server in this process, in a private network
// namespace, with its timers and subscription times on a manual clock.
#include "DmsTestHelpers.h"
#include "EventTestHelpers.h"
#include "LumaroDMS/MediaServer.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using gena_test::CallbackTo;
using gena_test::Header;
using gena_test::SidOf;
using test_support::RecordedRequest;
using namespace std::chrono_literals;

using dms_test::CdsEventPath;
using dms_test::ServerPort;

class EventNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        listener_.Add(gena_test::Answering("200 OK"));
        MediaServer::Options options;
        options.clock = &clock_;
        server_ = std::make_unique<MediaServer>(options);
        bool stopped = false;
        ASSERT_EQ(server_->Start(&stopped), S_OK);
        ASSERT_FALSE(stopped);
    }

    void TearDown() override
    {
        if (server_)
            server_->Stop();
    }

    std::string Subscribe(const std::string& timeout)
    {
        return gena_test::Exchange(ServerPort,
                                   gena_test::SubscribeRequest(CdsEventPath, CallbackTo(listener_), timeout));
    }

    // Moves the clock on in 100 ms steps, as the device chain's tick runs, until the
    // listener has the count of requests.
    bool AdvanceUntilRequests(std::size_t count)
    {
        for (int step = 0; step < 2000; ++step) {
            if (listener_.Requests().size() >= count)
                return true;
            clock_.Advance(100);
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    dms_test::DmsFolders folders_;
    ManualClock clock_;
    std::unique_ptr<MediaServer> server_;
    test_support::TestHttpServer listener_;
};

TEST_F(EventNetworkTest, ExpiredSubscriberGetsNoNotifyAndLeavesAtTheNextNewSubscription)
{
    // Listed last, so that a NOTIFY to the expiring one would be queued before its own.
    const std::string lasting = SidOf(Subscribe("Second-600"));
    const std::string expiring = SidOf(Subscribe("Second-60"));
    ASSERT_FALSE(lasting.empty());
    ASSERT_FALSE(expiring.empty());
    // The initial events leave a pause after the answers.
    ASSERT_TRUE(AdvanceUntilRequests(2));

    clock_.Advance(61 * 1000);
    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    ASSERT_TRUE(AdvanceUntilRequests(4));
    const std::vector<RecordedRequest> requests = listener_.Requests();
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(Header(requests[i], "SID"), lasting) << i;
        EXPECT_EQ(Header(requests[i], "SEQ"), std::to_string(i - 1)) << i;
    }

    // The expired subscriber still holds its place until a new subscription removes it.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(SidOf(Subscribe("Second-600")).empty()) << i;
    EXPECT_EQ(Subscribe("Second-600"), "HTTP/1.1 412 Too Many Subscribers\r\nContent-Length: 0\r\n\r\n");
}

} // namespace
