// Cover pictures made ahead on a worker: what it made of a folder's "folder.jpg" is
// exactly what the thumbnail and the JPEG copy of those bytes give, for covers that the
// thumbnail's decode reads at full size and reduced; the thumbnails and copies made
// while a read-ahead lives equal those made without one; a cover whose thumbnail the
// image cache holds as the file is now is not made again; a folder a worker has begun
// is waited for. Each case waits until a worker made its folder, since a caller that
// finds it not begun makes it itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/PictureProducts.h"
#include "medialib/art/PictureReadAhead.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::TemporaryFolder;

// A picture with a gradient and an edge, so that a different decode or scaling shows.
Bytes GradientPicture(int width, int height, const wchar_t* mimeType)
{
    std::unique_ptr<Bitmap> bitmap;
    BitmapData data;
    if (FAILED(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap))
        || FAILED(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data)))
        return {};
    for (unsigned y = 0; y < data.Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0)
                                                     + y * static_cast<unsigned>(data.Stride));
        for (unsigned x = 0; x < data.Width; ++x)
            row[x] = 0xFF000000u | ((x * 255 / data.Width) << 16) | ((y * 255 / data.Height) << 8)
                | (x > data.Width / 3 ? 0xC0u : 0x10u);
    }
    CLSID encoder{};
    ComPtr<IStream> stream;
    Bytes bytes;
    if (FAILED(bitmap->UnlockBits(&data)) || GetImageEncoderClsid(mimeType, &encoder) < 0
        || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || FAILED(bitmap->Save(stream.Get(), encoder))
        || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))
        || FAILED(Bitmap::ReadStreamBytes(stream.Get(), &bytes)))
        return {};
    return bytes;
}

Bytes BytesOf(const ComPtr<IStream>& stream)
{
    Bytes bytes;
    if (!stream || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))
        || FAILED(Bitmap::ReadStreamBytes(stream.Get(), &bytes)))
        return {};
    return bytes;
}

Bytes FileBytes(const std::string& path)
{
    Bytes bytes;
    Bitmap::ReadFileBytes(Utf8ToWide(path), &bytes);
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What the import makes of a cover without a read-ahead.
struct CoverProducts {
    Bytes thumbnail;
    Bytes copy;
    Bytes copyThumbnail;
};

CoverProducts MadeHere(const Bytes& cover)
{
    CoverProducts made;
    ComPtr<IStream> stream;
    if (SUCCEEDED(MakeFileThumbnail(cover, stream)))
        made.thumbnail = BytesOf(stream);
    stream.Reset();
    if (SUCCEEDED(MakeJpegCopy(cover, stream)))
        made.copy = BytesOf(stream);
    stream.Reset();
    if (SUCCEEDED(MakeFileThumbnail(made.copy, stream)))
        made.copyThumbnail = BytesOf(stream);
    return made;
}

struct CoverCase {
    const char* what;
    const char* name;
    int width;
    int height;
    const wchar_t* mimeType;
};

// 500 x 500 is decoded at full size for its thumbnail, 1300 x 900 at a quarter; a PNG
// named "Folder.jpg" is found without regard to case and decoded by its content.
constexpr CoverCase kCovers[] = {
    {"full-size decode", "folder.jpg", 500, 500, L"image/jpeg"},
    {"reduced decode", "folder.jpg", 1300, 900, L"image/jpeg"},
    {"smaller than a thumbnail", "folder.jpg", 200, 150, L"image/jpeg"},
    {"PNG bytes in Folder.jpg", "Folder.jpg", 640, 480, L"image/png"},
};

TEST(PictureReadAheadTest, WhatIsMadeAheadIsWhatTheCoversBytesGive)
{
    for (const CoverCase& cover : kCovers) {
        SCOPED_TRACE(cover.what);
        TemporaryFolder folder("lumaro-read-ahead");
        const Bytes bytes = GradientPicture(cover.width, cover.height, cover.mimeType);
        ASSERT_FALSE(bytes.empty());
        WriteFile(folder.File(std::string("Album/") + cover.name), bytes);
        const CoverProducts expected = MadeHere(bytes);
        ASSERT_FALSE(expected.copyThumbnail.empty());

        PictureReadAhead readAhead;
        EXPECT_EQ(ThreadPictureReadAhead(), &readAhead);
        readAhead.Expect({Utf8ToWide(folder.File("Album")), Utf8ToWide(folder.File("Other"))});
        ASSERT_TRUE(readAhead.AwaitMade(Utf8ToWide(folder.File("Album"))));
        Bytes taken;
        ASSERT_TRUE(readAhead.TakeThumbnail(bytes, &taken));
        EXPECT_EQ(taken, expected.thumbnail);
        ASSERT_TRUE(readAhead.TakeJpegCopy(bytes, &taken));
        EXPECT_EQ(taken, expected.copy);
        ASSERT_TRUE(readAhead.TakeThumbnail(expected.copy, &taken));
        EXPECT_EQ(taken, expected.copyThumbnail);
        // Other bytes, or the copy of the thumbnail, were not made here.
        Bytes other = bytes;
        other.back() ^= 1;
        EXPECT_FALSE(readAhead.TakeThumbnail(other, &taken));
        EXPECT_FALSE(readAhead.TakeJpegCopy(expected.copy, &taken));
        // Folders no longer expected drop what was made of them.
        readAhead.Expect({Utf8ToWide(folder.File("Other"))});
        EXPECT_FALSE(readAhead.AwaitMade(Utf8ToWide(folder.File("Album"))));
        EXPECT_FALSE(readAhead.TakeThumbnail(bytes, &taken));
    }
    EXPECT_EQ(ThreadPictureReadAhead(), nullptr);
}

TEST(PictureReadAheadTest, ThumbnailsAndCopiesAreTheSameWithAReadAheadAsWithout)
{
    TemporaryFolder folder("lumaro-read-ahead");
    const std::string cover = folder.File("Album/folder.jpg");
    WriteFile(cover, GradientPicture(700, 520, L"image/jpeg"));
    // The cover's thumbnail, its copy into the art folder, then the copy's thumbnail, as
    // the import of a music file makes them; the cache entries and the copy's bytes.
    const auto import = [&](const std::string& run) {
        ImageCache cache;
        EXPECT_EQ(cache.Open(Utf8ToWide(folder.File(run + ".db")), 5000), S_OK);
        ThumbnailRecord coverThumbnail;
        coverThumbnail.path = Utf8ToWide(cover);
        EXPECT_EQ(CreateThumbnailJpeg(&coverThumbnail, &cache), S_OK);
        ComPtr<IStream> source;
        EXPECT_EQ(SHCreateStreamOnFile(coverThumbnail.path.c_str(), STGM_READ, &source), S_OK);
        const std::string copy = folder.File(run + "/Album.jpg");
        std::filesystem::create_directories(folder.File(run));
        ULONGLONG size = 0;
        EXPECT_EQ(SaveImageAsJpeg(source.Get(), Utf8ToWide(copy), 0, &size, nullptr), 1);
        ThumbnailRecord copyThumbnail;
        copyThumbnail.path = Utf8ToWide(copy);
        EXPECT_EQ(CreateThumbnailJpeg(&copyThumbnail, &cache), S_OK);
        ComPtr<IStream> first;
        ComPtr<IStream> second;
        cache.Get(coverThumbnail.path, false, 0, 0, nullptr, nullptr, &first);
        cache.Get(copyThumbnail.path, false, 0, 0, nullptr, nullptr, &second);
        return std::vector<Bytes>{BytesOf(first), FileBytes(copy), BytesOf(second)};
    };
    const std::vector<Bytes> without = import("without");
    ASSERT_FALSE(without[0].empty());
    ASSERT_FALSE(without[2].empty());
    PictureReadAhead readAhead;
    readAhead.Expect({Utf8ToWide(folder.File("Album"))});
    ASSERT_TRUE(readAhead.AwaitMade(Utf8ToWide(folder.File("Album"))));
    EXPECT_EQ(import("with"), without);
}

TEST(PictureReadAheadTest, AFolderAWorkerHasBegunIsWaitedForNotMadeAgain)
{
    TemporaryFolder folder("lumaro-read-ahead");
    const Bytes cover = GradientPicture(2000, 1500, L"image/jpeg");
    ASSERT_FALSE(cover.empty());
    WriteFile(folder.File("Album/folder.jpg"), cover);
    std::filesystem::create_directories(folder.File("Bare"));
    PictureReadAhead readAhead;
    readAhead.Expect({Utf8ToWide(folder.File("Album")), Utf8ToWide(folder.File("Bare"))});
    // The workers take the folders in order: once "Bare" (no cover) is made, "Album" is
    // made or being made, most often still by the other worker. Either way the caller
    // is given its thumbnail instead of making it again.
    ASSERT_TRUE(readAhead.AwaitMade(Utf8ToWide(folder.File("Bare"))));
    Bytes taken;
    ASSERT_TRUE(readAhead.TakeThumbnail(cover, &taken));
    ComPtr<IStream> expected;
    ASSERT_EQ(MakeFileThumbnail(cover, expected), S_OK);
    EXPECT_EQ(taken, BytesOf(expected));
}

// Registers the image cache, stores the cover's thumbnail as the import would, then
// checks that a read-ahead makes nothing of the folder; touching the cover makes it again.
int FreshCoverIsNotMadeAgain(const test_support::ChildArguments& arguments)
{
    const std::string& folder = arguments.at(0);
    const std::wstring cover = Utf8ToWide(folder + "/Album/folder.jpg");
    SetImageCacheDbPath(Utf8ToWide(folder + "/Thumbnail.db"), 5000);
    ThumbnailRecord thumbnail;
    thumbnail.path = cover;
    if (CreateThumbnailJpeg(&thumbnail, ImageCache::ForCurrentThread()) != S_OK)
        return ChildFailed;
    Bytes bytes;
    Bytes taken;
    Bitmap::ReadFileBytes(cover, &bytes);
    {
        PictureReadAhead readAhead;
        readAhead.Expect({Utf8ToWide(folder + "/Album")});
        if (!readAhead.AwaitMade(Utf8ToWide(folder + "/Album")) || readAhead.TakeThumbnail(bytes, &taken)
            || readAhead.TakeJpegCopy(bytes, &taken))
            return ChildFailed;
    }
    std::filesystem::last_write_time(folder + "/Album/folder.jpg",
                                     std::filesystem::last_write_time(folder + "/Album/folder.jpg")
                                         + std::chrono::seconds(5));
    PictureReadAhead readAhead;
    readAhead.Expect({Utf8ToWide(folder + "/Album")});
    return readAhead.AwaitMade(Utf8ToWide(folder + "/Album")) && readAhead.TakeThumbnail(bytes, &taken) ? ChildOk
                                                                                                        : ChildFailed;
}

const test_support::ChildBody kFreshCoverBody("PictureReadAheadFreshCover", FreshCoverIsNotMadeAgain);

TEST(PictureReadAheadTest, ACoverWhoseThumbnailIsFreshInTheCacheIsNotMadeAgain)
{
    TemporaryFolder folder("lumaro-read-ahead");
    WriteFile(folder.File("Album/folder.jpg"), GradientPicture(400, 400, L"image/jpeg"));
    EXPECT_EQ(kFreshCoverBody.Run({folder.Path()}), ChildOk);
}

} // namespace
