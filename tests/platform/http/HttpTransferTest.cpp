#include "platform/http/HttpTransfer.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using test_support::HttpReply;
using test_support::TestHttpServer;

struct Outcome {
    http::TransferResult result;
    http::TransferResponse response;
    std::string body;
};

Outcome Fetch(http::TransferRequest request, const std::function<bool()>& stop = {})
{
    http::HttpTransfer transfer(std::move(request));
    Outcome outcome{transfer.Start(stop), {}, {}};
    if (outcome.result != http::TransferResult::Ok)
        return outcome;
    outcome.response = transfer.Response();
    char buffer[100];
    std::size_t count = 0;
    while ((outcome.result = transfer.Read(buffer, sizeof(buffer), &count, stop)) == http::TransferResult::Ok
           && count > 0)
        outcome.body.append(buffer, count);
    return outcome;
}

http::TransferRequest Get(const std::string& url)
{
    http::TransferRequest request;
    request.url = url;
    request.headers = {"Accept: */*", "X-Test: 1"};
    return request;
}

TEST(HttpTransferTest, SendsOnlyTheGivenHeadersAndReadsTheBodyInPieces)
{
    TestHttpServer server;
    server.Add(HttpReply::Ok(std::string(1000, 'a'), "text/html"));
    const Outcome outcome = Fetch(Get(server.Url("/page?x=1")));
    ASSERT_EQ(outcome.result, http::TransferResult::Ok);
    EXPECT_EQ(outcome.response.status, 200);
    EXPECT_EQ(outcome.response.contentType, "text/html");
    EXPECT_EQ(outcome.response.contentLength, 1000);
    EXPECT_EQ(outcome.body, std::string(1000, 'a'));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /page?x=1 HTTP/1.0");
    EXPECT_EQ(
        requests[0].headerLines,
        (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.Port()), "Accept: */*", "X-Test: 1"}));
}

TEST(HttpTransferTest, FollowsHttpRedirectsOnly)
{
    TestHttpServer server;
    server.Add(HttpReply::Redirect(server.Url("/moved")));
    server.Add(HttpReply::Ok("here"));
    const Outcome moved = Fetch(Get(server.Url("/start")));
    ASSERT_EQ(moved.result, http::TransferResult::Ok);
    EXPECT_EQ(moved.body, "here");
    EXPECT_EQ(moved.response.finalUrl, server.Url("/moved"));

    server.Add(HttpReply::Redirect("file:///etc/passwd"));
    EXPECT_EQ(Fetch(Get(server.Url("/evil"))).result, http::TransferResult::Failed);
    EXPECT_EQ(Fetch(Get("ftp://127.0.0.1/")).result, http::TransferResult::Failed);
}

TEST(HttpTransferTest, BodyCutShortFailsAfterTheBytesThatCame)
{
    TestHttpServer server;
    HttpReply cut;
    cut.headers = {"Content-Length: 500"};
    cut.chunks = {std::string(100, 'b')};
    server.Add(cut);
    const Outcome outcome = Fetch(Get(server.Url("/")));
    EXPECT_EQ(outcome.result, http::TransferResult::Failed);
    EXPECT_EQ(outcome.body, std::string(100, 'b'));
}

TEST(HttpTransferTest, StopEndsAWaitForAStalledServer)
{
    TestHttpServer server;
    HttpReply stalled = HttpReply::Ok("late");
    stalled.stallBeforeStatus = std::chrono::minutes(1);
    server.Add(stalled);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        server.WaitForRequests(1);
        stop = true;
    });
    EXPECT_EQ(Fetch(Get(server.Url("/")), [&] { return stop.load(); }).result, http::TransferResult::Stopped);
    EXPECT_TRUE(server.IsStalling());
    stopper.join();
}

} // namespace
