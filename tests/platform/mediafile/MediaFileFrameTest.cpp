// Single video frames: the frame at a position, fitted into a box with the display
// aspect kept, and the cases without one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mediafile/MediaFile.h"
#include "platform/text/Utf.h"
#include "support/ColourClip.h"

namespace {

using test_support::MakeColourClip;
using test_support::RunFfmpeg;
using test_support::TemporaryFolder;

// One second in the reader's unit of 100 ns.
constexpr std::int64_t kSecond = 10'000'000;

using Colour = test_support::ClipColour;
using test_support::CentreColour;

// The check is an EXPECT because gtest's ASSERT macros need a function that returns void. On
// failure the pointer may be null, so callers assert it before use.
std::unique_ptr<MediaFile> OpenFile(const std::string& path, bool audioOnly = false)
{
    MediaFileOptions options;
    options.audioOnly = audioOnly;
    std::unique_ptr<MediaFile> file;
    EXPECT_EQ(MediaFile::Open(Utf8ToWide(path), options, &file), S_OK);
    return file;
}

TEST(MediaFileFrameTest, TakesTheFrameAtThePositionOrTheLastOne)
{
    TemporaryFolder folder("lumaro-dshow");
    const std::string shortClip = folder.File("short.mp4");
    const std::string longClip = folder.File("long.mp4");
    // Key frames every 3 s and every 25 s: the frame must be decoded up to the position.
    ASSERT_TRUE(MakeColourClip(shortClip, 10, 5, "160x120", 10, 30));
    ASSERT_TRUE(MakeColourClip(longClip, 300, 120, "64x48", 2, 50));
    // The path is a reference; the strings it names live until the end of the test, longer than
    // the cases.
    struct Case {
        const std::string& path;
        std::int64_t position;
        Colour colour;
    };
    // Positions on both sides of a colour change catch a reader that stops at the key frame. In
    // the long clip the regular key frames around 119 s and 120 s lie at 100 s and 125 s, so both
    // positions decode forward from 100 s, yet one must be red and the other green. The 20 s
    // position is beyond the short clip and must give its last frame, blue.
    for (const Case& c : {Case{shortClip, 5 * kSecond, Colour::Green}, Case{shortClip, 2 * kSecond, Colour::Red},
                          Case{shortClip, 20 * kSecond, Colour::Blue}, Case{longClip, 120 * kSecond, Colour::Green},
                          Case{longClip, 119 * kSecond, Colour::Red}}) {
        SCOPED_TRACE(c.path + " at " + std::to_string(c.position / kSecond) + " s");
        std::unique_ptr<MediaFile> file = OpenFile(c.path);
        ASSERT_TRUE(file);
        std::unique_ptr<Bitmap> frame;
        // Both clips, 160x120 and 64x48, are smaller than the box and have the ratio 4:3, so 160 *
        // 3 = 120 * 4 = 480 and 64 * 3 = 48 * 4 = 192.
        ASSERT_EQ(file->DecodeVideoFrame(c.position, 300, 300, &frame), S_OK);
        EXPECT_EQ(CentreColour(*frame), c.colour);
        // A picture that fits the box keeps its size.
        EXPECT_EQ(frame->GetWidth() * 3, frame->GetHeight() * 4);
    }
}

TEST(MediaFileFrameTest, FitsTheDisplaySizeIntoTheBox)
{
    TemporaryFolder folder("lumaro-dshow");
    const std::string wide = folder.File("wide.mpg");
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -c:v mpeg2video -aspect 16:9 '" + wide + "'"));
    std::unique_ptr<MediaFile> file = OpenFile(wide);
    ASSERT_TRUE(file);
    std::unique_ptr<Bitmap> frame;
    ASSERT_EQ(file->DecodeVideoFrame(0, 300, 300, &frame), S_OK);
    EXPECT_EQ(frame->GetWidth(), 300);
    // Shown at 16:9, the 720x576 picture is 1024x576, so the width limits it: 300 * 9 / 16 =
    // 168.75, rounded down to 168. The stored pixels alone would give 300 * 576 / 720 = 240.
    EXPECT_EQ(frame->GetHeight(), 168);
    ASSERT_EQ(file->DecodeVideoFrame(0, 2, 300, &frame), S_OK);
    EXPECT_EQ(frame->GetWidth(), 2);
    // The narrow box leaves 2 * 9 / 16 = 1.125, which becomes 1; a height of 0 would be no bitmap.
    EXPECT_EQ(frame->GetHeight(), 1);
}

TEST(MediaFileFrameTest, AudioHasNoFrameAndTheDeadlineHolds)
{
    TemporaryFolder folder("lumaro-dshow");
    const std::string cover = folder.File("cover.mp3");
    // A sound track plus one red picture marked as attached: to FFmpeg the cover is a video
    // stream, told apart only by that disposition.
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=2 -f lavfi -i color=c=red:s=64x64:d=0.1 -map 0:a -map 1:v "
                          "-frames:v 1 -c:a libmp3lame -c:v mjpeg -disposition:v:0 attached_pic '"
                          + cover + "'"));
    std::unique_ptr<MediaFile> file = OpenFile(cover, true);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->HasVideo());
    std::unique_ptr<Bitmap> frame;
    EXPECT_EQ(file->DecodeVideoFrame(0, 300, 300, &frame), E_FAIL);
    EXPECT_FALSE(frame);

    // The picture of the cover is no video either when the file is not opened as audio.
    file = OpenFile(cover);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->HasVideo());

    MediaFileOptions expired;
    // No time at all is left when the open starts. The same file opened just before, so E_ABORT
    // can only come from the deadline.
    expired.deadline = std::chrono::milliseconds(0);
    EXPECT_EQ(MediaFile::Open(Utf8ToWide(cover), expired, &file), E_ABORT);
}

} // namespace
