// Why an item did not play: the failure records of an unreachable network item, of an
// open cut short (by the host's abort request, or by the source's own abort of a load
// stalled on the network), of decoders the preferences name but that are missing, of
// video in a remote session, and the ".mp3" that a second attempt plays through the WM
// ASF Reader.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/MediaGraphFixture.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/dshow/installed/FfmpegAudioDecoder.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/dshow/installed/WmAsfReader.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The class a graph's "Source" filter has; GUID_NULL without one.
GUID SourceClass(MediaGraph& graph)
{
    CLSID clsid = GUID_NULL;
    if (graph.SourceFilter())
        graph.SourceFilter()->GetClassID(&clsid);
    return clsid;
}

// The failure GetFailure hands out; type 42 when the list is empty (the record stays).
PlaybackFailure FirstFailure(const MediaGraph& graph)
{
    PlaybackFailure failure;
    failure.type = 42;
    graph.GetFailure(&failure);
    return failure;
}

using MediaGraphFailureTest = graph_test::MediaGraphFixture;

TEST_F(MediaGraphFailureTest, AnUnreachableNetworkItemLeavesTypeFiveOncePerAttempt)
{
    // Nothing listens on port 1 of loopback. A ".mp3" is tried twice, and both
    // records of the type go at once.
    for (const wchar_t* url : {L"http://127.0.0.1:1/film.avi", L"http://127.0.0.1:1/song.MP3"}) {
        SCOPED_TRACE(WideToUtf8(url));
        graph_test::TestGraphHost host(256);
        MediaGraph graph(&host, 0x8002, false);
        EXPECT_EQ(graph.Open(url, L"", 0), E_FAIL);
        EXPECT_EQ(graph.SourceFilter(), nullptr);
        const PlaybackFailure failure = FirstFailure(graph);
        EXPECT_EQ(failure.type, 5);
        EXPECT_TRUE(failure.name.empty());
        graph.RemoveFailureRecord(5);
        EXPECT_EQ(FirstFailure(graph).type, 42);
        graph.Close();
    }
}

TEST_F(MediaGraphFailureTest, AnOpenAbortedDuringTheContentTypeRequestRecordsNothing)
{
    test_support::TestHttpServer server;
    test_support::HttpReply stalled = test_support::HttpReply::Ok("", "audio/mpeg");
    stalled.stallBeforeStatus = std::chrono::seconds(60);
    server.Add(stalled);
    graph_test::TestGraphHost host(256);
    MediaGraph graph(&host, 0x8002, false);
    std::thread stopper([&] {
        server.WaitForRequests(1);
        host.abort = 1;
    });
    graph.Open(Utf8ToWide(server.Url("/song.mp3")).c_str(), L"", 0);
    stopper.join();
    // The open ended while the server still held its answer back.
    EXPECT_TRUE(server.IsStalling());
    EXPECT_EQ(server.Requests().size(), 1U);
    EXPECT_EQ(FirstFailure(graph).type, 42);
    EXPECT_EQ(graph.SourceFilter(), nullptr);
    graph.Close();
}

TEST_F(MediaGraphFailureTest, AbortLoadingEndsASourceStalledInItsLoadWithTheSourcesOwnAbort)
{
    // The server answers the content-type request and holds back its answer to the
    // source's own request. Without a file type the WM ASF Reader loads the item (its
    // StopBuffering ends the load); a file type of the MIME type names the HTTP range
    // source (its AbortOperation ends it). Either would wait 10 s for its time-out.
    const struct {
        const char* mime;
        GUID source;
    } cases[] = {{"video/mp4", WmAsfReader::Clsid}, {"video/x-ranged", HttpStreamSource::Clsid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        test_support::TestHttpServer server;
        server.Add(test_support::HttpReply::Ok("", c.mime));
        test_support::HttpReply stalled = test_support::HttpReply::Ok("late", c.mime);
        stalled.stallBeforeStatus = std::chrono::seconds(60);
        server.Add(stalled);
        graph_test::TestGraphHost host(256);
        host.LoadPrefs(fixtures_.File("prefs.xml"),
                       "<filetype name=\"Ranged film\" mime=\"video/x-ranged\"><filter "
                       "name=\"HTTP Source\" clsid=\""
                           + graph_test::GuidAttribute(HttpStreamSource::Clsid) + "\"/></filetype>");
        MediaGraph graph(&host, 0x8002, false);
        // Before any open, and after the open's end, there is nothing to abort.
        graph.AbortLoading();
        std::thread stopper([&] {
            if (!server.WaitForRequests(2))
                return;
            host.abort = 1;
            graph.AbortLoading();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(FAILED(graph.Open(Utf8ToWide(server.Url("/film.mp4")).c_str(), L"", 0)));
        const auto took = std::chrono::steady_clock::now() - start;
        stopper.join();
        // The source's abort ended the load while the server still held its answer.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(server.IsStalling());
        EXPECT_EQ(server.Requests().size(), 2U);
        EXPECT_EQ(graph.SourceFilter(), nullptr);
        EXPECT_EQ(FirstFailure(graph).type, 42);
        graph.AbortLoading();
        graph.Close();
    }
}

TEST_F(MediaGraphFailureTest, APinWhoseNamedDecoderIsMissingRecordsItsMediaType)
{
    const std::wstring film = Clip("film.avi",
                                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 -f lavfi -i "
                                   "sine=frequency=440:duration=0.4 -c:v mpeg4 -c:a libmp3lame");
    const std::string missing = "<filter name=\"Missing Decoder\" clsid=\"0BADF00D-0000-4000-8000-000000000001\"/>";
    graph_test::TestGraphHost host(0);
    host.LoadPrefs(fixtures_.File("prefs.xml"),
                   "<mediatype name=\"MPEG-4 video\" major=\"" + graph_test::GuidAttribute(MEDIATYPE_Video)
                       + "\" sub=\"5634504D-0000-0010-8000-00AA00389B71\" url=\"http://127.0.0.1/mp4v\">" + missing
                       + "</mediatype><mediatype name=\"MP3 audio\" major=\""
                       + graph_test::GuidAttribute(MEDIATYPE_Audio) + "\" sub=\""
                       + graph_test::GuidAttribute(MEDIASUBTYPE_MP3) + "\" url=\"http://127.0.0.1/mp3\">" + missing
                       + "</mediatype>");
    // The installed decoders are refused as well: neither pin finds a filter.
    host.refusedClasses = {FfmpegVideoDecoder::Clsid, FfmpegAudioDecoder::Clsid};
    MediaGraph graph(&host, 0x8002, false);
    EXPECT_EQ(graph.Open(film.c_str(), L"", 0), E_FAIL);
    // The video pin is rendered first, so its record comes first.
    const struct {
        int type;
        const wchar_t* name;
        const wchar_t* url;
    } expected[] = {{3, L"MPEG-4 video", L"http://127.0.0.1/mp4v"}, {2, L"MP3 audio", L"http://127.0.0.1/mp3"}};
    for (const auto& record : expected) {
        const PlaybackFailure failure = FirstFailure(graph);
        EXPECT_EQ(failure.type, record.type);
        EXPECT_EQ(failure.name, record.name);
        EXPECT_EQ(failure.url, record.url);
        graph.RemoveFailureRecord(record.type);
    }
    EXPECT_EQ(FirstFailure(graph).type, 42);
    graph.Close();
}

TEST_F(MediaGraphFailureTest, AnMp3ItsFileTypesSourceCannotRenderPlaysThroughTheAsfReader)
{
    const std::wstring song = Clip("song.mp3", "-f lavfi -i sine=frequency=440:duration=0.3 -c:a libmp3lame");
    const struct {
        bool demultiplexerRefused;
        GUID source;
    } cases[] = {{false, CLSID_AsyncReader}, {true, WmAsfReader::Clsid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.demultiplexerRefused);
        graph_test::TestGraphHost host(256);
        host.LoadPrefs(fixtures_.File("prefs.xml"),
                       "<filetype name=\"MP3 file\" ext=\"mp3\" url=\"http://127.0.0.1/mp3\"><filter name=\"File "
                       "Source (Async.)\" clsid=\""
                           + graph_test::GuidAttribute(CLSID_AsyncReader) + "\"/></filetype>");
        // Without a demultiplexer the reader's byte stream goes nowhere: the first
        // attempt fails under the file type, and the second one's success clears it.
        if (c.demultiplexerRefused)
            host.refusedClasses = {FfmpegDemultiplexer::Clsid, FfmpegDemultiplexerAnyStream::Clsid};
        MediaGraph graph(&host, 0x8002, false);
        EXPECT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
        EXPECT_EQ(SourceClass(graph), c.source);
        EXPECT_EQ(FirstFailure(graph).type, 42);
        EXPECT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"FFmpeg Audio Decoder"));
        graph.Close();
    }
}

TEST_F(MediaGraphFailureTest, AVideoPinInARemoteSessionIsLeftOutWithTypeSevenAndTheSoundStillPlays)
{
    const std::wstring film = Clip("film.mp4",
                                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 "
                                   "-f lavfi -i sine=frequency=440:duration=0.4 "
                                   "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        graph_test::TestGraphHost host(0);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.CreateGraph(), S_OK);
        const ComPtr<IBaseFilter> reader = AddReaderOf(graph, film);
        ASSERT_NE(reader, nullptr);
        if (remote)
            ::setenv("SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22", 1);
        // The video pin left out does not count as a pin that failed.
        EXPECT_EQ(graph.RenderFromFilter(reader.Get()), S_OK);
        ::unsetenv("SSH_CONNECTION");
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(reader->EnumPins(pins.GetAddressOf()), S_OK);
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            SCOPED_TRACE(WideToUtf8(graph::PinName(pin.Get())));
            EXPECT_EQ(graph::IsConnected(pin.Get()), !(remote && graph::IsVideoPin(pin.Get())));
        }
        EXPECT_EQ(FirstFailure(graph).type, remote ? 7 : 42);
        graph.RemoveFailureRecord(7);
        EXPECT_EQ(FirstFailure(graph).type, 42);
        graph.Close();
    }
}

} // namespace
