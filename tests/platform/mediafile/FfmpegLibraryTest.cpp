// FFmpeg given back while nothing reads a file: an open file keeps it loaded, the
// release unloads it once the last file closed, and the next file loads it again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/mediafile/MediaFile.h"
#include "platform/text/Utf.h"
#include "support/ColourClip.h"

namespace {

using test_support::ClipColour;
using test_support::TemporaryFolder;

// Two seconds, as positions count in units of 100 ns; the clip is expected to be blue there.
constexpr std::int64_t kBluePosition = 20'000'000;

// RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
// load it. A successful call still adds a reference, which dlclose gives back; otherwise the check
// itself would keep the library mapped.
bool FormatLibraryMapped()
{
    const std::string name = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

ClipColour FrameColour(MediaFile& file, std::int64_t position)
{
    std::unique_ptr<Bitmap> frame;
    // A failed decode becomes Other, so the caller sees a wrong colour instead of reading an empty
    // frame.
    if (FAILED(file.DecodeVideoFrame(position, 64, 64, &frame)))
        return ClipColour::Other;
    return test_support::CentreColour(*frame);
}

TEST(FfmpegLibraryTest, AnOpenFileKeepsFfmpegAndTheNextFileLoadsItAgain)
{
    TemporaryFolder folder("lumaro-mediafile");
    const std::string clip = folder.File("clip.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(clip, 3, 1, "64x48", 10, 10));

    std::unique_ptr<MediaFile> file;
    ASSERT_EQ(MediaFile::Open(Utf8ToWide(clip), {}, &file), S_OK);
    // A copy, because the values are compared after this file has been closed.
    const MediaProperties first = file->Properties();
    EXPECT_FALSE(ReleaseUnusedFfmpeg());
    EXPECT_TRUE(FormatLibraryMapped());
    EXPECT_EQ(FrameColour(*file, 0), ClipColour::Red);

    file.reset();
    EXPECT_TRUE(ReleaseUnusedFfmpeg());
    EXPECT_FALSE(FormatLibraryMapped());
    // Nothing is loaded any more, so a second release has nothing to do and returns false.
    EXPECT_FALSE(ReleaseUnusedFfmpeg());

    ASSERT_EQ(MediaFile::Open(Utf8ToWide(clip), {}, &file), S_OK);
    EXPECT_TRUE(FormatLibraryMapped());
    EXPECT_EQ(file->Properties().duration, first.duration);
    EXPECT_EQ(file->Properties().width, first.width);
    // Decoding, not just reading the header, shows that the reloaded library works.
    EXPECT_EQ(FrameColour(*file, kBluePosition), ClipColour::Blue);
}

} // namespace
