// The engine's in-memory picture cache: what it keeps of a picture (reduced JPEG, the
// stream itself, nothing for what does not decode), its 1000 entries and use order, when
// a cached picture may still be used, its filling from the image cache database, local
// pictures read whole into memory, and the budget of another host's pictures.
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/ReadFileToMemoryStream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

namespace decoded_cache_test {

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(MemoryStream::Create(std::vector<BYTE>(bytes), &stream), S_OK);
    return stream;
}

// A picture of the size encoded with the encoder.
ComPtr<IStream> Picture(int width, int height, const CLSID& encoder = CLSID_JpegEncoder)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(EncodeImage(bitmap->Surface(), encoder, &bytes), S_OK);
    return StreamOf(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

std::vector<BYTE> BytesOf(IStream* stream)
{
    std::vector<BYTE> bytes;
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadWholeStream(stream, &bytes), S_OK);
    return bytes;
}

struct Decoded {
    int width = 0;
    int height = 0;
    GUID format{};
};

Decoded Decode(IStream* stream)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(Bitmap::FromStream(stream, &bitmap), S_OK);
    return bitmap ? Decoded{bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetRawFormat()} : Decoded{};
}

class DecodedImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
        database = ImageCache::ForCurrentThread();
        ASSERT_NE(database, nullptr);
        database->SetClock([this] { return now; });
        cache.SetClock([this] { return now; });
    }

    test_support::TemporaryFolder folder{"decoded-cache"};
    ImageCache* database = nullptr;
    DecodedImageCache cache;
    std::int64_t now = 130'000'000'000'000'000;
};

TEST_F(DecodedImageCacheTest, LargePicturesAreKeptAsAJpegThatFits300)
{
    struct Case {
        int width, height;
        int keptWidth, keptHeight;
    };
    for (const Case& c : {Case{301, 200, 300, 199}, Case{200, 301, 199, 300}, Case{300, 300, 300, 300}}) {
        ComPtr<IStream> given = Picture(c.width, c.height, CLSID_PngEncoder);
        const std::wstring path = L"http://127.0.0.1/" + std::to_wstring(c.width) + L".jpg";
        ComPtr<IStream> cached;
        ASSERT_EQ(cache.CacheImage(path, given.Get(), false, 0, 0, false, &cached), S_OK);
        const Decoded kept = Decode(cached.Get());
        EXPECT_EQ(kept.width, c.keptWidth) << c.width;
        EXPECT_EQ(kept.height, c.keptHeight) << c.width;
        // A small picture is kept as it came; a reduced one becomes a JPEG.
        EXPECT_EQ(kept.format, c.width == 300 ? ImageFormatPNG : ImageFormatJPEG);
        EXPECT_NE(cache.Find(path), nullptr);
    }
}

TEST_F(DecodedImageCacheTest, AnimatedGifsAndPngFilesKeepTheirBytes)
{
    const std::string gif = folder.File("big.gif");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=1000x1000:rate=10 -frames:v 3 " + gif));
    const std::vector<unsigned char> gifBytes = test_support::ReadBytes(gif);
    ComPtr<IStream> cached;
    ASSERT_EQ(cache.CacheImage(L"/pictures/big.gif", StreamOf(gifBytes).Get(), false, 0, 0, false, &cached), S_OK);
    EXPECT_EQ(BytesOf(cached.Get()), gifBytes);

    // A PNG file comes back as it was given and stays out of the memory cache.
    ComPtr<IStream> png = Picture(400, 400, CLSID_PngEncoder);
    ASSERT_EQ(cache.CacheImage(L"/pictures/Big.PNG", png.Get(), false, 0, 0, false, &cached), S_OK);
    EXPECT_EQ(cached.Get(), png.Get());
    EXPECT_EQ(cache.Count(), 1u);
}

TEST_F(DecodedImageCacheTest, WhatDoesNotDecodeIsNeitherCachedNorStored)
{
    const std::string html = "<html><body>Not Found</body></html>";
    ComPtr<IStream> page = StreamOf(std::vector<BYTE>(html.begin(), html.end()));
    ComPtr<IStream> cached;
    EXPECT_EQ(cache.CacheImage(L"http://127.0.0.1/missing.jpg", page.Get(), true, now, 0, true, &cached), E_FAIL);
    EXPECT_EQ(cached, nullptr);
    EXPECT_EQ(cache.Count(), 0u);
    std::int64_t time = 0;
    DWORD size = 0;
    EXPECT_EQ(database->GetEntryInfo(L"http://127.0.0.1/missing.jpg", &time, &size), S_OK);

    // A picture that decodes is stored as it was given.
    ComPtr<IStream> picture = Picture(20, 10);
    ASSERT_EQ(cache.CacheImage(L"http://127.0.0.1/p.jpg", picture.Get(), true, now, 0, true, &cached), S_OK);
    EXPECT_EQ(database->GetEntryInfo(L"http://127.0.0.1/p.jpg", &time, &size), S_FALSE);
}

TEST_F(DecodedImageCacheTest, AnotherHostsPictureBeyondTheBudgetIsRefusedBeforeItDecodes)
{
    // A real picture just above the budget, and the header of a 40000 x 40000 PNG.
    const std::string large = folder.File("large.png");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=black:s=8200x8200 -frames:v 1 -pix_fmt gray " + large));
    std::vector<BYTE> huge{0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                           0,    0x9C, 0x40, 0,   0,    0x9C, 0x40, 8,    6, 0, 0, 0,  0,   0,   0,   0,   0};
    const std::vector<unsigned char> largeBytes = test_support::ReadBytes(large);
    for (const std::vector<BYTE>& bytes : {std::vector<BYTE>(largeBytes.begin(), largeBytes.end()), huge}) {
        ComPtr<IStream> cached;
        EXPECT_EQ(cache.CacheImage(L"http://127.0.0.1/large.jpg", StreamOf(bytes).Get(), true, now, 0, true, &cached),
                  HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
        EXPECT_EQ(cached, nullptr);
        EXPECT_EQ(cache.Count(), 0u);
    }
}

TEST_F(DecodedImageCacheTest, The1001stPathEvictsTheLeastRecentlyStored)
{
    ComPtr<IStream> picture = Picture(4, 4);
    auto pathOf = [](int n) { return L"http://127.0.0.1/" + std::to_wstring(n); };
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(cache.CacheImage(pathOf(n), picture.Get(), false, 0, 0, false, nullptr), S_OK);
    // Storing an existing path moves it to the front without a removal.
    ASSERT_EQ(cache.CacheImage(pathOf(0), picture.Get(), false, 0, 0, false, nullptr), S_OK);
    EXPECT_EQ(cache.Count(), 1000u);
    EXPECT_EQ(cache.PathsByUse().front(), pathOf(0));
    EXPECT_EQ(cache.PathsByUse().back(), pathOf(1));

    // A path sorting before the evicted one keeps every index right.
    ASSERT_EQ(cache.CacheImage(L"http://127.0.0.1/", picture.Get(), false, 0, 0, false, nullptr), S_OK);
    EXPECT_EQ(cache.Count(), 1000u);
    const std::vector<std::wstring> byUse = cache.PathsByUse();
    EXPECT_EQ(byUse[0], L"http://127.0.0.1/");
    EXPECT_EQ(byUse[1], pathOf(0));
    EXPECT_EQ(byUse.back(), pathOf(2));
    EXPECT_EQ(cache.Find(pathOf(1)), nullptr);
    for (int n : {0, 2, 500, 999})
        EXPECT_NE(cache.Find(pathOf(n)), nullptr) << n;
}

TEST_F(DecodedImageCacheTest, WebPicturesKeep24HoursAndLocalOnesTheirFile)
{
    ComPtr<IStream> picture = Picture(8, 8);
    const std::int64_t hour = kFileTimeDay / 24;
    ASSERT_EQ(cache.CacheImage(L"http://127.0.0.1/a.jpg", picture.Get(), true, now - 23 * hour, 0, false, nullptr),
              S_OK);
    ASSERT_EQ(cache.CacheImage(L"http://127.0.0.1/b.jpg", picture.Get(), true, now - 25 * hour, 0, false, nullptr),
              S_OK);
    EXPECT_NE(cache.Find(L"http://127.0.0.1/a.jpg"), nullptr);
    EXPECT_EQ(cache.Find(L"http://127.0.0.1/b.jpg"), nullptr);

    const std::string file = folder.File("local.jpg");
    test_support::WriteBytes(file, std::vector<unsigned char>(100, 1));
    const std::wstring path = Utf8ToWide(file);
    const PictureSourceState state = cache.SourceState(path);
    EXPECT_FALSE(state.online);
    EXPECT_EQ(state.size, 100u);
    ASSERT_EQ(cache.CacheImage(path, picture.Get(), false, state.time, state.size, false, nullptr), S_OK);
    EXPECT_NE(cache.Find(path), nullptr);
    // The file grew: read it again.
    test_support::WriteBytes(file, std::vector<unsigned char>(200, 1));
    EXPECT_EQ(cache.Find(path), nullptr);
    // Paths are keys compared exactly.
    EXPECT_EQ(cache.Find(Utf8ToWide(folder.File("LOCAL.jpg"))), nullptr);
}

TEST_F(DecodedImageCacheTest, FilesOnOpticalDrivesCountAsOnline)
{
    // Mount points must be folders; the disc is mounted inside the test's folder.
    const std::string disc = folder.File("disc");
    std::filesystem::create_directories(disc);
    std::filesystem::create_directories(disc + "s");
    std::filesystem::create_directories(folder.File("sys/dev/block/11:0"));
    const std::string table = folder.File("mountinfo");
    test_support::WriteText(table, "30 20 11:0 / " + disc + " ro - iso9660 /dev/sr0 ro\n");
    DriveSources sources;
    sources.mountTable = table;
    sources.sysfsFolder = folder.File("sys/");
    sources.labelFolder = folder.File("labels/");
    cache.SetDriveSources(sources);
    const PictureSourceState onDisc = cache.SourceState(Utf8ToWide(disc + "/cover.jpg"));
    EXPECT_TRUE(onDisc.online);
    EXPECT_EQ(onDisc.time, now);
    EXPECT_FALSE(cache.SourceState(Utf8ToWide(disc + "s/cover.jpg")).online);
}

TEST_F(DecodedImageCacheTest, PreloadTakesTheThousandMostRecentlyUsed)
{
    ComPtr<IStream> picture = Picture(2, 2);
    auto urlOf = [](int n) { return L"http://127.0.0.1/" + std::to_wstring(n) + L".jpg"; };
    for (int n = 0; n < 1200; ++n) {
        ++now;
        ASSERT_EQ(database->Put(urlOf(n), true, now, 0, picture.Get()), S_OK);
    }
    ASSERT_EQ(cache.Preload(), S_OK);
    EXPECT_EQ(cache.Count(), 1000u);
    const std::vector<std::wstring> byUse = cache.PathsByUse();
    EXPECT_EQ(byUse.front(), urlOf(1199));
    EXPECT_EQ(byUse.back(), urlOf(200));
}

TEST_F(DecodedImageCacheTest, LocalFilesAreReadWholeIntoMemory)
{
    // More than one 1024-byte read.
    std::vector<unsigned char> bytes(2500);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    const std::string file = folder.File("picture.bin");
    test_support::WriteBytes(file, bytes);
    ComPtr<IStream> stream;
    ASSERT_EQ(ReadFileToMemoryStream(Utf8ToWide(file), &stream), S_OK);
    ULARGE_INTEGER position{99};
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
    EXPECT_EQ(BytesOf(stream.Get()), std::vector<BYTE>(bytes.begin(), bytes.end()));

    EXPECT_TRUE(FAILED(ReadFileToMemoryStream(Utf8ToWide(folder.File("none.bin")), &stream)));
    EXPECT_EQ(stream, nullptr);
}

} // namespace decoded_cache_test
