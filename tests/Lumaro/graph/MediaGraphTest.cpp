// The media graph's road from one item to a running graph: which filters each kind of
// file gets on each output, in which order, that the item plays to its end, why a
// missing item did not play, and the failure list's rules.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/dshow/core/Codes.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The names of the graph's filters, the first added first.
std::vector<std::wstring> FilterNames(IGraphBuilder* builder)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    if (!builder || FAILED(builder->EnumFilters(filters.GetAddressOf())))
        return names;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph)
            info.pGraph->Release();
        names.insert(names.begin(), info.achName);
    }
    return names;
}

class MediaGraphTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    std::string Clip(const char* name, const std::string& arguments)
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " '" + path + "'"));
        return path;
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-media-graph"};
};

TEST_F(MediaGraphTest, EachKindOfFileRendersToItsFiltersAndPlaysToTheEnd)
{
    const std::string tone = "-f lavfi -i sine=frequency=440:duration=0.4 ";
    const std::string film = "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 " + tone;
    const struct {
        const char* file;
        std::string arguments;
        int kind;
        std::vector<std::wstring> filters;
    } cases[] = {
        {"tone.mp3",
         tone + "-c:a libmp3lame",
         256,
         {L"Source", L"Audio Renderer", L"FFmpeg Demultiplexer", L"FFmpeg Audio Decoder"}},
        {"tone.wav", tone + "-c:a pcm_s16le", 0, {L"Source", L"FFmpeg Demultiplexer", L"Equalizer", L"Audio Renderer"}},
        {"tone.mp3",
         tone + "-c:a libmp3lame",
         0,
         {L"Source", L"FFmpeg Audio Decoder", L"Equalizer", L"Audio Renderer"}},
        {"film.mp4",
         film + "-c:v libx264 -pix_fmt yuv420p -c:a aac",
         512,
         {L"Source", L"Video Renderer", L"FFmpeg Demultiplexer", L"FFmpeg Video Decoder"}},
        {"film.avi", film + "-c:v mpeg4 -c:a pcm_s16le", 256, {L"Source", L"Audio Renderer", L"FFmpeg Demultiplexer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = Utf8ToWide(Clip(c.file, c.arguments));
        graph_test::TestGraphHost host(c.kind);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        const std::vector<std::wstring> names = FilterNames(graph.Builder());
        for (const std::wstring& name : c.filters)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << WideToUtf8(name);
        // The own-renderer kinds leave the graph built; the others already run it.
        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph.Builder()->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf())),
                  S_OK);
        if (c.kind & 0xF00) {
            ASSERT_TRUE(SUCCEEDED(control->Run()));
        }
        LONG code = 0;
        EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        graph.Close();
        EXPECT_EQ(graph.Builder(), nullptr);
    }
}

TEST_F(MediaGraphTest, AMissingFileFailsWithItsRecordAndTheRecordsKeepTheirRules)
{
    graph_test::TestGraphHost host(256);
    MediaGraph graph(&host, 0x8002, false);
    EXPECT_EQ(graph.Open(Utf8ToWide(fixtures_.File("missing.wav")).c_str(), L"", 0), E_FAIL);
    PlaybackFailure failure;
    graph.GetFailure(&failure);
    EXPECT_EQ(failure.type, 6);
    graph.RemoveFailureRecord(6);
    PlaybackFailure untouched;
    untouched.type = 42;
    graph.GetFailure(&untouched);
    EXPECT_EQ(untouched.type, 42);
    graph.Close();
}

} // namespace
