/*
 * Saves pictures through SaveImageAsJpeg into a fresh temporary folder and checks both the return
 * value and what is left on disk. The fixture encodes a noise picture to a PNG stream and picks a
 * target path; each test then calls the function with its own overwrite flag and optional outputs.
 * Results are judged by reading the target back, decoding it, and counting the folder's entries,
 * so a stray temporary file makes a test fail. The last test runs the save in a child process,
 * because the file size limit it sets must not reach the other tests.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Takes the length from Stat, so it neither depends on nor moves the stream's read position.
ULONGLONG StreamSize(IStream* stream)
{
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    return statistics.cbSize.QuadPart;
}

// A PNG of noise, so that its JPEG is far larger than a few hundred bytes.
ComPtr<IStream> NoisyPng(int width, int height)
{
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)))
        return nullptr;
    BitmapData data;
    bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data);
    // The fixed seed gives the same noise, and so the same picture, on every run.
    std::mt19937 random(7);
    for (unsigned y = 0; y < data.Height; ++y) {
        // Rows are Stride bytes apart, which may be more than Width * 4, so the step is taken on a
        // byte pointer before the cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
        for (unsigned x = 0; x < data.Width; ++x)
            row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    bitmap->UnlockBits(&data);
    CLSID png{};
    GetImageEncoderClsid(L"image/png", &png);
    ComPtr<IStream> stream;
    // TRUE hands the memory to the stream, which frees it on its last release.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(bitmap->Save(stream.Get(), png)))
        return nullptr;
    return stream;
}

class SaveImageAsJpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target_ = folder_.Path() + "cover.jpg";
        picture_ = NoisyPng(40, 30);
        ASSERT_TRUE(picture_);
    }

    // Counts every entry, whatever its name, so a temporary file left beside the target raises the
    // number.
    size_t FilesInFolder() const
    {
        return std::distance(std::filesystem::directory_iterator(folder_.Path()),
                             std::filesystem::directory_iterator());
    }

    folder_test::TemporaryFolder folder_;
    std::string target_;
    ComPtr<IStream> picture_;
};

TEST_F(SaveImageAsJpegTest, KeepsAnExistingFileWithoutOverwrite)
{
    // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
    // file before the save looks at it.
    std::ofstream(target_) << "old picture";
    EXPECT_EQ(SaveImageAsJpeg(picture_.Get(), Utf8ToWide(target_), 0, nullptr, nullptr), 1);
    EXPECT_EQ(ReadAll(target_), "old picture");

    // Asked for the JPEG, it still encodes it but writes no file.
    ULONGLONG size = 0;
    ComPtr<IStream> jpeg;
    EXPECT_EQ(SaveImageAsJpeg(picture_.Get(), Utf8ToWide(target_), 0, &size, &jpeg), 1);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(StreamSize(jpeg.Get()), size);
    EXPECT_EQ(ReadAll(target_), "old picture");
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(SaveImageAsJpegTest, OverwriteWritesAJpegThatDecodes)
{
    std::ofstream(target_) << "old picture";
    // With the mask 022 a file opened to everyone, 0666, ends up as 0644, the mode checked below.
    // The old mask is put back before the first assertion that can leave the test, since the mask
    // belongs to the whole process.
    const mode_t previous = ::umask(022);
    ULONGLONG size = 0;
    ComPtr<IStream> jpeg;
    const int saved = SaveImageAsJpeg(picture_.Get(), Utf8ToWide(target_), 1, &size, &jpeg);
    ::umask(previous);
    ASSERT_EQ(saved, 1);

    const std::string bytes = ReadAll(target_);
    EXPECT_EQ(bytes.size(), size);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(StreamSize(jpeg.Get()), size);
    ASSERT_GE(bytes.size(), 3u);
    // 0xFF 0xD8 is the marker that starts every JPEG. The casts matter because a plain char may be
    // signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);

    std::unique_ptr<Bitmap> decoded;
    ASSERT_EQ(Bitmap::FromFile(Utf8ToWide(target_), &decoded), S_OK);
    EXPECT_EQ(decoded->GetWidth(), 40);
    EXPECT_EQ(decoded->GetHeight(), 30);

    struct stat status {};
    ASSERT_EQ(::stat(target_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(SaveImageAsJpegTest, NewFileWithoutOverwrite)
{
    EXPECT_EQ(SaveImageAsJpeg(picture_.Get(), Utf8ToWide(target_), 0, nullptr, nullptr), 1);
    std::unique_ptr<Bitmap> decoded;
    EXPECT_EQ(Bitmap::FromFile(Utf8ToWide(target_), &decoded), S_OK);
}

TEST_F(SaveImageAsJpegTest, UndecodableStreamWritesNothing)
{
    const std::string text = "not a picture at all";
    ComPtr<IStream> stream;
    ASSERT_EQ(MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), &stream), S_OK);
    ULONGLONG size = 99;
    EXPECT_EQ(SaveImageAsJpeg(stream.Get(), Utf8ToWide(target_), 1, &size, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(target_));
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(SaveImageAsJpegTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // A real JPEG is in place first, so the comparison at the end shows that the failed save left
    // its bytes alone.
    ASSERT_EQ(SaveImageAsJpeg(picture_.Get(), Utf8ToWide(target_), 1, nullptr, nullptr), 1);
    const std::string good = ReadAll(target_);
    const ComPtr<IStream> large = NoisyPng(300, 300);
    ASSERT_TRUE(large);

    // The save fails in a child whose files may not grow past 512 bytes.
    const int exitCode = RunChild([&] {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write return an error that the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are lowered, and an unprivileged process cannot raise a
        // hard limit again, hence the child.
        const rlimit limit{512, 512};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        return SaveImageAsJpeg(large.Get(), Utf8ToWide(target_), 1, nullptr, nullptr) == 0 ? ChildOk : ChildFailed;
    });
    EXPECT_EQ(exitCode, ChildOk);
    EXPECT_EQ(ReadAll(target_), good);
    EXPECT_EQ(FilesInFolder(), 1u);
}

} // namespace
