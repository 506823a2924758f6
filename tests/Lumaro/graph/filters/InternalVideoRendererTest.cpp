/*
 * Feeds generated frames to the video renderer and checks which one it takes, how it is turned
 * into a JPEG and what happens to the graph afterwards. Test video comes from ffmpeg as raw planes
 * or pixels and is rearranged into the memory order that the media type promises. Most tests arm
 * the renderer, play the frames from a memory source and then save; the order matters, because
 * arming decides which frame is taken as the stream passes. One test uses a real filter graph with
 * a manual clock, and the last checks the accepted types alone.
 */
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "FilterTestHelpers.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/kernel/Clock.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
enum class Layout { Yv12, Rgb32 };

struct VideoShape {
    LONG width;
    LONG height;
    // 0: VIDEOINFOHEADER, whose aspect is the rectangle's; else VIDEOINFOHEADER2.
    DWORD aspectX = 0;
    // Zero here selects the older header, whatever aspectX holds.
    DWORD aspectY = 0;
};

// Builds a complete media type whose format block matches the layout. The header pointer leads
// into the type's own format buffer, so the common fields are filled in once for both kinds of
// block.
CMediaType VideoTypeOf(Layout layout, const VideoShape& shape)
{
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(layout == Layout::Yv12 ? MEDIASUBTYPE_YV12 : MEDIASUBTYPE_RGB32);
    BITMAPINFOHEADER* header = nullptr;
    const RECT rect{0, 0, shape.width, shape.height};
    if (shape.aspectY == 0) {
        type.SetFormatType(FORMAT_VideoInfo);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        info->rcSource = rect;
        header = &info->bmiHeader;
    } else {
        type.SetFormatType(FORMAT_VideoInfo2);
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        info->rcSource = rect;
        info->dwPictAspectRatioX = shape.aspectX;
        info->dwPictAspectRatioY = shape.aspectY;
        header = &info->bmiHeader;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = shape.width;
    // A positive height means bottom-up rows for RGB32, which is why DecodedFrames turns those
    // frames over.
    header->biHeight = shape.height;
    header->biPlanes = 1;
    // YV12 has 8 bits of luma per pixel and two chroma planes at a quarter of the resolution, 8 +
    // 2 + 2 = 12.
    header->biBitCount = layout == Layout::Yv12 ? 12 : 32;
    header->biCompression = layout == Layout::Yv12 ? MakeFourcc("YV12") : BI_RGB;
    return type;
}

// Frames of the ffmpeg filter graph, decoded to the layout: YV12 takes V before U;
// RGB32 with a positive height is stored bottom-up.
std::vector<std::vector<BYTE>> DecodedFrames(const test_support::TemporaryFolder& folder, const std::string& video,
                                             Layout layout, const VideoShape& shape, int frames)
{
    const std::string raw = folder.File("frames.raw");
    const std::string format = layout == Layout::Yv12 ? "yuv420p" : "bgra";
    // A failed run gives an empty list, which Play reports as a test failure.
    if (!test_support::RunFfmpeg("-f lavfi -i \"" + video + "\" -frames:v " + std::to_string(frames) + " -pix_fmt "
                                 + format + " -f rawvideo '" + raw + "'"))
        return {};
    const std::vector<BYTE> bytes = test_support::ReadBytes(raw);
    const size_t w = static_cast<size_t>(shape.width);
    const size_t h = static_cast<size_t>(shape.height);
    // For 64 x 48 this is 3072 + 2 * 768 = 4608 bytes in YV12 and 12288 in RGB32. The halves are
    // not rounded up, so YV12 shapes need even sides.
    const size_t frameSize = layout == Layout::Yv12 ? w * h + 2 * (w / 2) * (h / 2) : w * h * 4;
    std::vector<std::vector<BYTE>> result;
    // Bytes that do not fill a whole frame at the end are left out.
    for (size_t offset = 0; offset + frameSize <= bytes.size(); offset += frameSize) {
        std::vector<BYTE> frame(bytes.begin() + static_cast<long>(offset),
                                bytes.begin() + static_cast<long>(offset + frameSize));
        if (layout == Layout::Yv12) {
            const size_t chroma = (w / 2) * (h / 2);
            // In ffmpeg's yuv420p the U plane comes first. Both planes have the same size, so
            // exchanging them in place is enough.
            std::swap_ranges(frame.begin() + static_cast<long>(w * h),
                             frame.begin() + static_cast<long>(w * h + chroma),
                             frame.begin() + static_cast<long>(w * h + chroma));
        } else {
            std::vector<BYTE> flipped(frame.size());
            // The raw rows run from the top down; for a height of 48, row 0 of the result is row
            // 47 of the source.
            for (size_t row = 0; row < h; ++row)
                std::memcpy(&flipped[row * w * 4], &frame[(h - 1 - row) * w * 4], w * 4);
            frame = std::move(flipped);
        }
        result.push_back(std::move(frame));
    }
    return result;
}

// What one save gave: the size the renderer reported and, kept apart from it, the size found by
// decoding the JPEG, so that the two can be checked against each other.
struct Grab {
    HRESULT hr = E_FAIL;
    LONG width = 0;
    LONG height = 0;
    // Of the decoded JPEG at its centre: B, G, R.
    BYTE centre[3] = {};
    int jpegWidth = 0;
    int jpegHeight = 0;
};

class InternalVideoRendererTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Several tests call this between their cases, while renderer_ still refers to the old
        // renderer; replacing it first would leave the old pair connected.
        if (source_) {
            source_->Stop();
            renderer_->Stop();
            filter_test::DisconnectAll({source_.Get(), renderer_.Get()});
        }
    }

    // Connects a source of the frames and starts it; the renderer is armed first.
    void Play(const std::vector<std::vector<BYTE>>& frames, const CMediaType& type)
    {
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_FALSE(frames.empty());
        source_ = MakeComObject<filter_test::MemoryFramesSource>(type, frames);
        ASSERT_EQ(source_->GetPin(0)->Connect(&renderer_->Input(), &type), S_OK);
        // Running before the source is paused means the renderer is ready when the first frame
        // arrives. It has no clock here, so frames are not held back until their time.
        ASSERT_EQ(renderer_->Run(0), S_OK);
        ASSERT_EQ(source_->Pause(), S_OK);
    }

    Grab Save()
    {
        Grab grab;
        ComPtr<IStream> stream;
        LONGLONG size = 0;
        grab.hr = renderer_->SaveJpeg(0, 10000, stream.GetAddressOf(), &size, &grab.width, &grab.height);
        // On failure the sizes and the colour keep their defaults, and the caller judges hr.
        if (grab.hr != S_OK)
            return grab;
        EXPECT_GT(size, 0);
        LARGE_INTEGER start{0};
        // The decoder reads from the current position, so the stream is first taken back to its
        // beginning.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        std::unique_ptr<Bitmap> decoded;
        EXPECT_EQ(Bitmap::FromStream(stream.Get(), &decoded), S_OK);
        if (!decoded)
            return grab;
        EXPECT_EQ(decoded->GetRawFormat(), ImageFormatJPEG);
        grab.jpegWidth = decoded->GetWidth();
        grab.jpegHeight = decoded->GetHeight();
        // A rectangle of one pixel makes Scan0 point straight at the centre pixel.
        Rect centre{grab.jpegWidth / 2, grab.jpegHeight / 2, 1, 1};
        BitmapData data;
        if (decoded->LockBits(&centre, ImageLockModeRead, PixelFormat32bppARGB, &data) == S_OK) {
            // 32-bit ARGB lies in memory as B, G, R, A; the alpha byte is left behind.
            std::memcpy(grab.centre, data.Scan0, 3);
            decoded->UnlockBits(&data);
        }
        return grab;
    }

    test_support::TemporaryFolder folder_{"lumaro-grabber"};
    ComPtr<InternalVideoRenderer> renderer_ = MakeComObject<InternalVideoRenderer>();
    ComPtr<filter_test::MemoryFramesSource> source_;
};

// Frame N has the luma 40 N + 20 and no colour.
const char kGreyRamp[] = "nullsrc=s=64x48:r=25,geq=lum='40*N+20':cb=128:cr=128";

TEST_F(InternalVideoRendererTest, ArmingWithoutCaptureLetsFramesPassAndTakesNoPicture)
{
    const VideoShape shape{64, 48};
    ASSERT_EQ(renderer_->Arm(3, FALSE, FALSE), S_OK);
    Play(DecodedFrames(folder_, kGreyRamp, Layout::Yv12, shape, 4), VideoTypeOf(Layout::Yv12, shape));
    // The frames were let through without one being kept, so there is nothing to save.
    EXPECT_EQ(Save().hr, E_UNEXPECTED);
}

TEST_F(InternalVideoRendererTest, TheThirdFrameIsTakenInEitherLayout)
{
    const VideoShape shape{64, 48};
    for (Layout layout : {Layout::Yv12, Layout::Rgb32}) {
        auto frames = DecodedFrames(folder_, kGreyRamp, layout, shape, 5);
        TearDown();
        renderer_ = MakeComObject<InternalVideoRenderer>();
        // The count starts at 1, so 3 means frame N = 2. Its neighbours would come out at about 51
        // and 144, so a tolerance of 8 around 97 tells them apart.
        ASSERT_EQ(renderer_->Arm(3, TRUE, FALSE), S_OK);
        Play(frames, VideoTypeOf(layout, shape));
        const Grab grab = Save();
        ASSERT_EQ(grab.hr, S_OK);
        EXPECT_EQ(grab.width, 64);
        EXPECT_EQ(grab.height, 48);
        // Frame 2: luma 100, grey 97.
        for (BYTE channel : grab.centre)
            EXPECT_NEAR(channel, 97, 8) << static_cast<int>(layout);
    }
}

TEST_F(InternalVideoRendererTest, BlackFramesAreRejectedUntilAColouredOneComes)
{
    const VideoShape shape{64, 48};
    // The last argument turns on the rejection of blank frames. Luma 16 converts to 0 in all three
    // channels, so all four frames are refused.
    ASSERT_EQ(renderer_->Arm(1, TRUE, TRUE), S_OK);
    Play(DecodedFrames(folder_, "nullsrc=s=64x48:r=25,geq=lum=16:cb=128:cr=128", Layout::Yv12, shape, 4),
         VideoTypeOf(Layout::Yv12, shape));
    // The wait ends with the stream, without a frame.
    EXPECT_EQ(renderer_->WaitForFrame(30000), E_FAIL);

    TearDown();
    renderer_ = MakeComObject<InternalVideoRenderer>();
    ASSERT_EQ(renderer_->Arm(1, TRUE, TRUE), S_OK);
    // Frames 0 to 2 are black and the rest red. Although the first frame is asked for, the picture
    // has to come from frame 3 or later.
    Play(DecodedFrames(folder_,
                       "nullsrc=s=64x48:r=25,geq=lum='if(lt(N,3),16,82)':cb='if(lt(N,3),128,90)':cr='if(lt(N,3),128,"
                       "240)'",
                       Layout::Yv12, shape, 5),
         VideoTypeOf(Layout::Yv12, shape));
    const Grab grab = Save();
    ASSERT_EQ(grab.hr, S_OK);
    // Luma 82, Cb 90 and Cr 240 convert to a red of 255 with green and blue at 0; the wide limits
    // leave room for the JPEG's losses.
    EXPECT_GT(grab.centre[2], 180);
    EXPECT_LT(grab.centre[1], 80);
    EXPECT_LT(grab.centre[0], 80);
}

TEST_F(InternalVideoRendererTest, ThePictureIsReducedToItsDisplayAspect)
{
    struct Case {
        VideoShape shape;
        int width;
        int height;
    };
    // The first shape has no aspect of its own and takes 16:9 from its rectangle, which changes
    // nothing. The second keeps its width, 720 * 9 / 16 = 405, and the third its height, 480 * 4 /
    // 3 = 640.
    const Case cases[] = {
        {{1920, 1080}, 1920, 1080},
        {{720, 576, 16, 9}, 720, 405},
        {{720, 480, 4, 3}, 640, 480},
    };
    for (const Case& c : cases) {
        TearDown();
        renderer_ = MakeComObject<InternalVideoRenderer>();
        ASSERT_EQ(renderer_->Arm(1, TRUE, FALSE), S_OK);
        // One flat colour, R 0x30, G 0x60, B 0xC0, so scaling cannot change the centre pixel. The
        // tolerance of 12 covers the trip through YUV and JPEG.
        const std::string video =
            "color=c=0x3060C0:s=" + std::to_string(c.shape.width) + "x" + std::to_string(c.shape.height) + ":r=25";
        Play(DecodedFrames(folder_, video, Layout::Yv12, c.shape, 2), VideoTypeOf(Layout::Yv12, c.shape));
        const Grab grab = Save();
        ASSERT_EQ(grab.hr, S_OK);
        EXPECT_EQ(grab.width, c.width);
        EXPECT_EQ(grab.height, c.height);
        // The encoded picture itself must have the reduced size, not just the numbers reported for
        // it.
        EXPECT_EQ(grab.jpegWidth, c.width);
        EXPECT_EQ(grab.jpegHeight, c.height);
        EXPECT_NEAR(grab.centre[2], 0x30, 12) << c.shape.width;
        EXPECT_NEAR(grab.centre[1], 0x60, 12) << c.shape.width;
        EXPECT_NEAR(grab.centre[0], 0xC0, 12) << c.shape.width;
    }
}

TEST_F(InternalVideoRendererTest, TheGraphIsPausedOnceTheFrameCame)
{
    // The first graph writes the media type rows into the machine hive.
    folder_test::IsolatedFolders folders;
    ManualClock clock;
    // Set before the graph is created and taken back at the end, since the clock is a local of
    // this test.
    SetCurrentClock(&clock);
    const VideoShape shape{64, 48};
    const CMediaType type = VideoTypeOf(Layout::Yv12, shape);
    // A local source: source_ stays null, TearDown does nothing, and the test stops the graph and
    // removes the filters itself.
    auto source =
        MakeComObject<filter_test::MemoryFramesSource>(type, DecodedFrames(folder_, kGreyRamp, Layout::Yv12, shape, 4));
    {
        // The inner block releases the graph while the manual clock is still the current one.
        ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
        ASSERT_EQ(graph->AddFilter(source.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer_.Get(), L"Video Renderer"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), &renderer_->Input(), nullptr), S_OK);
        // Armed before Run, so that no frame can pass uncounted.
        ASSERT_EQ(renderer_->Arm(2, TRUE, FALSE), S_OK);
        ASSERT_EQ(graph->Run(), S_OK);
        // Every frame is due.
        clock.Advance(1000);
        EXPECT_EQ(renderer_->WaitForFrame(20000), S_OK);
        // Starts as running, so the paused state below must have come from GetState.
        OAFilterState state = State_Running;
        // A timeout of 0 does not wait; S_OK means that the change to paused is already complete.
        EXPECT_EQ(graph->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        graph->Stop();
        graph->RemoveFilter(source.Get());
        graph->RemoveFilter(renderer_.Get());
    }
    SetCurrentClock(nullptr);
}

TEST(InternalVideoRendererTypeTest, OnlyYv12AndRgb32WithTheirBitCountsConnect)
{
    auto renderer = MakeComObject<InternalVideoRenderer>();
    const VideoShape shape{64, 48};
    // The temporary type lives until the end of the whole expression, so its address is good for
    // the call.
    EXPECT_EQ(renderer->CheckMediaType(&static_cast<const CMediaType&>(VideoTypeOf(Layout::Yv12, shape))), S_OK);
    // An aspect of 4:3 selects VIDEOINFOHEADER2, so both kinds of format block are tried.
    EXPECT_EQ(renderer->CheckMediaType(&static_cast<const CMediaType&>(VideoTypeOf(Layout::Rgb32, {64, 48, 4, 3}))),
              S_OK);
    // Subtype and bit count must agree: RGB32 with 24 bits is refused although the rest of the
    // type is unchanged.
    CMediaType wrongBits = VideoTypeOf(Layout::Rgb32, shape);
    reinterpret_cast<VIDEOINFOHEADER*>(wrongBits.Format())->bmiHeader.biBitCount = 24;
    EXPECT_EQ(renderer->CheckMediaType(&wrongBits), E_FAIL);
    CMediaType yuy2 = VideoTypeOf(Layout::Yv12, shape);
    // Just the subtype changes; the format block still describes YV12.
    yuy2.SetSubtype(MEDIASUBTYPE_YUY2);
    EXPECT_EQ(renderer->CheckMediaType(&yuy2), E_FAIL);
}
}
