#include "HttpClientTestHelpers.h"
#include "common/http/HttpClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace http_test;
using test_support::HttpReply;
using test_support::TestHttpServer;

constexpr HRESULT kTooLarge = MakeHResult(0x800700DF);

struct Download {
    HRESULT hr;
    ComPtr<IStream> stream;
};

Download Get(const TestHttpServer& server, CancelCheck* cancel = nullptr, ISequentialStream* sink = nullptr)
{
    const std::string url = server.Url("/file");
    const std::wstring wide(url.begin(), url.end());
    Download download{};
    download.hr = HttpGetStream(wide.c_str(), true, nullptr, 0, nullptr, nullptr, cancel, nullptr, &download.stream,
                                sink, nullptr);
    return download;
}

TEST(HttpClientFailuresTest, CancelBeforeTheStatusAborts)
{
    TestHttpServer server;
    HttpReply stalled = HttpReply::Ok("late");
    stalled.stallBeforeStatus = std::chrono::minutes(1);
    server.Add(stalled);
    CancelWhen cancel([&] { return server.IsStalling(); });
    const Download download = Get(server, &cancel);
    EXPECT_EQ(download.hr, E_ABORT);
    EXPECT_EQ(download.stream, nullptr);
    EXPECT_TRUE(server.IsStalling());
}

TEST(HttpClientFailuresTest, CancelDuringTheBodyKeepsTheBytesSoFar)
{
    TestHttpServer server;
    HttpReply slow;
    slow.headers = {"Content-Length: 1000"};
    slow.chunks = {std::string(300, 'c')};
    slow.stallAfterChunks = std::chrono::minutes(1);
    server.Add(slow);
    ComPtr<IStream> sink = NewSink();
    CancelWhen cancel([&] { return Content(sink.Get()).size() >= 300; });
    const Download download = Get(server, &cancel, sink.Get());
    EXPECT_EQ(download.hr, S_OK);
    EXPECT_EQ(Content(download.stream.Get()), std::string(300, 'c'));
}

TEST(HttpClientFailuresTest, BrokenAndOversizedBodiesGiveNoStream)
{
    struct Case {
        const char* what;
        HttpReply reply;
        HRESULT expected;
    };
    HttpReply dropped;
    dropped.headers = {"Content-Length: 5000"};
    dropped.chunks = {std::string(1200, 'd')};
    HttpReply announced;
    announced.headers = {"Content-Length: 10485760"};
    announced.chunks = {std::string(1000, 'a')};
    HttpReply growing;
    growing.chunks = {std::string(10485760, 'g'), "one byte too many"};
    const Case cases[] = {
        {"connection dropped mid-body", dropped, E_FAIL},
        {"announced at 10 MiB", announced, kTooLarge},
        {"grows past 10 MiB without a length", growing, kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server;
        server.Add(c.reply);
        const Download download = Get(server);
        EXPECT_EQ(download.hr, c.expected);
        EXPECT_EQ(download.stream, nullptr);
    }
}

TEST(HttpClientFailuresTest, ABodyThatIsNotKeptHasNoSizeLimit)
{
    TestHttpServer server;
    HttpReply large;
    large.headers = {"Content-Length: 10485770"};
    large.chunks = {std::string(10485770, 'n')};
    server.Add(large);
    ComPtr<IStream> sink = NewSink();
    const std::string url = server.Url("/big");
    const std::wstring wide(url.begin(), url.end());
    EXPECT_EQ(
        HttpGetStream(wide.c_str(), true, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, sink.Get(), nullptr),
        S_OK);
    EXPECT_EQ(Content(sink.Get()).size(), 10485770u);
}

} // namespace
