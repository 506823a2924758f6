// The media graph's road from one item to a running graph: which filters each kind of
// file gets on each output, in which order, that the item plays to its end, why a
// missing item did not play, and the failure list's rules.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/xcard/CdxaFiles.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/WaveParser.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The picture a video renderer shows last: its pixels (0xRRGGBB, rows as they are
// stored) and its width; empty when the renderer gives none.
struct Picture {
    std::vector<DWORD> pixels;
    LONG width = 0;
};

Picture CurrentImage(IBaseFilter* renderer)
{
    ComPtr<IBasicVideo2> video;
    LONG size = 0;
    if (FAILED(renderer->QueryInterface(IBasicVideo2::Iid, reinterpret_cast<void**>(video.GetAddressOf())))
        || FAILED(video->GetCurrentImage(&size, nullptr)))
        return {};
    std::vector<LONG> block((size + 3) / 4);
    if (FAILED(video->GetCurrentImage(&size, block.data())))
        return {};
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block.data());
    const auto* pixels = reinterpret_cast<const DWORD*>(header + 1);
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    Picture picture;
    picture.width = header->biWidth;
    for (LONG i = 0; i < height * header->biWidth; ++i)
        picture.pixels.push_back(pixels[i] & 0xFFFFFF);
    return picture;
}

// The colour (0xRRGGBB) at the centre of the picture a video renderer shows last.
DWORD CentreOfCurrentImage(IBaseFilter* renderer)
{
    const Picture picture = CurrentImage(renderer);
    if (picture.pixels.empty())
        return 0xFFFFFFFF;
    const std::size_t height = picture.pixels.size() / std::size_t(picture.width);
    return picture.pixels[(height / 2) * std::size_t(picture.width) + std::size_t(picture.width) / 2];
}

// How many pixels of the picture are near white: subtitle text over a dark film.
int WhitePixels(const Picture& picture)
{
    return int(std::count_if(picture.pixels.begin(), picture.pixels.end(), [](DWORD pixel) {
        return (pixel >> 16) > 0xD0 && ((pixel >> 8) & 0xFF) > 0xD0 && (pixel & 0xFF) > 0xD0;
    }));
}

// Whether a quality report given to the renderer's first input pin is taken by a sink
// (S_OK) rather than refused for want of one (E_NOTIMPL).
HRESULT NotifyThroughInputSink(IBaseFilter* renderer)
{
    ComPtr<IPin> input;
    ComPtr<IQualityControl> control;
    if (FAILED(graph::FindInputPin(renderer, false, input)) || FAILED(input.As(&control)))
        return E_NOINTERFACE;
    return control->Notify(renderer, Quality{Famine, 1000, 0, 0});
}

class MediaGraphTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }
    // Each case has a registry of its own, and the first graph of the process writes the rows only once.
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }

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
        const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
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

// On the Overlay Mixer a film's picture reaches the Video Renderer and its sound the
// audio output, which SDL2's disk driver writes to a file (48 kHz stereo floats).
TEST_F(MediaGraphTest, AFilmOnTheOverlayMixerPlaysToTheEndAndItsToneIsHeard)
{
    const std::string sound = fixtures_.File("sound.raw");
    folder_test::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    folder_test::ScopedEnvironment output("SDL_DISKAUDIOFILE", sound);
    const std::wstring film = Utf8ToWide(Clip("film.mp4",
                                              "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                              "-f lavfi -i sine=frequency=440:duration=1 "
                                              "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"));
    {
        graph_test::TestGraphHost host(0);
        MediaGraph graph(&host, 0x8002, false);
        int audio = 0;
        int hasVideo = 0;
        ASSERT_EQ(graph.Open(film.c_str(), L"", 0, &audio, &hasVideo), S_OK);
        EXPECT_EQ(audio, 1);
        EXPECT_EQ(hasVideo, 1);
        ComPtr<IBaseFilter> renderer;
        ASSERT_EQ(graph.Builder()->FindFilterByName(L"Video Renderer", renderer.GetAddressOf()), S_OK);
        ComPtr<IPin> input;
        ASSERT_EQ(graph::FindInputPin(renderer.Get(), false, input), S_OK);
        EXPECT_EQ(graph_test::PeerFilterName(input.Get()), L"OverlayMixer");
        LONG code = 0;
        EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        graph.Close();
    }
    // The output is complete once Close let the renderer go.
    EXPECT_NEAR(cd_test::SineFrequency(cd_test::ReadDiskOutput(sound)), 440.0, 10.0);
}

// A video CD track (".dat": RIFF "CDXA" around raw sectors) is read through the CDXA source,
// which hands the demultiplexer the system stream without the sector framing.
TEST_F(MediaGraphTest, AVideoCdTrackPlaysThroughTheCdxaSource)
{
    const std::string stream =
        Clip("vcd.mpg",
             "-f lavfi -i testsrc=size=352x288:rate=25:duration=0.6 -f lavfi -i "
             "sine=frequency=440:sample_rate=44100:duration=0.6 -c:v mpeg1video -c:a mp2 -f mpeg");
    const std::string track = fixtures_.File("AVSEQ01.DAT");
    test_support::WriteBytes(track, cdxa_test::CdxaFile(test_support::ReadBytes(stream), 1, 1));
    graph_test::TestGraphHost host(512);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(Utf8ToWide(track).c_str(), L"", 0), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph.Builder()->FindFilterByName(L"Source", source.GetAddressOf()), S_OK);
    ComPtr<IPin> output;
    ASSERT_EQ(graph::FindOutputPin(source.Get(), output), S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(output->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG1System);
    FreeMediaType(type);
    const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
    for (const wchar_t* name : {L"FFmpeg Video Decoder", L"Video Renderer"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << WideToUtf8(name);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.Builder()->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf())),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    graph.Close();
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

TEST_F(MediaGraphTest, APreferredFilterIsChosenOverTheInstalledFilterOfHigherMerit)
{
    const std::wstring path =
        Utf8ToWide(Clip("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -c:a pcm_s16le"));
    const std::string prefs = fixtures_.File("prefs.xml");
    std::ofstream(prefs) << "<?xml version=\"1.0\"?><prefs><preferredlist><filter name=\"Wave Parser\" clsid=\""
                         << graph_test::GuidAttribute(WaveParser::Clsid) << "\"/></preferredlist></prefs>";
    graph_test::TestGraphHost host(0);
    const struct {
        bool preferred;
        const wchar_t* parser;
    } cases[] = {{false, L"FFmpeg Demultiplexer"}, {true, L"Wave Parser"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.parser));
        host.prefs.Clear();
        if (c.preferred)
            host.prefs.Load(Utf8ToWide(prefs));
        host.prefs.BuildIndexes();
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
        EXPECT_TRUE(graph_test::HasFilterNamed(names, c.parser));
        EXPECT_TRUE(graph_test::HasFilterNamed(names, L"Audio Renderer"));
        graph.Close();
    }
}

TEST_F(MediaGraphTest, AVideoResumesAtItsStartOnlyWithFiveMinutesLeft)
{
    // Six and a half minutes of one small picture a second.
    const std::wstring path = Utf8ToWide(
        Clip("long.mp4", "-f lavfi -i testsrc=size=64x48:rate=1:duration=390 -c:v libx264 -preset ultrafast -g 10"));
    constexpr std::int64_t kSecond = 10000000;
    const struct {
        std::int64_t start;
        bool resumed;
    } cases[] = {{60 * kSecond, true}, {120 * kSecond, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start / kSecond);
        graph_test::TestGraphHost host(0);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(path.c_str(), L"", c.start), S_OK);
        EXPECT_EQ(host.resumeStarts, c.resumed ? std::vector<std::int64_t>{c.start} : std::vector<std::int64_t>{});
        const std::int64_t position = graph.GetCurrentPosition();
        if (c.resumed) {
            EXPECT_GE(position, c.start - kSecond / 2);
        } else {
            EXPECT_LT(position, 10 * kSecond);
        }
        graph.Close();
    }
}

TEST_F(MediaGraphTest, TheQcFilterSitsBeforeTheVideoDecoderAndTakesTheRenderersQualityReports)
{
    // A blue H.264 picture with AAC sound, the kind of film the QC route is for.
    const std::string picture = "-f lavfi -i color=c=0x2040C0:size=160x120:rate=25:duration=0.4 ";
    const std::wstring film = Utf8ToWide(Clip(
        "film.mp4", picture + "-f lavfi -i sine=frequency=440:duration=0.4 -c:v libx264 -pix_fmt yuv420p -c:a aac"));
    const std::wstring silent = Utf8ToWide(Clip("silent.mp4", picture + "-c:v libx264 -pix_fmt yuv420p"));
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        graph_test::TestGraphHost host(kind);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
        const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
        ASSERT_EQ(std::count(names.begin(), names.end(), std::wstring(L"QC")), 1);
        ComPtr<IBaseFilter> qc;
        ASSERT_EQ(graph.Builder()->FindFilterByName(L"QC", qc.GetAddressOf()), S_OK);
        // Between the demultiplexer's compressed pin and the decoder, connected on both sides.
        EXPECT_EQ(graph_test::PeerFilterName(graph::FindPinByName(qc.Get(), L"In").Get()), L"FFmpeg Demultiplexer");
        EXPECT_EQ(graph_test::PeerFilterName(graph::FindPinByName(qc.Get(), L"Out").Get()), L"FFmpeg Video Decoder");
        // The renderer's reports go straight to "QC" (the Overlay Mixer's on kind 0).
        IBaseFilter* renderer = kind == 0 ? graph.OverlayMixerFilter() : graph.Vmr9Renderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(NotifyThroughInputSink(renderer), S_OK);
        LONG code = 0;
        EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        // The picture came through "QC" and the decoder to the screen's renderer.
        if (kind == 0) {
            const DWORD centre = CentreOfCurrentImage(graph.VideoRendererFilter());
            EXPECT_NEAR(int(centre >> 16), 0x20, 12);
            EXPECT_NEAR(int((centre >> 8) & 0xFF), 0x40, 12);
            EXPECT_NEAR(int(centre & 0xFF), 0xC0, 12);
        }
        // Close takes the sink away before "QC" goes.
        const ComPtr<IBaseFilter> kept(renderer);
        graph.Close();
        EXPECT_EQ(NotifyThroughInputSink(kept.Get()), E_NOTIMPL);
    }
    // Without sound the renderer keeps reporting upstream, though "QC" is in.
    graph_test::TestGraphHost host(1);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(silent.c_str(), L"", 0), S_OK);
    EXPECT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"QC"));
    EXPECT_EQ(NotifyThroughInputSink(graph.Vmr9Renderer()), E_NOTIMPL);
    graph.Close();
}

TEST_F(MediaGraphTest, AFilmsSideCarSubtitlesAreDrawnIntoItsPicturesOnEitherScreenOutput)
{
    const std::string picture =
        "-f lavfi -i color=c=0x2040C0:size=160x120:rate=25:duration=0.6 -c:v libx264 -pix_fmt yuv420p";
    const std::wstring titled = Utf8ToWide(Clip("titled.mp4", picture));
    std::ofstream(fixtures_.File("titled.srt")) << "1\n00:00:00,000 --> 00:00:05,000\nWWW\n";
    const std::wstring plain = Utf8ToWide(Clip("plain.mp4", picture));
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        graph_test::TestGraphHost host(kind);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(titled.c_str(), L"", 0), S_OK);
        ASSERT_EQ(graph.SubtitleStreams().size(), 1u);
        std::wstring name;
        graph.GetSubtitleStreamName(&name);
        EXPECT_EQ(name, L"1. titled.srt");
        // In front of the filter that takes the decoded pictures.
        IBaseFilter* shower = kind == 0 ? graph.OverlayMixerFilter() : graph.Vmr9Renderer();
        ASSERT_NE(shower, nullptr);
        ComPtr<IPin> input;
        ASSERT_EQ(graph::FindInputPin(shower, false, input), S_OK);
        EXPECT_EQ(graph_test::PeerFilterName(input.Get()), L"Subtitle");
        LONG code = 0;
        EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        if (kind == 0) {
            EXPECT_GT(WhitePixels(CurrentImage(graph.VideoRendererFilter())), 20);
        }
        graph.Close();
    }
    // A film without a subtitle file beside it keeps its pictures as they are.
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(plain.c_str(), L"", 0), S_OK);
    EXPECT_TRUE(graph.SubtitleStreams().empty());
    EXPECT_FALSE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"Subtitle"));
    LONG code = 0;
    EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    const Picture shown = CurrentImage(graph.VideoRendererFilter());
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_EQ(WhitePixels(shown), 0);
    graph.Close();
}

} // namespace
