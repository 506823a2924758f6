// The media server in this process, in a private network namespace, with its
// timers on a manual clock: the announcement cycle and the address changes.
#include "DmsTestHelpers.h"
#include "LumaroDMS/MediaServer.h"
#include "platform/microstack/WebHelpers.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

namespace {

using dms_test::Containing;
using dms_test::Datagram;
using dms_test::SsdpSocket;
using dms_test::WaitUntil;
using Datagrams = std::vector<Datagram>;
using namespace std::chrono_literals;

class DmsNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        MediaServer::Options options;
        options.clock = &clock_;
        server_ = std::make_unique<MediaServer>(options);
    }

    void TearDown() override
    {
        if (server_)
            server_->Stop();
    }

    void Start()
    {
        bool stopped = false;
        ASSERT_EQ(server_->Start(&stopped), S_OK);
        ASSERT_FALSE(stopped);
        stack_ = server_->Stack();
        ASSERT_TRUE(stack_);
    }

    static std::size_t Alive(const Datagrams& got) { return Containing(got, "ssdp:alive").size(); }

    // Returns once chain 1 has finished the pass it is in: the answer to a request
    // comes from a later link or pass, so the announcements seen so far have re-armed.
    static void AwaitChainPass()
    {
        web_test::RawClient client(61210);
        ASSERT_TRUE(client.Write("GET / HTTP/1.0\r\n\r\n"));
        ASSERT_FALSE(client.ReadToClose().empty());
    }

    dms_test::DmsFolders folders_;
    ManualClock clock_;
    std::unique_ptr<MediaServer> server_;
    std::shared_ptr<UPnPStack> stack_;
};

TEST_F(DmsNetworkTest, AnnouncementsComeWithinHalfASecondAndRepeatWithinHalfTheMaxAge)
{
    SsdpSocket listener = SsdpSocket::Listener();
    Start();
    ASSERT_TRUE(listener.CollectUntil([](const Datagrams& got) { return got.size() >= 12; }));
    ASSERT_TRUE(WaitUntil([&] { return stack_->ArmedAnnouncements() == 6; }));

    clock_.Advance(499);
    EXPECT_TRUE(listener.CollectUntil([](const Datagrams& got) { return Alive(got) >= 12; }));
    AwaitChainPass();
    clock_.Advance(449 * 1000);
    listener.CollectUntil([](const Datagrams&) { return false; }, 200ms);
    EXPECT_EQ(Alive(listener.Received()), 12u);
    clock_.Advance(451 * 1000);
    EXPECT_TRUE(listener.CollectUntil([](const Datagrams& got) { return Alive(got) >= 24; }));
    EXPECT_TRUE(WaitUntil([&] { return stack_->ArmedAnnouncements() == 6; }));
}

TEST_F(DmsNetworkTest, AddressChangesReplaceTheArmedAnnouncements)
{
    ASSERT_TRUE(AddVethPair("192.0.2.1/24"));
    Start();
    ASSERT_TRUE(WaitUntil([&] { return stack_->ArmedAnnouncements() == 6; }));
    for (int change = 1; change <= 3; ++change) {
        ASSERT_TRUE(RunIpCommand("addr add 192.0.2." + std::to_string(10 + change) + "/24 dev " + VethName));
        ASSERT_TRUE(WaitUntil([&] { return stack_->InterfaceUpdates() >= change; })) << change;
    }
    // The old cycles are gone: six timers, not six per change.
    EXPECT_TRUE(WaitUntil([&] { return stack_->ArmedAnnouncements() == 6; })) << stack_->ArmedAnnouncements();
}

TEST_F(DmsNetworkTest, AtMostSixtyFourSearchRepliesWait)
{
    // A stack of its own whose chain starts only once every search is queued, so that
    // none is answered before the last one is read.
    EventChain chain(clock_);
    UPnPStack::Config config;
    config.udn = "0a1b2c3d-4e5f-00112233445566778899";
    config.port = 0;
    config.admits = [](std::uint32_t) { return true; };
    std::shared_ptr<UPnPStack> stack;
    ASSERT_EQ(UPnPStack::Create(
                  chain, config, [](WebConnection&) { return std::make_shared<web_test::ScriptedHandler>(); }, &stack),
              S_OK);
    SsdpSocket searcher = SsdpSocket::Searcher();
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(searcher.SendSearch("urn:schemas-upnp-org:device:MediaServer:1", "5"));
    std::thread runner([&] { chain.Run(); });
    // The replies due at once come after every search was read in one go.
    searcher.CollectUntil([](const Datagrams& got) { return !got.empty(); }, 2000ms);
    clock_.Advance(5000);
    // Waits for the replies that may be sent, however slowly a loaded machine sends them,
    // then a little longer for any reply past the limit.
    searcher.CollectUntil([](const Datagrams& got) { return got.size() >= UPnPStack::MaxWaitingReplies; }, 20s);
    searcher.CollectUntil([](const Datagrams& got) { return got.size() > UPnPStack::MaxWaitingReplies; }, 500ms);
    chain.Stop();
    runner.join();
    EXPECT_EQ(searcher.Received().size(), UPnPStack::MaxWaitingReplies);
}

}
