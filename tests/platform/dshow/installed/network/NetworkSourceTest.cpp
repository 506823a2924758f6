/*
 * Drives NetworkSource, and in two tests WmAsfReader, with URLs served by a local HTTP server
 * whose replies each test sets up. Where samples matter, a UrlGraph puts the source into a filter
 * graph and a recorder on each output pin; the recorders show what arrived and the server's
 * request list shows what was asked for. The other tests mostly call Load directly and look at its
 * result, how long it took and what was printed. A graph has to be built before it is sought or
 * run, and a reply has to be added before the URL is opened.
 */
#include "platform/dshow/installed/NetworkSource.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/DemuxPackets.h"
#include "platform/dshow/installed/DemuxTestHelpers.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/WmAsfReader.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using demux_test::SampleRecorder;
using test_support::HttpReply;
using test_support::RunFfmpeg;
using test_support::StderrCapture;
using test_support::TestHttpServer;

// REFERENCE_TIME counts units of 100 nanoseconds.
constexpr REFERENCE_TIME kSecond = 10000000;

// Returns the film's bytes for use as a reply body. At 25 frames a second, -g 25 puts key frames
// at most a second apart, which bounds how far before its target a seek may land. The faststart
// flag moves the index to the front, so opening need not fetch the end of the file first.
std::string MakeFilm(const test_support::TemporaryFolder& folder, int seconds)
{
    const std::string path = folder.File("film.mp4");
    const std::string duration = std::to_string(seconds);
    EXPECT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=" + duration
                          + " -f lavfi -i sine=frequency=1000:duration=" + duration
                          + " -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart '" + path + "'"));
    const std::vector<unsigned char> bytes = test_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Counts the requests that ask for a part of the file. The open-ended range from byte 0 asks for
// everything and is left out: "Range: bytes=5000-" adds 1, "Range: bytes=0-" adds 0.
std::size_t RangedRequests(const TestHttpServer& server)
{
    std::size_t count = 0;
    for (const auto& request : server.Requests()) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        for (const std::string& line : request.headerLines)
            count += line.rfind("Range: bytes=", 0) == 0 && line != "Range: bytes=0-";
    }
    return count;
}

// A graph with the source AddSourceFilter makes for the URL and a recorder on each of
// its output pins.
struct UrlGraph {
    // Stops at the first failure and returns it. A null media type in ConnectDirect leaves the
    // choice of type to the two pins.
    HRESULT Build(const std::string& url)
    {
        HRESULT hr = RegisterGraphLayer();
        if (SUCCEEDED(hr))
            hr = graph->AddSourceFilter(Utf8ToWide(url).c_str(), L"Source", source.GetAddressOf());
        if (FAILED(hr))
            return hr;
        ComPtr<IEnumPins> pins;
        hr = source->EnumPins(pins.GetAddressOf());
        ComPtr<IPin> pin;
        // Releases the previous pin before the next is written to the variable; the copy in
        // outputs keeps its own reference. A failed connection still adds its pin and recorder,
        // then ends the loop.
        while (SUCCEEDED(hr) && pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            auto recorder = MakeComObject<SampleRecorder>();
            hr = graph->AddFilter(recorder.Get(), nullptr);
            if (SUCCEEDED(hr))
                hr = graph->ConnectDirect(pin.Get(), recorder->Input(), nullptr);
            outputs.push_back(pin);
            recorders.push_back(recorder);
        }
        return hr;
    }

    // Waits for the recorders one after another. The end of a stream satisfies the wait too, so
    // true does not promise the number of samples: a stream that ends after 3 passes a wait for
    // 10.
    bool EachRecorderGets(std::size_t samples)
    {
        for (auto& recorder : recorders) {
            if (!recorder->WaitFor([&](const auto& got, bool ended) { return got.size() >= samples || ended; }))
                return false;
        }
        return true;
    }

    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> source;
    // Filled in step with recorders: the same index in both is one pin and the recorder connected
    // to it.
    std::vector<ComPtr<IPin>> outputs;
    std::vector<ComPtr<SampleRecorder>> recorders;
};

class NetworkSourceTest : public ::testing::Test {
protected:
    test_support::TemporaryFolder folder_{"lumaro-netsrc"};
    folder_test::IsolatedFolders folders_;
};

TEST_F(NetworkSourceTest, AUrlOpensAndDeliversSamplesWithTheirMediaTypes)
{
    TestHttpServer server;
    server.Add(HttpReply::Ranged(MakeFilm(folder_, 2), "video/mp4"));
    UrlGraph graph;
    // The query string must neither disturb the opening nor the choice of source.
    ASSERT_EQ(graph.Build(server.Url("/media/film.mp4?id=7")), S_OK);
    CLSID clsid{};
    ASSERT_EQ(graph.source->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, NetworkSource::Clsid);
    // The pins come in the order of the film's streams, the picture first and the sound second;
    // the checks by index rely on it.
    ASSERT_EQ(graph.recorders.size(), 2u);
    EXPECT_EQ(graph.recorders[0]->Type().subtype, MEDIASUBTYPE_AVC1);
    EXPECT_EQ(graph.recorders[0]->Type().formattype, FORMAT_MPEG2Video);
    EXPECT_EQ(graph.recorders[1]->Type().majortype, MEDIATYPE_Audio);
    EXPECT_EQ(graph.recorders[1]->Type().formattype, FORMAT_WaveFormatEx);
    ComPtr<IAMOpenProgress> progress;
    ASSERT_EQ(graph.source.As(&progress), S_OK);
    LONGLONG total = 0;
    LONGLONG current = 0;
    ASSERT_EQ(progress->QueryProgress(&total, &current), S_OK);
    EXPECT_GT(total, 0);
    // Opening has already read the start of the film, so progress is above zero before the graph
    // runs.
    EXPECT_GT(current, 0);
    EXPECT_LE(current, total);
    ComPtr<IAMStreamSelect> select;
    DWORD streams = 0;
    ASSERT_EQ(graph.source.As(&select), S_OK);
    ASSERT_EQ(select->Count(&streams), S_OK);
    EXPECT_EQ(streams, 2u);

    ASSERT_EQ(graph.graph->Run(), S_OK);
    EXPECT_TRUE(graph.EachRecorderGets(10));
    graph.graph->Stop();
    // The first request asks for the whole file as an open-ended range. The check also fixes its
    // place as the second of the recorded header lines.
    EXPECT_EQ(server.Requests().front().headerLines.at(1), "Range: bytes=0-");
}

TEST_F(NetworkSourceTest, ASeekSendsOneRangedRequest)
{
    TestHttpServer server;
    // Long enough for the target at 20 seconds to lie well inside the film.
    server.Add(HttpReply::Ranged(MakeFilm(folder_, 30), "video/mp4"));
    UrlGraph graph;
    ASSERT_EQ(graph.Build(server.Url("/film.mp4")), S_OK);
    // Opening may have sent ranged requests of its own, so only the increase from here on counts.
    const std::size_t before = RangedRequests(server);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(graph.outputs.at(0).As(&seeking), S_OK);
    LONGLONG position = 20 * kSecond;
    // Set while the graph is stopped, and through the first pin only.
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(graph.graph->Run(), S_OK);
    // 25 pictures are one second of video, enough to show that delivery goes on after the jump
    // without a further request.
    EXPECT_TRUE(graph.EachRecorderGets(25));
    graph.graph->Stop();
    EXPECT_EQ(RangedRequests(server), before + 1);
    const auto samples = graph.recorders.at(1)->Samples();
    ASSERT_FALSE(samples.empty());
    // Looks at the sound although the seek went through the picture's pin: one seek moves both
    // streams. The second of slack matches the greatest distance back to a key frame.
    EXPECT_GE(samples.front().segmentStart, 19 * kSecond);
}

TEST_F(NetworkSourceTest, AServerThatIsNotThereOrStallsFailsWithinTheTimeOut)
{
    // Finds a port nobody listens on: binding to port 0 makes the system pick a free one,
    // getsockname tells which, and closing the socket leaves it unused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    // The socket address holds the port in network byte order, hence ntohs.
    const std::string closedPort = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/film.mp4";

    TestHttpServer server;
    HttpReply stalled = HttpReply::Ok("late");
    // Far longer than both the read time-out and the limit checked below, so a prompt failure
    // cannot come from the server giving in.
    stalled.stallBeforeStatus = std::chrono::minutes(1);
    server.Add(stalled);

    for (const std::string& url : {closedPort, server.Url("/film.mp4")}) {
        auto source = MakeComObject<NetworkSource>();
        source->SetReadTimeout(std::chrono::milliseconds(500));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(source->Load(Utf8ToWide(url).c_str(), nullptr), E_FAIL) << url;
        // Ten times the read time-out of 500 ms, which leaves room for retries and a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << url;
    }
}

// Both kinds of source must let another thread end a Load that is waiting for the server:
// NetworkSource through AbortOperation, WmAsfReader through StopBuffering.
TEST_F(NetworkSourceTest, AbortEndsAnOpenTheServerStallsBeforeTheReadTimeOut)
{
    for (bool asfReader : {false, true}) {
        TestHttpServer server;
        HttpReply stalled = HttpReply::Ok("late");
        stalled.stallBeforeStatus = std::chrono::minutes(1);
        server.Add(stalled);
        ComPtr<FfmpegPushSource> source;
        if (asfReader)
            source = MakeComObject<WmAsfReader>();
        else
            source = MakeComObject<NetworkSource>();
        const std::wstring url = Utf8ToWide(server.Url("/clip.wmv"));
        const auto start = std::chrono::steady_clock::now();
        // Load blocks, so it gets its own thread. The lambda refers to source and url, which are
        // declared earlier and so outlive the future; if an assertion leaves the loop early, the
        // future's destructor waits for Load to return.
        auto load = std::async(std::launch::async, [&] { return source->Load(url.c_str(), nullptr); });
        // The request's arrival shows that the open is under way, so the abort meets a Load that
        // is really waiting.
        ASSERT_TRUE(server.WaitForRequests(1));
        if (asfReader) {
            ComPtr<IWMReaderAdvanced2> advanced;
            ASSERT_EQ(source.As(&advanced), S_OK);
            WMT_PLAY_MODE mode{};
            EXPECT_EQ(advanced->GetPlayMode(&mode), S_OK);
            // The mode already says streaming while Load is still running on the other thread.
            EXPECT_EQ(mode, WMT_PLAY_MODE_STREAMING);
            EXPECT_EQ(advanced->StopBuffering(), S_OK);
        } else {
            ComPtr<IAMOpenProgress> progress;
            ASSERT_EQ(source.As(&progress), S_OK);
            EXPECT_EQ(progress->AbortOperation(), S_OK);
        }
        EXPECT_EQ(load.get(), E_ABORT);
        // This test leaves the default read time-out in place; finishing in under half of it shows
        // that the abort ended the wait, not the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, FfmpegDemultiplexer::kDefaultReadTimeout / 2);
    }
}

TEST_F(NetworkSourceTest, APlaylistNamingALocalFileIsRefusedWithoutOpeningIt)
{
    const std::string local = folder_.File("secret.ts");
    test_support::WriteBytes(local, std::vector<unsigned char>(4096, 0x47));
    // The file is written before the watch is added, so the test's own writing raises no event.
    // Non-blocking mode makes the read below fail when there are no events instead of waiting for
    // one.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, local.c_str(), IN_OPEN | IN_ACCESS), 0);
    TestHttpServer server;
    // Names the local file twice, as a file URL and as a bare path, since a playlist reader may
    // resolve the two differently.
    server.Add(HttpReply::Ranged("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + local + "\n#EXTINF:10,\n"
                                     + local + "\n#EXT-X-ENDLIST\n",
                                 "application/vnd.apple.mpegurl"));
    StderrCapture stderrText;
    UrlGraph graph;
    EXPECT_TRUE(FAILED(graph.Build(server.Url("/live/list.m3u8"))));
    char events[4096];
    // A negative result means that no open or access event is queued. The refusal alone would not
    // show this, as the file could have been opened first and rejected after.
    EXPECT_LT(::read(watch, events, sizeof(events)), 0) << "the playlist's file was opened";
    ::close(watch);
    EXPECT_EQ(stderrText.Take(), "");
}

TEST_F(NetworkSourceTest, ProtocolsOtherThanHttpAreRefused)
{
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    auto graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> source;
    // The graph and the sources refuse differently: AddSourceFilter reports an unsupported stream,
    // while a source loaded directly calls the name an invalid argument.
    EXPECT_EQ(graph->AddSourceFilter(L"mms://127.0.0.1/clip.asf", nullptr, source.GetAddressOf()),
              VFW_E_UNSUPPORTED_STREAM);
    EXPECT_EQ(graph->AddSourceFilter(L"rtsp://127.0.0.1/clip", nullptr, source.GetAddressOf()),
              VFW_E_UNSUPPORTED_STREAM);
    // NetworkSource takes HTTP URLs alone, so local paths, a scheme that merely begins with http
    // and the empty name are refused as well.
    for (const wchar_t* name : {L"mms://127.0.0.1/clip.asf", L"rtsp://127.0.0.1/clip", L"file:///etc/hosts",
                                L"/etc/hosts", L"httpx://127.0.0.1/", L""}) {
        EXPECT_EQ(MakeComObject<NetworkSource>()->Load(name, nullptr), E_INVALIDARG) << WideToUtf8(name);
    }
    // WmAsfReader also opens local files by absolute path, so /etc/hosts is not in this list; a
    // file URL and a relative path are still refused.
    for (const wchar_t* name :
         {L"mms://127.0.0.1/clip.asf", L"rtsp://127.0.0.1/clip", L"file:///etc/hosts", L"relative/clip.wmv"}) {
        EXPECT_EQ(MakeComObject<WmAsfReader>()->Load(name, nullptr), E_INVALIDARG) << WideToUtf8(name);
    }
}

TEST_F(NetworkSourceTest, HostileRepliesFailCleanly)
{
    const std::string film = MakeFilm(folder_, 2);
    // Builds a reply from its raw status line, headers and body, sent as a single chunk. Nothing
    // checks that they agree, which is what lets the cases below contradict themselves.
    auto reply = [](std::string status, std::vector<std::string> headers, std::string body) {
        HttpReply made;
        made.repeat = true;
        made.status = std::move(status);
        made.headers = std::move(headers);
        made.chunks = {std::move(body)};
        return made;
    };
    const std::string size = std::to_string(film.size());
    const HttpReply cases[] = {
        // Cut short: the length promises the whole film, half of it comes.
        reply("200 OK", {"Content-Length: " + size}, film.substr(0, film.size() / 2)),
        // A range that starts elsewhere than asked.
        reply("206 Partial Content", {"Content-Range: bytes 100-" + size + "/" + size}, film.substr(100)),
        // A total far larger than what is there.
        reply("206 Partial Content", {"Content-Range: bytes 0-999999999/1000000000"}, film),
        // A malformed range and length.
        reply("206 Partial Content", {"Content-Range: bytes x-y/z", "Content-Length: -5"}, film),
        reply("404 Not Found", {"Content-Length: 0"}, ""),
        reply("200 OK", {"Content-Length: 0"}, ""),
        reply("200 OK", {}, std::string(3000, '\xff')),
        reply("200 OK", {"Content-Length: 2"}, "\x1a\x45"),
    };
    // One capture spans all the cases, so a line printed during any of them fails the test at the
    // end.
    StderrCapture stderrText;
    for (const HttpReply& hostile : cases) {
        TestHttpServer server;
        server.Add(hostile);
        auto source = MakeComObject<NetworkSource>();
        // Keeps a case short when it waits for bytes that never come.
        source->SetReadTimeout(std::chrono::seconds(2));
        // The result is not asserted, because some of these replies may open. What counts is that
        // Load returns and prints nothing.
        const HRESULT hr = source->Load(Utf8ToWide(server.Url("/film.mp4")).c_str(), nullptr);
        if (SUCCEEDED(hr)) {
            // What opened reads to its end or to the failure without harm.
            source->Packets().SetDelivered(0, true);
            AvPacketPtr packet;
            // Anything but S_OK ends the loop, the end of the stream and a read error alike.
            while (source->Packets().Next(0, &packet) == S_OK) {
            }
        }
    }
    EXPECT_EQ(stderrText.Take(), "");
}

} // namespace
