/*
 * Runs subscribe, renew and unsubscribe calls from four threads against one EventSubscriptions
 * while a timer on a separate chain keeps sending SystemUpdateID changes. Both sides count their
 * progress in atomics, and the test thread sleeps on a condition variable until enough has
 * happened. It then joins the subscriber threads, stops the device chain and checks that no answer
 * was unexpected. Last it moves the clock past the granted time and fills the list again.
 */
#include "GenaTestHelpers.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"
#include "platform/microstack/WebHelpers.h"
#include "upnp/gena/EventSubscriptions.h"
#include "upnp/gena/GenaMessages.h"
#include "upnp/ssdp/SsdpTestHelpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using gena_test::DeadPort;
using gena_test::SidOf;

using gena_test::CdsEventPath;
using ssdp_test::Loopback;

// TIMEOUT goes on each request, so a renewal asks for 300 seconds as well, which is the figure its
// expected answer carries.
HttpMessage Request(const char* method, const std::string& header, const std::string& value)
{
    HttpMessage request = HttpMessage::Request(method, CdsEventPath);
    request.AddHeader(header, value);
    request.AddHeader("TIMEOUT", "Second-300");
    return request;
}

// Subscribers come and go on four threads while the device chain sends the library's
// changes every millisecond and deliveries complete (or fail, for the callbacks nobody answers).
TEST(EventStress, SubscribeRenewAndUnsubscribeWhileSending)
{
    web_test::RunningChain running;
    auto client = WebClient::Create(running.chain);
    auto subscriptions = std::make_shared<EventSubscriptions>(running.clock, client);
    test_support::TestHttpServer listener;
    listener.Add(gena_test::Answering("200 OK"));
    const std::string liveCallback = gena_test::CallbackTo(listener);
    const std::string deadCallback = "<http://127.0.0.1:" + std::to_string(DeadPort()) + "/cb>";

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<long> granted{0};
    std::atomic<unsigned> systemUpdateId{0};
    // The stress ends once both sides have done enough, however slowly the machine runs.
    std::mutex progressLock;
    std::condition_variable progressed;
    // Both comparisons are strict: 11 grants and 3001 updates are the least that end the wait.
    const auto enoughDone = [&] { return granted > 10 && systemUpdateId > 3000; };
    const auto reportProgress = [&] {
        if (enoughDone()) {
            // The counters change without progressLock, so the notify takes it: the waiter either
            // sees the new values in its check or is already asleep and gets woken.
            std::lock_guard<std::mutex> lock(progressLock);
            progressed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::string> sids;
            const std::string& callback = t == 0 ? liveCallback : deadCallback;
            for (unsigned i = 0; !stop; ++i) {
                const std::string answer =
                    subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", callback), Loopback);
                if (const std::string sid = SidOf(answer); !sid.empty()) {
                    sids.push_back(sid);
                    ++granted;
                    reportProgress();
                } else if (answer != TooManySubscribersAnswer) {
                    ++unexpected;
                }
                if (!sids.empty()) {
                    // The loop count picks the SID, so renewals move over the held ones. Such a
                    // subscription may be gone by now, which is why PreconditionFailedAnswer is
                    // accepted beside the grant.
                    const std::string& renewed = sids[i % sids.size()];
                    const std::string renewal =
                        subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "SID", renewed), Loopback);
                    if (renewal != SubscriptionGrantedAnswer(renewed, 300) && renewal != PreconditionFailedAnswer)
                        ++unexpected;
                }
                // A thread can hold three SIDs for a moment, so the four together can want twelve
                // of the ten places. That is how TooManySubscribersAnswer can come up above
                // without being an error.
                if (sids.size() > 2) {
                    subscriptions->AnswerUnsubscribe(Request("UNSUBSCRIBE", "SID", sids.front()));
                    sids.erase(sids.begin());
                }
            }
        });
    }
    // The device chain: a timer that sets SystemUpdateID every millisecond.
    EventChain deviceChain;
    auto deviceTimers = TimerMonitor::Create(deviceChain);
    // Each run adds the next timer itself. tick refers to itself and to the locals by reference,
    // so they have to outlive deviceThread, which is joined before they go out of scope.
    std::function<void(std::intptr_t)> tick = [&](std::intptr_t) {
        subscriptions->Send(EventService::ContentDirectory,
                            PropertyText("SystemUpdateID", std::to_string(++systemUpdateId)));
        reportProgress();
        deviceTimers->AddMilliseconds(&systemUpdateId, 1, 0, tick);
    };
    deviceTimers->AddMilliseconds(&systemUpdateId, 1, 0, tick);
    std::thread deviceThread([&] { deviceChain.Run(); });

    {
        std::unique_lock<std::mutex> lock(progressLock);
        // A timeout is recorded but the test goes on to stop and join the threads. An ASSERT would
        // return here with joinable threads, and their destructors would end the process.
        EXPECT_TRUE(progressed.wait_for(lock, std::chrono::minutes(4), enoughDone));
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    deviceChain.Stop();
    deviceThread.join();

    EXPECT_EQ(unexpected, 0);
    // The list is whole: once everyone has expired, exactly ten fit again.
    running.clock.Advance(301 * 1000);
    // The clock has moved 301 seconds, one past the 300 granted, so no older subscription may
    // still take a place.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(
            SidOf(subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", liveCallback), Loopback)).empty());
    EXPECT_EQ(subscriptions->AnswerSubscribe(Request("SUBSCRIBE", "CALLBACK", liveCallback), Loopback),
              TooManySubscribersAnswer);
}

} // namespace
