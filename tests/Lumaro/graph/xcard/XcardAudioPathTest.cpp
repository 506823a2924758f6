// The Xcard output's sound: a file's PCM goes through the equalizer and the PCM Swapper
// (behind the ACM Wrapper when the swapper refuses its format) and the "Null" filter
// into the decoder's "Audio In", and the picture path gives the TV its picture; a film
// plays its sound and picture to the end, and the WM ASF Reader's sound goes first.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/devices/XcardPcmSwapper.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The name of the filter at the other end of a filter's pin; empty when unconnected.
std::wstring FilterBehind(IBaseFilter* filter, const wchar_t* pinName)
{
    ComPtr<IPin> peer;
    const ComPtr<IPin> pin = graph::FindPinByName(filter, pinName);
    if (!pin || FAILED(pin->ConnectedTo(peer.GetAddressOf())))
        return L"";
    return graph::FilterName(graph::PinOwner(peer.Get()).Get());
}

ComPtr<IBaseFilter> FilterNamed(MediaGraph& graph, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    graph.Builder()->FindFilterByName(name, filter.GetAddressOf());
    return filter;
}

class XcardAudioPathTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    void SetUp() override
    {
        ASSERT_EQ(CoRegisterClassObject(CLSID_XcardDecoder, MakeComObject<ClassFactory<XcardDecoder>>().Get(),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &decoderCookie_),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_XcardPcmSwapper, MakeComObject<ClassFactory<XcardPcmSwapper>>().Get(),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &swapperCookie_),
                  S_OK);
    }

    void TearDown() override
    {
        if (decoderCookie_ != 0)
            CoRevokeClassObject(decoderCookie_);
        if (swapperCookie_ != 0)
            CoRevokeClassObject(swapperCookie_);
    }

    // A second of small pictures with a 440 Hz tone, in the codecs' file.
    std::wstring Film(const char* name, const std::string& codecs)
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                                            + codecs + " '" + path + "'"));
        return Utf8ToWide(path);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-xcard-audio"};
    DWORD decoderCookie_ = 0;
    DWORD swapperCookie_ = 0;
};

TEST_F(XcardAudioPathTest, MusicReachesTheDecodersAudioInThroughTheSwapperAndTheNullFilter)
{
    const struct {
        const char* file;
        const char* codec;
        // What feeds the swapper's "Input".
        const wchar_t* beforeSwapper;
    } rows[] = {
        {"tone16.wav", "pcm_s16le", L"Equalizer"},
        // The swapper takes 16-bit sound only: the ACM Wrapper converts it first.
        {"tone8.wav", "pcm_u8", L"ACM Wrapper"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = fixtures_.File(row.file);
        ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a "
                                            + std::string(row.codec) + " '" + path + "'"));
        graph_test::TestGraphHost host(2);
        MediaGraph graph(&host, 0x8002, false);
        int audio = 0;
        int video = -1;
        ASSERT_EQ(graph.Open(Utf8ToWide(path).c_str(), L"", 0, &audio, &video), S_OK);
        EXPECT_EQ(audio, 1);
        EXPECT_EQ(video, 0);
        const ComPtr<IBaseFilter> swapper = FilterNamed(graph, L"PCM Swapper");
        const ComPtr<IBaseFilter> null = FilterNamed(graph, L"Null");
        ASSERT_NE(swapper, nullptr);
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(FilterBehind(swapper.Get(), L"Input"), row.beforeSwapper);
        EXPECT_EQ(FilterBehind(swapper.Get(), L"Output"), L"Null");
        EXPECT_EQ(FilterBehind(null.Get(), L"Out"), L"SigmaDesigns Hardware Decoder");
        // Sound alone: the picture path feeds "Video In".
        EXPECT_EQ(FilterBehind(graph.XcardDecoderFilter(), L"Video In"), L"Picture Encoder");

        auto* decoder = static_cast<XcardDecoder*>(graph.XcardDecoderFilter());
        ASSERT_TRUE(decoder->WaitForSamples(XcardStreamKind::Audio, 1, 60s));
        EXPECT_EQ(decoder->Record(XcardStreamKind::Audio).type.subtype, MEDIASUBTYPE_XcardSwappedPcm);
        graph.Close();
        EXPECT_EQ(graph.Builder(), nullptr);
    }
}

// A film the card does not decode itself: its picture through the transcoder and its
// sound through the swapper reach the decoder, which plays both to the end.
TEST_F(XcardAudioPathTest, AFilmPlaysToTheEndOnTheCardWithItsSoundAndPicture)
{
    const std::wstring film = Film("film.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    graph_test::TestGraphHost host(2);
    MediaGraph graph(&host, 0x8002, false);
    int audio = 0;
    int video = 0;
    ASSERT_EQ(graph.Open(film.c_str(), L"", 0, &audio, &video), S_OK);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(video, 1);
    EXPECT_EQ(FilterBehind(graph.XcardDecoderFilter(), L"Video In"), L"Transcoder");
    EXPECT_EQ(FilterBehind(graph.XcardDecoderFilter(), L"Audio In"), L"PCM Swapper");
    LONG code = 0;
    EXPECT_EQ(graph.Events()->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    auto* decoder = static_cast<XcardDecoder*>(graph.XcardDecoderFilter());
    const XcardStreamRecord sound = decoder->Record(XcardStreamKind::Audio);
    EXPECT_EQ(sound.type.subtype, MEDIASUBTYPE_XcardSwappedPcm);
    EXPECT_GT(sound.samples, 0);
    EXPECT_TRUE(sound.ended);
    EXPECT_GT(decoder->PicturesDecoded(), 0);
    graph.Close();
}

// Through the WM ASF Reader the card's graph renders the sound's pins before the
// picture's; elsewhere the picture's come first.
TEST_F(XcardAudioPathTest, AWindowsMediaItemOnTheCardHasItsSoundRenderedFirst)
{
    const std::wstring film = Film("film.wmv", "-c:v wmv2 -c:a wmav2");
    for (const int kind : {2, 0}) {
        SCOPED_TRACE(kind);
        graph_test::TestGraphHost host(kind);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
        const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
        const auto audio = std::find(names.begin(), names.end(), L"FFmpeg Audio Decoder");
        const auto video = std::find(names.begin(), names.end(), L"FFmpeg Video Decoder");
        ASSERT_NE(audio, names.end());
        ASSERT_NE(video, names.end());
        EXPECT_EQ(audio < video, kind == 2);
        graph.Close();
    }
}

} // namespace
