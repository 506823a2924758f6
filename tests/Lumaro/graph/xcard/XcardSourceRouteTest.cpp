// The source road on the Xcard output: MPEG streams go to the card's MPEG splitter, an
// AVI to its AVI splitter when the hardware decoder is to take it (the item's mode, the
// "AVIDecode" setting, else the probe decides), and a recording still being written is
// read by the MPEG-2 source; the splitter stands behind the source as "Splitter". The
// video window is set up only for video that reaches the card. (The
// simulated card's MPEG splitter reads only by pull, so it cannot stand behind the
// MPEG-2 source, which pushes.)
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/xcard/Mpeg2SourceFilter.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "common/TraceLogReader.h"
#include "platform/devices/XcardBoard.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/fs/FileBusy.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

CLSID ClassOf(IBaseFilter* filter)
{
    CLSID clsid{};
    if (filter)
        filter->GetClassID(&clsid);
    return clsid;
}

// The class of the graph's filter of that name; GUID_NULL when there is none.
CLSID NamedFilterClass(MediaGraph& graph, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    if (!graph.Builder() || FAILED(graph.Builder()->FindFilterByName(name, filter.GetAddressOf())))
        return GUID_NULL;
    return ClassOf(filter.Get());
}

// Whether the named filter's input is fed by the source.
bool FedBySource(MediaGraph& graph, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    ComPtr<IBaseFilter> source;
    ComPtr<IPin> input;
    ComPtr<IPin> peer;
    return SUCCEEDED(graph.Builder()->FindFilterByName(name, filter.GetAddressOf()))
        && SUCCEEDED(graph.Builder()->FindFilterByName(L"Source", source.GetAddressOf()))
        && SUCCEEDED(graph::FindInputPin(filter.Get(), false, input))
        && SUCCEEDED(input->ConnectedTo(peer.GetAddressOf())) && graph::PinOwner(peer.Get()).Get() == source.Get();
}

class XcardSourceRouteTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("LUMARO_XCARD_SIMULATION", "1", 1);
        ASSERT_TRUE(RegisterXcardBoardSimulation());
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    // Each case has a registry of its own, and the first graph of the process writes the rows only once.
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }

    void TearDown() override
    {
        Settings::MainProcessRecord().aviDecode = 0;
        SetFileBusyTest(FileBusyTest::Lease);
    }

    std::wstring Clip(const std::string& name, const std::string& arguments,
                      const std::string& picture = "testsrc=size=352x288:rate=25:duration=0.4")
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i " + picture
                                            + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.4 "
                                            + arguments + " '" + path + "'"));
        return Utf8ToWide(path);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-xcard-source-route"};
};

// The card decodes them itself, so its TV subtitler starts for the item at the video's
// time per frame (25 a second here).
TEST_F(XcardSourceRouteTest, MpegStreamsGoToTheCardsMpegSplitterAndStartTheSubtitler)
{
    for (const auto& [name, arguments] : {std::pair{"mpeg1.mpg", "-c:v mpeg1video -c:a mp2 -f mpeg"},
                                          std::pair{"mpeg2.vob", "-c:v mpeg2video -c:a mp2 -f vob"}}) {
        SCOPED_TRACE(name);
        const std::wstring path = Clip(name, arguments);
        graph_test::TestGraphHost host(2);
        MediaGraph graph(&host, 0x8002, false);
        EXPECT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        EXPECT_EQ(NamedFilterClass(graph, L"Splitter"), CLSID_XcardMpegSplitter);
        EXPECT_TRUE(FedBySource(graph, L"Splitter"));
        EXPECT_EQ(host.subtitleStarts, (std::vector<std::pair<std::wstring, std::int64_t>>{{path, 400000}}));
        graph.Close();
    }
}

TEST_F(XcardSourceRouteTest, AnAviGoesToTheCardsAviSplitterOnlyWhenTheHardwareIsToDecodeIt)
{
    // DIV3 at 352 x 288 suits the card's decoder; H.264 does not.
    const std::wstring suitable = Clip("div3.avi", "-c:v msmpeg4v3 -vtag DIV3 -c:a mp2 -threads 1 -f avi");
    const std::wstring unsuitable = Clip("h264.avi", "-c:v libx264 -pix_fmt yuv420p -c:a mp2 -threads 1 -f avi");
    const struct {
        const wchar_t* path;
        int itemMode;
        DWORD setting;
        bool hardware;
    } rows[] = {
        {suitable.c_str(), 0, 0, true},    {suitable.c_str(), 0, 3, true},    {suitable.c_str(), 1, 0, false},
        {suitable.c_str(), 0, 1, false},   {suitable.c_str(), 1, 2, false},   {unsuitable.c_str(), 0, 0, false},
        {unsuitable.c_str(), 2, 0, true},  {unsuitable.c_str(), 0, 2, true},  {unsuitable.c_str(), 2, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.path) + " mode " + std::to_string(row.itemMode) + " setting "
                     + std::to_string(row.setting));
        Settings::MainProcessRecord().aviDecode = row.setting;
        graph_test::TestGraphHost host(2);
        MediaGraph graph(&host, 0x8002, false);
        graph.Open(row.path, L"", 0, nullptr, nullptr, false, row.itemMode);
        if (row.hardware) {
            EXPECT_EQ(NamedFilterClass(graph, L"Splitter"), CLSID_XcardAviSplitter);
            EXPECT_TRUE(FedBySource(graph, L"Splitter"));
        } else {
            EXPECT_EQ(NamedFilterClass(graph, L"Splitter"), GUID_NULL);
        }
        graph.Close();
    }
}

// Video the card does not decode is decoded in software and reaches "Video In" through
// the transcoder.
TEST_F(XcardSourceRouteTest, DecodedVideoReachesTheCardThroughTheTranscoder)
{
    const std::wstring film = Clip("film.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac");
    const std::wstring avi = Clip("soft.avi", "-c:v libx264 -pix_fmt yuv420p -c:a mp2 -threads 1 -f avi");
    for (const std::wstring& path : {film, avi}) {
        SCOPED_TRACE(WideToUtf8(path));
        graph_test::TestGraphHost host(2);
        MediaGraph graph(&host, 0x8002, false);
        int hasVideo = 0;
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0, nullptr, &hasVideo, false, 1), S_OK);
        EXPECT_EQ(hasVideo, 1);
        ComPtr<IBaseFilter> transcoder;
        ASSERT_EQ(graph.Builder()->FindFilterByName(L"Transcoder", transcoder.GetAddressOf()), S_OK);
        ComPtr<IPin> input;
        ASSERT_EQ(graph::FindInputPin(transcoder.Get(), false, input), S_OK);
        EXPECT_TRUE(graph::IsConnected(input.Get()));
        ComPtr<IBaseFilter> decoder;
        ASSERT_EQ(graph.Builder()->FindFilterByName(L"SigmaDesigns Hardware Decoder", decoder.GetAddressOf()), S_OK);
        ComPtr<IPin> videoIn = graph::FindPinByName(decoder.Get(), L"Video In");
        ComPtr<IPin> feeder;
        ASSERT_TRUE(videoIn && SUCCEEDED(videoIn->ConnectedTo(feeder.GetAddressOf())));
        EXPECT_EQ(graph::PinOwner(feeder.Get()).Get(), transcoder.Get());
        // The subtitler is for pictures the card decodes.
        EXPECT_TRUE(host.subtitleStarts.empty());
        graph.Close();
    }
}

TEST_F(XcardSourceRouteTest, ARecordingStillBeingWrittenIsReadByTheMpeg2Source)
{
    // Noise makes the file larger than the source's first read, so that it finds the picture
    // and the sound without waiting for the file to grow.
    const std::wstring path = Clip("recording.mpg", "-c:v mpeg2video -c:a mp2 -f vob",
                                   "testsrc=size=352x288:rate=25:duration=0.4,noise=alls=60:allf=t");
    // A file written in the last two seconds counts as one another program still writes.
    SetFileBusyTest(FileBusyTest::RecentWrite);
    ASSERT_TRUE(IsFileBusy(path));
    graph_test::TestGraphHost host(2);
    MediaGraph graph(&host, 0x8002, false);
    graph.Open(path.c_str(), L"", 0);
    EXPECT_EQ(NamedFilterClass(graph, L"Source"), Mpeg2SourceFilter::Clsid);
    graph.Close();
}

// The card's decoder has no video window: the graph tries to set one up, and logs the
// failure, only when the item's video reaches the card.
TEST_F(XcardSourceRouteTest, TheVideoWindowIsSetUpOnlyForVideoThatReachesTheCard)
{
    const std::wstring program = L"LumaroXcardRouteTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    const std::string tone = fixtures_.File("tone.wav");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.4 -c:a pcm_s16le '"
                                        + tone + "'"));
    const std::wstring film = Clip("film.mpg", "-c:v mpeg1video -c:a mp2 -f mpeg");
    const auto windowFailures = [&] {
        TraceLogReader log;
        int failures = 0;
        TraceLogEntry entry;
        if (log.Open(program))
            while (log.ReadEntry(&entry))
                failures += entry.isError && entry.text.find(L"Failed to get video window") != std::wstring::npos;
        return failures;
    };
    const struct {
        std::wstring path;
        int hasVideo;
    } rows[] = {{Utf8ToWide(tone), 0}, {film, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.path));
        const int before = windowFailures();
        graph_test::TestGraphHost host(2);
        MediaGraph graph(&host, 0x8002, false);
        int hasVideo = -1;
        ASSERT_EQ(graph.Open(row.path.c_str(), L"", 0, nullptr, &hasVideo), S_OK);
        EXPECT_EQ(hasVideo, row.hasVideo);
        EXPECT_EQ(windowFailures() - before, row.hasVideo);
        graph.Close();
    }
}

} // namespace
