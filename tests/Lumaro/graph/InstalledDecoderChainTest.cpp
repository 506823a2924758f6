// The installed filters in front of the graph library's internal video renderer: for
// each container and video codec, an ffmpeg-made film that turns from red to blue at
// 5 s, played from 5 s through the file source, the demultiplexer and the video
// decoder, gives the renderer a blue frame to grab.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// REFERENCE_TIME counts units of 100 ns, so 5 s is 50,000,000.
constexpr REFERENCE_TIME kChainSecond = 10000000;

// Takes the first match in the enumerator's order, or null when there is none. The returned ComPtr
// holds a reference, so a caller may pass its Get() straight into a call: the temporary lives
// until that full expression ends.
ComPtr<IPin> FirstPinOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    ComPtr<IPin> pin;
    // The previous pin is released before Next overwrites the pointer; otherwise each pass would
    // leak a reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return nullptr;
}

// B, G, R at the centre of the grabbed JPEG.
void GrabbedCentre(InternalVideoRenderer& renderer, BYTE centre[3])
{
    ComPtr<IStream> stream;
    LONGLONG size = 0;
    LONG width = 0;
    LONG height = 0;
    ASSERT_EQ(renderer.SaveJpeg(0, 20000, stream.GetAddressOf(), &size, &width, &height), S_OK);
    LARGE_INTEGER start{0};
    // Decoding has to begin at the first byte of the JPEG, wherever writing left the stream's
    // position.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::unique_ptr<Bitmap> decoded;
    ASSERT_EQ(Bitmap::FromStream(stream.Get(), &decoded), S_OK);
    // One pixel is enough, as the film's frames are a single colour: in a 320x240 picture it is
    // the one at (160, 120).
    Rect middle{static_cast<int>(decoded->GetWidth() / 2), static_cast<int>(decoded->GetHeight() / 2), 1, 1};
    BitmapData data;
    ASSERT_EQ(decoded->LockBits(&middle, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // 32bppARGB lies in memory as B, G, R, A, so the first three bytes are the colour. They are
    // copied out before UnlockBits, which ends the validity of Scan0.
    std::memcpy(centre, data.Scan0, 3);
    decoded->UnlockBits(&data);
}

TEST(InstalledDecoderChainTest, TheFrameGrabbedAtFiveSecondsHasTheFilmsColourThere)
{
    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder fixtures{"lumaro-decoder-chain"};
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    // The box fills the whole picture from t = 5: at 25 frames a second, frames 0 to 124 are red
    // and 125 to 149 blue.
    const std::string film = "-f lavfi -i color=c=red:size=320x240:rate=25:duration=6 "
                             "-vf \"drawbox=c=blue:t=fill:enable='gte(t,5)'\" ";
    const struct {
        const char* file;
        const char* codec;
    } cases[] = {
        {"film.mp4", "-c:v libx264 -g 50 -pix_fmt yuv420p "}, {"film.mkv", "-c:v mpeg4 "}, {"film.avi", "-c:v mpeg4 "},
        {"program.mpg", "-c:v mpeg2video -f vob "},           {"film.flv", "-c:v flv "},   {"film.wmv", "-c:v wmv2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixtures.File(c.file);
        ASSERT_TRUE(test_support::RunFfmpeg(film + c.codec + "'" + path + "'"));
        ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(graph->AddSourceFilter(Utf8ToWide(path).c_str(), L"Source", source.GetAddressOf()), S_OK);
        ComPtr<IBaseFilter> demux = MakeComObject<FfmpegDemultiplexer>();
        ComPtr<IBaseFilter> decoder = MakeComObject<FfmpegVideoDecoder>();
        // Starts as a failure, so the check below passes only if the creation call sets it.
        HRESULT hr = E_FAIL;
        ComPtr<InternalVideoRenderer> renderer = CreateInternalVideoRenderer(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // ConnectDirect needs both filters in the graph already; AddSourceFilter has put the
        // source there.
        ASSERT_EQ(graph->AddFilter(demux.Get(), L"Splitter"), S_OK);
        ASSERT_EQ(graph->AddFilter(decoder.Get(), L"Video Decoder"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Video Renderer"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(FirstPinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPinOf(demux.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        // Looked up only after the input is connected, since a demultiplexer learns its streams
        // from the source. The films have no sound, so the first output is the video.
        ComPtr<IPin> video = FirstPinOf(demux.Get(), PINDIR_OUTPUT);
        ASSERT_EQ(graph->ConnectDirect(video.Get(), FirstPinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(FirstPinOf(decoder.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(video.As(&seeking), S_OK);
        // The seek goes to the demultiplexer's video pin and precedes Run, so that playback starts
        // at the blue part. The stop position is left alone, hence its null pointer.
        LONGLONG position = 5 * kChainSecond;
        ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
        // Comes before Run, so the renderer is already armed when frames start to arrive.
        ASSERT_EQ(renderer->Arm(1, TRUE, FALSE), S_OK);
        ASSERT_EQ(graph->Run(), S_OK);
        // A failed ASSERT in GrabbedCentre returns only from that helper; the zeros left here then
        // fail the blue check too.
        BYTE centre[3] = {};
        GrabbedCentre(*renderer, centre);
        // Index 0 is blue and 2 is red. Pure blue would be 255, 0, 0; the wide limits allow for
        // losses in the video codec and JPEG, while a red frame, near 0, 0, 255, fails both.
        EXPECT_GT(centre[0], 180);
        EXPECT_LT(centre[2], 80);
        graph->Stop();
    }
}

} // namespace
