// The frames of animated GIFs: counts, delays and loop counts as property items, each
// frame composed as ffmpeg composes it, and files of many or misplaced frames that
// cost no more than their bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "GfxTestHelpers.h"
#include "support/AllocationWatch.h"

using namespace gfxtest;
using test_support::AllocationWatch;

namespace {

// These tests get GIF files from two sources, ffmpeg for a realistic animation and a small
// hand-written encoder for exact disposal methods, odd positions and huge frame counts. Each file
// is opened from bytes in memory, then questioned through frame counts, property items and locked
// pixels. LockedPixels shows whichever frame was selected last, so the pixel tests call
// SelectActiveFrame first. Animation frames are compared with ffmpeg's own composition, and
// hand-written ones with the colours of single pixels.
constexpr int kFrames = 3;

// Three frames of the source picture: the second adds a green square, the third a
// blue one, so ffmpeg writes the later frames as small transparent updates.
void WriteFrames(const std::string& path)
{
    const std::vector<std::uint32_t> base = SourcePixels();
    std::vector<std::uint8_t> bytes;
    // The file has no header, just three bytes a pixel: 64 x 48 x 3 = 9216 bytes a frame, 27648 in
    // all. Size and pixel format must therefore be told to ffmpeg again when it reads the file.
    for (int frame = 0; frame < kFrames; ++frame)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Every frame starts again from the base picture, and the tests below use >=
                // rather than ==, so the green square of frame 1 is still there in frame 2.
                std::uint32_t pixel = At(base, x, y);
                if (frame >= 1 && x >= 10 && x < 30 && y >= 10 && y < 30)
                    pixel = 0xFF00C800u;
                if (frame >= 2 && x >= 40 && x < 60 && y >= 20 && y < 40)
                    pixel = 0xFF0000DCu;
                // Alpha is dropped and the order is red, green, blue, as rgb24 wants: 0xFF00C800
                // is written as 00 C8 00.
                bytes.insert(bytes.end(),
                             {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                              static_cast<std::uint8_t>(pixel)});
            }
    WriteBytes(path, bytes);
}

// Frames at 0, 10 and 30 hundredths: delays 10, 20 and (the last repeated) 20.
std::string MakeAnimation(const TemporaryFolder& folder, const std::string& loop)
{
    const std::string raw = folder.File("frames.rgb");
    const std::string gif = folder.File("anim" + loop + ".gif");
    WriteFrames(raw);
    // The time base of 1/100 makes the setpts values 0, 10 and 30 count hundredths, the unit of
    // GIF delays. Passthrough keeps ffmpeg from repeating or dropping frames to even out the
    // uneven times. The check is an EXPECT because gtest's ASSERT works only in functions
    // returning void.
    EXPECT_TRUE(RunFfmpeg("-f rawvideo -pix_fmt rgb24 -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight)
                          + " -framerate 10 -i " + raw
                          + " -vf \"settb=1/100,setpts='if(eq(N,0),0,if(eq(N,1),10,30))'\" -fps_mode passthrough -loop "
                          + loop + " " + gif));
    return gif;
}

std::unique_ptr<Bitmap> Open(const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<Bitmap> bitmap;
    // A failure is recorded here without ending the test, so callers check the returned pointer
    // before they use it.
    EXPECT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), S_OK);
    return bitmap;
}

// Asks for the size first and then passes a buffer of exactly that size. The result stays raw
// bytes because an item's length varies with its value; callers view its start as a PropertyItem.
std::vector<std::uint8_t> PropertyBlock(const Bitmap& bitmap, PROPID id)
{
    unsigned size = 0;
    EXPECT_EQ(bitmap.GetPropertyItemSize(id, &size), S_OK);
    std::vector<std::uint8_t> block(size);
    EXPECT_EQ(bitmap.GetPropertyItem(id, size, reinterpret_cast<PropertyItem*>(block.data())), S_OK);
    return block;
}

TEST(GifFramesTest, AnimationReportsFramesDelaysLoopCountAndRawFormat)
{
    TemporaryFolder folder;
    const auto bitmap = Open(ReadBytes(MakeAnimation(folder, "0")));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetRawFormat(), ImageFormatGIF);
    EXPECT_EQ(bitmap->GetFrameCount(FrameDimensionTime), 3u);
    // A GUID that names no frame dimension counts no frames instead of being taken for the time
    // dimension.
    EXPECT_EQ(bitmap->GetFrameCount(GUID{}), 0u);

    std::vector<std::uint8_t> block = PropertyBlock(*bitmap, PropertyTagFrameDelay);
    const auto* delays = reinterpret_cast<const PropertyItem*>(block.data());
    EXPECT_EQ(delays->id, PropertyTagFrameDelay);
    EXPECT_EQ(delays->type, PropertyTagTypeLong);
    // Three delays of four bytes each. This is an ASSERT because the copy below reads all 12
    // bytes.
    ASSERT_EQ(delays->length, 12u);
    std::uint32_t values[3];
    std::memcpy(values, delays->value, sizeof(values));
    EXPECT_EQ(values[0], 10u);
    EXPECT_EQ(values[1], 20u);
    EXPECT_EQ(values[2], 20u);

    block = PropertyBlock(*bitmap, PropertyTagLoopCount);
    const auto* loops = reinterpret_cast<const PropertyItem*>(block.data());
    EXPECT_EQ(loops->type, PropertyTagTypeShort);
    ASSERT_EQ(loops->length, 2u);
    // Starts at a value the file does not hold, so the 0 expected below can only come from the
    // property.
    std::uint16_t loopCount = 99;
    std::memcpy(&loopCount, loops->value, sizeof(loopCount));
    EXPECT_EQ(loopCount, 0u);

    unsigned size = 0;
    // An id the picture does not have gives E_FAIL, while a known id with a wrong buffer size
    // gives E_INVALIDARG; four bytes would not even hold the PropertyItem itself.
    EXPECT_EQ(bitmap->GetPropertyItemSize(0x0110, &size), E_FAIL);
    EXPECT_EQ(bitmap->GetPropertyItem(PropertyTagLoopCount, 4, reinterpret_cast<PropertyItem*>(block.data())),
              E_INVALIDARG);
    // Frames are numbered from 0, so 3 is the first index past the end.
    EXPECT_EQ(bitmap->SelectActiveFrame(FrameDimensionTime, 3), E_INVALIDARG);
}

TEST(GifFramesTest, EverySelectedFrameMatchesWhatFfmpegComposes)
{
    TemporaryFolder folder;
    const std::string gif = MakeAnimation(folder, "0");
    const std::string raw = folder.File("reference.rgba");
    ASSERT_TRUE(RunFfmpeg("-i " + gif + " -fps_mode passthrough -f rawvideo -pix_fmt rgba " + raw));
    const std::vector<std::uint8_t> reference = ReadBytes(raw);
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    // Each frame takes 64 x 48 x 4 = 12288 bytes. The exact total shows that ffmpeg wrote three
    // frames, and it keeps the pointer arithmetic below within the buffer.
    ASSERT_EQ(reference.size(), frameBytes * kFrames);
    const auto bitmap = Open(ReadBytes(gif));
    ASSERT_TRUE(bitmap);
    // Forwards, then back to the first and on to the last again.
    for (int frame : {0, 1, 2, 0, 2}) {
        SCOPED_TRACE(frame);
        // A stored frame may hold only what changed since the one before. Going from 2 back to 0
        // must therefore remove both squares, and jumping from 0 to 2 must apply the skipped frame
        // 1 as well.
        ASSERT_EQ(bitmap->SelectActiveFrame(FrameDimensionTime, static_cast<unsigned>(frame)), S_OK);
        const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
        int differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const std::uint8_t* rgba = reference.data() + static_cast<size_t>(frame) * frameBytes + i * 4;
            // Reorders ffmpeg's R, G, B, A bytes into one 0xAARRGGBB word: 00 C8 00 FF becomes
            // 0xFF00C800.
            const std::uint32_t expected = (std::uint32_t{rgba[3]} << 24) | (std::uint32_t{rgba[0]} << 16)
                | (std::uint32_t{rgba[1]} << 8) | rgba[2];
            // Counting the differences gives one failure per frame instead of thousands. Pixels
            // with alpha 0 on both sides count as equal whatever their colour.
            differing += ChannelDistance(pixels[i], expected) > 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(GifFramesTest, WithoutNetscapeExtensionTheLoopCountIsOne)
{
    TemporaryFolder folder;
    // With -loop -1 ffmpeg writes no loop extension. The property must exist all the same and say
    // 1, a single play, whereas 0 in the first test means endless.
    const auto bitmap = Open(ReadBytes(MakeAnimation(folder, "-1")));
    ASSERT_TRUE(bitmap);
    const std::vector<std::uint8_t> block = PropertyBlock(*bitmap, PropertyTagLoopCount);
    std::uint16_t loopCount = 0;
    std::memcpy(&loopCount, reinterpret_cast<const PropertyItem*>(block.data())->value, sizeof(loopCount));
    EXPECT_EQ(loopCount, 1u);
}

// Appends the low byte first, the order of GIF words: 60000 is 0xEA60 and goes out as 60 EA.
void PutWord(std::vector<std::uint8_t>& bytes, unsigned value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Used as an aggregate, so the order of the fields matters: {1, 1, 0, 3} is a black pixel at (1,
// 1) with disposal 3. Fields left out give a white pixel that is kept.
struct PixelFrame {
    unsigned left = 0;
    unsigned top = 0;
    // 0 black, 1 white.
    int colour = 1;
    // 1 keeps the frame, 2 clears its area to the background, 3 brings back what was there before
    // it.
    int disposal = 1;
};

// A screen of 4 x 4 with a black and white colour table and frames of 1 x 1 pixel, each
// with its disposal method (clear, pixel, end-of-information in one LZW block).
std::vector<std::uint8_t> GifOf(const std::vector<PixelFrame>& frames)
{
    std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (const PixelFrame& frame : frames) {
        // The disposal method sits above the two lowest bits of the flags byte, hence the shift:
        // method 3 becomes 0x0C.
        bytes.insert(bytes.end(), {0x21, 0xF9, 0x04, static_cast<std::uint8_t>(frame.disposal << 2), 0, 0, 0, 0});
        bytes.push_back(0x2C);
        PutWord(bytes, frame.left);
        PutWord(bytes, frame.top);
        PutWord(bytes, 1);
        PutWord(bytes, 1);
        // The three-bit codes are packed lowest bits first: clear 4, pixel 1 and end 5 give 4 + 8
        // + 320 = 0x14C, stored as 4C 01. Pixel 0 gives 0x144, so only the first byte changes.
        bytes.insert(bytes.end(),
                     {0x00, 0x02, 0x02, static_cast<std::uint8_t>(frame.colour ? 0x4C : 0x44), 0x01, 0x00});
    }
    bytes.push_back(0x3B);
    return bytes;
}

std::vector<std::uint8_t> OnePixelFrames(int count, unsigned left, unsigned top)
{
    std::vector<PixelFrame> frames(static_cast<size_t>(count), PixelFrame{left, top});
    // The first frame becomes a white pixel at (0, 0) whatever position is asked for, which gives
    // the tests a known corner to look for. The count must be at least 1.
    frames.front() = PixelFrame{};
    return GifOf(frames);
}

TEST(GifFramesTest, DisposalMethodsShapeTheNextFrame)
{
    const std::uint32_t white = 0xFFFFFFFFu;
    // The last frame paints only (1, 1), so the corner shows what disposal left there. Cleared to
    // the background means transparent 0, not the table's black. In the third case a black pixel
    // covers the white corner and is taken back, so white shows again.
    const struct {
        const char* name;
        std::vector<PixelFrame> frames;
        std::uint32_t cornerAtLast;
    } cases[] = {
        {"kept", {{0, 0, 1, 1}, {1, 1, 1, 1}}, white},
        {"restored to background", {{0, 0, 1, 2}, {1, 1, 1, 1}}, 0u},
        {"restored to previous", {{0, 0, 1, 1}, {0, 0, 0, 3}, {1, 1, 1, 1}}, white},
    };
    for (const auto& [name, frames, corner] : cases) {
        SCOPED_TRACE(name);
        const auto bitmap = Open(GifOf(frames));
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->SelectActiveFrame(FrameDimensionTime, static_cast<unsigned>(frames.size() - 1)), S_OK);
        const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
        // The screen is 4 pixels wide, so the width must be passed; At would otherwise step by 64.
        EXPECT_EQ(At(pixels, 0, 0, 4), corner);
        EXPECT_EQ(At(pixels, 1, 1, 4), white);
    }
}

TEST(GifFramesTest, ManyOrMisplacedFramesCostNoMoreThanTheirBytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the watch has to work, so that the limit is not skipped unnoticed
    // there; other builds may go without it.
    ASSERT_TRUE(AllocationWatch::Available());
#endif
    // 16 MiB. The 100,000 frames take 23 bytes each, about 2.3 MB of file, while a canvas
    // stretched to reach (60000, 60000) would need over 14 GB.
    constexpr std::size_t kAllocationLimit = 16u << 20;
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"100,000 frames", OnePixelFrames(100000, 1, 1)},
        {"frames past the screen", OnePixelFrames(3, 60000, 60000)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        AllocationWatch watch;
        std::unique_ptr<Bitmap> bitmap;
        ASSERT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), S_OK);
        const unsigned last = bitmap->GetFrameCount(FrameDimensionTime) - 1;
        ASSERT_EQ(bitmap->SelectActiveFrame(FrameDimensionTime, last), S_OK);
        const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
        // The white corner comes from the first frame and is kept by disposal 1; the later frames
        // paint elsewhere or wholly off the screen.
        EXPECT_EQ(At(pixels, 0, 0, 4), 0xFFFFFFFFu);
        if (AllocationWatch::Available()) {
            EXPECT_LT(watch.Largest(), kAllocationLimit);
        }
    }
    EXPECT_EQ(Open(OnePixelFrames(100000, 1, 1))->GetFrameCount(FrameDimensionTime), 100000u);
}

} // namespace
