/*
 * Runs EventSubscriptions under load without the server around it, to show that its list stays
 * consistent when many threads use it at once. Four threads subscribe, renew and unsubscribe while
 * a fifth sends property changes, and the web client delivers them on its own chain. Answers that
 * no ordering of these steps could explain are counted in an atomic and checked after the threads
 * have joined. Finally the clock is moved past every timeout and the list is filled again to prove
 * its capacity.
 */
#include "LumaroDMS/EventSubscriptions.h"
#include "LumaroDMS/GenaMessages.h"
#include "support/TestHttpServer.h"
#include "platform/microstack/WebHelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace {

const std::uint32_t Loopback = htonl(INADDR_LOOPBACK);
const std::string CdsPath = "/ContentDirectory/event";

// The same 300 seconds go into every request. The renewal check and the clock step at the end both
// rely on that number.
HttpMessage Request(const char* method, const std::string& header, const std::string& value)
{
    HttpMessage request = HttpMessage::Request(method, CdsPath);
    request.AddHeader(header, value);
    request.AddHeader("TIMEOUT", "Second-300");
    return request;
}

std::string SidOf(const std::string& answer)
{
    std::smatch match;
    return std::regex_search(answer, match, std::regex("\r\nSID: ([^\r]*)\r\n")) ? match[1].str() : "";
}

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t DeadPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Loopback;
    // Port 0 lets the system choose a free port, which getsockname then reads back. Since the
    // socket is closed without ever listening, connections to that port are refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Subscribers come and go on four threads while the library's changes are sent every
// millisecond and deliveries complete (or fail, for the callbacks nobody answers).
TEST(EventStress, SubscribeRenewAndUnsubscribeWhileSending)
{
    web_test::RunningChain running;
    auto client = WebClient::Create(running.chain);
    auto subscriptions = std::make_shared<EventSubscriptions>(running.clock, client);
    test_support::TestHttpServer listener;
    test_support::HttpReply ok;
    ok.repeat = true;
    listener.Add(ok);
    const std::string liveCallback = "<" + listener.Url("/cb") + ">";
    const std::string deadCallback = "<http://127.0.0.1:" + std::to_string(DeadPort()) + "/cb>";

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<long> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::string> sids;
            // One thread has a callback that answers and three have one that refuses, so
            // successful and failed deliveries overlap.
            const std::string& callback = t == 0 ? liveCallback : deadCallback;
            for (unsigned i = 0; !stop; ++i) {
                const std::string answer =
                    subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", callback), Loopback);
                if (const std::string sid = SidOf(answer); !sid.empty()) {
                    sids.push_back(sid);
                    ++granted;
                } else if (answer != TooManySubscribersAnswer) {
                    // A full list is the one refusal that a well-formed subscription may meet
                    // here.
                    ++unexpected;
                }
                if (!sids.empty()) {
                    const std::string& renewed = sids[i % sids.size()];
                    const std::string renewal =
                        subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "SID", renewed), Loopback);
                    // Both answers are right: a failed delivery may have dropped the subscriber
                    // since it was granted, and its SID is then unknown.
                    if (renewal != SubscriptionGrantedAnswer(renewed, 300) && renewal != PreconditionFailedAnswer)
                        ++unexpected;
                }
                // Each thread gives up its oldest SID once it holds three, which keeps places
                // changing hands. The answer is not checked, because the subscriber may already be
                // gone.
                if (sids.size() > 2) {
                    subscriptions->AnswerUnsubscribe(Request("UNSUBSCRIBE", "SID", sids.front()));
                    sids.erase(sids.begin());
                }
            }
        });
    }
    std::thread sender([&] {
        for (unsigned id = 1; !stop; ++id) {
            subscriptions->Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", std::to_string(id)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    sender.join();

    EXPECT_EQ(unexpected, 0);
    // The list holds ten, so more than ten grants mean that places were freed and used again
    // during the run.
    EXPECT_GT(granted, 10);
    // The list is whole: once everyone has expired, exactly ten fit again.
    running.clock.Advance(301 * 1000);
    // The live callback matters: a refused delivery would free a place, and the eleventh
    // subscription could then succeed.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(SidOf(subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", liveCallback), Loopback))
                         .empty());
    EXPECT_EQ(subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", liveCallback), Loopback),
              TooManySubscribersAnswer);
}

} // namespace
