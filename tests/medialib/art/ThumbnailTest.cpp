// Thumbnails: sizes, what is re-encoded and what is stored as it is, a photograph stored
// on its side shown upright, the time and size stored with a file's thumbnail, and the
// done flag.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/StoreTestHelpers.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/FileAttributes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ExifJpeg.h"

using store_test::LibraryDatabase;
using store_test::TemporaryFolder;

namespace {

// Draws a gradient: red grows with x, green with y, and blue stays at 0x40. At width 4 the red
// values are 0, 63, 127 and 191, so the division keeps them below 255 and no channel spills into
// the next. The bitmap has 24 bits per pixel but is locked as 32, so that one uint32 is one pixel.
std::unique_ptr<Bitmap> Picture(int width, int height)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap), S_OK);
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    for (unsigned y = 0; y < data.Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0)
                                                     + y * static_cast<unsigned>(data.Stride));
        for (unsigned x = 0; x < data.Width; ++x)
            row[x] = 0xFF000000u | ((x * 255 / data.Width) << 16) | ((y * 255 / data.Height) << 8) | 0x40u;
    }
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return bitmap;
}

// Encodes into a memory stream and copies the result out, which gives the tests exact bytes to
// write to a file, wrap in a stream or compare with a cached blob.
std::vector<BYTE> Encoded(const Bitmap& bitmap, const wchar_t* mimeType)
{
    CLSID encoder;
    // A negative result means that no encoder was found for the type.
    EXPECT_GE(GetImageEncoderClsid(mimeType, &encoder), 0);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(bitmap.Save(stream.Get(), encoder), S_OK);
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    std::vector<BYTE> bytes(statistics.cbSize.QuadPart);
    // Save leaves the position behind the data it wrote, so the stream is rewound; without this
    // the read would start at the end and the vector would stay zeros.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// A JPEG picture whose top half is red and bottom half blue.
std::vector<BYTE> RedOverBlue(int width, int height)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap), S_OK);
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    // The halves split at Height / 2: with 400 rows, 0 to 199 are red and 200 to 399 blue. For an
    // odd height the middle row is blue.
    for (unsigned y = 0; y < data.Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0)
                                                     + y * static_cast<unsigned>(data.Stride));
        for (unsigned x = 0; x < data.Width; ++x)
            row[x] = y < data.Height / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return Encoded(*bitmap, L"image/jpeg");
}

// The pixel as 0xAARRGGBB.
std::uint32_t PixelAt(Bitmap& bitmap, int x, int y)
{
    // Only a one by one area is locked, so Scan0 points straight at the wanted pixel and no stride
    // arithmetic is needed.
    const Rect area{x, y, 1, 1};
    BitmapData data;
    if (FAILED(bitmap.LockBits(&area, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return 0;
    const std::uint32_t pixel = *static_cast<const std::uint32_t*>(data.Scan0);
    bitmap.UnlockBits(&data);
    return pixel;
}

// Red or blue as a JPEG keeps it: the one channel high, the others low.
bool IsRed(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xC0 && (pixel & 0xFF) < 0x40;
}
// The mirror of IsRed: blue above 192 and red below 64. The wide margins absorb the small colour
// shifts of lossy encoding and scaling.
bool IsBlue(std::uint32_t pixel)
{
    return (pixel & 0xFF) > 0xC0 && ((pixel >> 16) & 0xFF) < 0x40;
}

// Callers keep the vector alive for as long as the stream is being read.
ComPtr<IStream> StreamOver(const std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    MemoryStream::Create(std::span<const BYTE>(bytes), &stream);
    return stream;
}

// Gives each test its own empty thumbnail database in a temporary folder. A test fills a
// ThumbnailRecord, passes it to CreateThumbnailJpeg with the cache, and then looks at the record
// and at the blob stored under its path.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cache_.Open(Utf8ToWide(folder_.File("Thumbnail.db")), 5000), S_OK); }

    std::string WritePicture(const std::string& name, int width, int height, const wchar_t* mimeType = L"image/jpeg")
    {
        const std::string path = folder_.File(name);
        store_test::WriteBytes(path, Encoded(*Picture(width, height), mimeType));
        return path;
    }

    // The cached blob (any freshness) as stored.
    std::vector<BYTE> CachedBytes(const std::wstring& path)
    {
        ComPtr<IStream> stream;
        // S_FALSE alone does not mean a hit: the cache also returns it for a stale entry while
        // leaving the stream null. Both are therefore checked, and a missing entry gives an empty
        // vector.
        if (cache_.Get(path, false, 0, 0, nullptr, nullptr, &stream) != S_FALSE || !stream)
            return {};
        STATSTG statistics{};
        stream->Stat(&statistics, STATFLAG_NONAME);
        std::vector<BYTE> bytes(statistics.cbSize.QuadPart);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        return bytes;
    }

    // The cached JPEG decoded as a picture is shown; null when it is none.
    std::unique_ptr<Bitmap> CachedPicture(const std::wstring& path)
    {
        const std::vector<BYTE> bytes = CachedBytes(path);
        std::unique_ptr<Bitmap> decoded;
        // The first two bytes must be the JPEG marker, so a PNG stored as it is yields null here
        // even though it could be decoded. The size checks thus also prove that the entry was
        // encoded as JPEG.
        if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8
            || FAILED(Bitmap::FromStream(StreamOver(bytes).Get(), &decoded)))
            return nullptr;
        return decoded;
    }

    // Returns {0, 0} when there is no JPEG entry, which equals no size a test expects, so a
    // missing or foreign blob fails the comparison.
    std::pair<int, int> CachedSize(const std::wstring& path)
    {
        const std::unique_ptr<Bitmap> decoded = CachedPicture(path);
        if (!decoded)
            return {0, 0};
        return {decoded->GetWidth(), decoded->GetHeight()};
    }

    // Counts through a connection of its own to the same database file, so it sees what was really
    // written there and not what the cache object believes.
    std::int64_t RowCount()
    {
        return LibraryDatabase(folder_.File("Thumbnail.db")).Integer("select count(*) from Cache");
    }

    // Declared before the cache so that it is destroyed after it: the database is closed before
    // its folder goes away.
    TemporaryFolder folder_;
    ImageCache cache_;
};

TEST_F(ThumbnailTest, FilePicturesFitInto300KeepingTheirAspect)
{
    // The longer side becomes 300 and the other follows: 4000x3000 is scaled by 0.075 to 300x225.
    // For 3000x2 the height would be 0.2, which is held at 1 so that the picture does not vanish.
    const struct {
        int width, height, thumbnailWidth, thumbnailHeight;
    } cases[] = {{4000, 3000, 300, 225}, {3000, 4000, 225, 300}, {3000, 2, 300, 1}};
    for (const auto& c : cases) {
        const std::string path =
            WritePicture(std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg", c.width, c.height);
        ThumbnailRecord request;
        request.path = Utf8ToWide(path);
        CreateThumbnailJpeg(&request, &cache_);
        EXPECT_TRUE(request.done) << path;
        EXPECT_EQ(CachedSize(request.path), std::make_pair(c.thumbnailWidth, c.thumbnailHeight)) << path;
    }
}

// The path names no existing file: with a source set it serves only as the key of the cache entry.
// The caller passes the picture's dimensions in, and the call replaces them with those of the
// thumbnail, 640x480 becoming 300x225, and sets size to the length of the stored blob.
TEST_F(ThumbnailTest, StreamSourceIsScaledAndReportsItsNewSize)
{
    ThumbnailRecord request;
    request.path = L"/nowhere/embedded.jpg";
    const std::vector<BYTE> bytes = Encoded(*Picture(640, 480), L"image/png");
    request.source = StreamOver(bytes);
    request.width = 640;
    request.height = 480;
    CreateThumbnailJpeg(&request, &cache_);
    ASSERT_TRUE(request.done);
    EXPECT_EQ(request.width, 300u);
    EXPECT_EQ(request.height, 225u);
    EXPECT_EQ(CachedSize(request.path), std::make_pair(300, 225));
    EXPECT_EQ(request.size, CachedBytes(request.path).size());
}

// 300x300 already fits, so neither picture needs scaling. The file is still encoded anew, which
// CachedSize proves by accepting nothing but JPEG, while the stream's bytes must come back
// identical, still as PNG.
TEST_F(ThumbnailTest, SmallPngFileBecomesJpegButSmallStreamIsStoredAsItIs)
{
    ThumbnailRecord file;
    file.path = Utf8ToWide(WritePicture("square.png", 300, 300, L"image/png"));
    CreateThumbnailJpeg(&file, &cache_);
    ASSERT_TRUE(file.done);
    EXPECT_EQ(CachedSize(file.path), std::make_pair(300, 300));

    ThumbnailRecord stream;
    stream.path = L"/nowhere/square.png";
    const std::vector<BYTE> png = Encoded(*Picture(300, 300), L"image/png");
    stream.source = StreamOver(png);
    stream.width = 300;
    stream.height = 300;
    CreateThumbnailJpeg(&stream, &cache_);
    ASSERT_TRUE(stream.done);
    EXPECT_EQ(CachedBytes(stream.path), png);
    EXPECT_EQ(stream.size, png.size());
}

// A camera held upright stores the picture on its side with the Exif orientation 6 (turn
// a quarter clockwise to show): the red top of the stored picture is the right half of
// the photograph. Whether the thumbnail is made from the file or from a stream, scaled or
// kept as it is, it shows the photograph upright: taller than wide, blue left, red right.
TEST_F(ThumbnailTest, APhotographStoredOnItsSideBecomesAnUprightThumbnail)
{
    // Orientation 6 swaps the sides: a stored 800x400 is shown as 400x800 and scaled by 300 / 800
    // to 150x300. The small one, 160x80, only turns into 80x160, which covers the path where no
    // scaling is needed.
    const struct {
        const char* name;
        bool fromStream;
        int storedWidth, storedHeight, thumbnailWidth, thumbnailHeight;
    } cases[] = {{"large file", false, 800, 400, 150, 300},
                 {"small file", false, 160, 80, 80, 160},
                 {"large stream", true, 800, 400, 150, 300},
                 {"small stream", true, 160, 80, 80, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> photograph =
            test_support::WithExifOrientation(RedOverBlue(c.storedWidth, c.storedHeight), 6);
        const std::string path = folder_.File(std::string(c.name) + ".jpg");
        ThumbnailRecord request;
        request.path = Utf8ToWide(path);
        if (c.fromStream) {
            request.source = StreamOver(photograph);
            // These are the dimensions as stored, before turning; the expected thumbnail has them
            // the other way round.
            request.width = static_cast<DWORD>(c.storedWidth);
            request.height = static_cast<DWORD>(c.storedHeight);
        } else {
            store_test::WriteBytes(path, photograph);
        }
        // No file is written in the stream cases, so a thumbnail can only have come from the
        // stream.
        ASSERT_EQ(CreateThumbnailJpeg(&request, &cache_), S_OK);
        const std::unique_ptr<Bitmap> thumbnail = CachedPicture(request.path);
        ASSERT_TRUE(thumbnail);
        ASSERT_EQ(std::make_pair(thumbnail->GetWidth(), thumbnail->GetHeight()),
                  std::make_pair(c.thumbnailWidth, c.thumbnailHeight));
        // Samples lie in the centre of each half, away from the border where the colours blend: in
        // a 150x300 thumbnail at x 37 and 112, y 150.
        const int middle = c.thumbnailHeight / 2;
        EXPECT_TRUE(IsBlue(PixelAt(*thumbnail, c.thumbnailWidth / 4, middle)));
        EXPECT_TRUE(IsRed(PixelAt(*thumbnail, c.thumbnailWidth * 3 / 4, middle)));
    }
}

TEST_F(ThumbnailTest, FileEntryKeepsTheFileTimeAndSizeAndGoesStaleWhenTouched)
{
    const std::string path = WritePicture("photo.jpg", 800, 600);
    ThumbnailRecord request;
    request.path = Utf8ToWide(path);
    CreateThumbnailJpeg(&request, &cache_);
    ASSERT_TRUE(request.done);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(request.path.c_str(), GetFileExInfoStandard, &data));
    const auto time = static_cast<std::int64_t>(FileTimeToUInt64(data.ftLastWriteTime));
    EXPECT_EQ(request.modifyTime, time);
    // The low half of the size is enough, as the test picture is far below 4 GB.
    EXPECT_EQ(request.size, data.nFileSizeLow);
    ComPtr<IStream> fresh;
    // Asked with exactly the time and size of the file, the cache must hand out the blob.
    EXPECT_EQ(cache_.Get(request.path, false, time, data.nFileSizeLow, nullptr, nullptr, &fresh), S_FALSE);
    EXPECT_TRUE(fresh);

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Moves only the modification time, ten seconds on, and keeps the access time. The content and
    // so the size stay the same, which leaves the time as the sole reason for the entry to go
    // stale.
    const timespec later[2] = {status.st_atim, {status.st_mtim.tv_sec + 10, status.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    ASSERT_TRUE(GetFileAttributesExW(request.path.c_str(), GetFileExInfoStandard, &data));
    ComPtr<IStream> stale;
    // The result is S_FALSE as for the fresh entry above; only the stream left null tells the two
    // apart.
    EXPECT_EQ(cache_.Get(request.path, false, static_cast<std::int64_t>(FileTimeToUInt64(data.ftLastWriteTime)),
                         data.nFileSizeLow, nullptr, nullptr, &stale),
              S_FALSE);
    EXPECT_FALSE(stale);
}

// Many files share one folder picture: its thumbnail is made again only when the file
// changed. The entry here is a marker no encoder would make, so a remade one differs.
TEST_F(ThumbnailTest, FreshFileEntryIsKeptAndATouchedFileIsMadeAgain)
{
    const std::string path = WritePicture("folder.jpg", 400, 400);
    const std::wstring widePath = Utf8ToWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data));
    const auto time = static_cast<std::int64_t>(FileTimeToUInt64(data.ftLastWriteTime));
    const std::vector<BYTE> marker = {'k', 'e', 'p', 't'};
    // Stored under the file's present time and size, the marker passes for a thumbnail made from
    // this very file.
    ASSERT_EQ(cache_.Put(widePath, false, time, data.nFileSizeLow, StreamOver(marker).Get()), S_OK);

    ThumbnailRecord again;
    again.path = widePath;
    EXPECT_EQ(CreateThumbnailJpeg(&again, &cache_), S_OK);
    EXPECT_TRUE(again.done);
    // Although nothing was encoded, the record still has to report the file's time and size.
    EXPECT_EQ(again.modifyTime, time);
    EXPECT_EQ(again.size, data.nFileSizeLow);
    EXPECT_EQ(CachedBytes(widePath), marker);

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const timespec later[2] = {status.st_atim, {status.st_mtim.tv_sec + 10, status.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    // A new record is needed, because the earlier one is marked done and a done request is
    // skipped.
    ThumbnailRecord touched;
    touched.path = widePath;
    EXPECT_EQ(CreateThumbnailJpeg(&touched, &cache_), S_OK);
    EXPECT_GT(touched.modifyTime, time);
    // The marker is no JPEG and would give {0, 0}, so 300x300 proves that the 400x400 file was
    // encoded again.
    EXPECT_EQ(CachedSize(widePath), std::make_pair(300, 300));
}

// Under a hold a picture whose entry was found fresh is not looked up again while the
// file keeps its time and size (the marker stands in for an entry that a lookup would
// find stale); a touched file, a stream put under its path and the end of the hold
// each send the next request to the cache again.
TEST_F(ThumbnailTest, AHoldLooksUpAnUnchangedPictureOnce)
{
    const std::string path = WritePicture("folder.jpg", 400, 400);
    const std::wstring widePath = Utf8ToWide(path);
    const std::vector<BYTE> marker = {'k', 'e', 'p', 't'};
    // Builds a new record for each call, since one that is already done would be skipped without
    // touching the cache.
    const auto request = [&widePath, this] {
        ThumbnailRecord record;
        record.path = widePath;
        EXPECT_EQ(CreateThumbnailJpeg(&record, &cache_), S_OK);
        return record;
    };
    // Time 1 and size 1 do not match the file, so any lookup finds the marker stale and replaces
    // it. A marker that survives a request therefore means that no lookup took place.
    const auto putMarker = [&widePath, &marker, this] {
        ASSERT_EQ(cache_.Put(widePath, false, 1, 1, StreamOver(marker).Get()), S_OK);
    };
    {
        // The hold lasts until the closing brace of this block; the request after the block runs
        // without it.
        const FreshThumbnailHold hold;
        const ThumbnailRecord first = request();
        EXPECT_EQ(CachedSize(widePath), std::make_pair(300, 300));
        putMarker();
        const ThumbnailRecord second = request();
        // The skipped lookup must still fill in the record, with the same values as the first
        // request.
        EXPECT_EQ(second.modifyTime, first.modifyTime);
        EXPECT_EQ(second.size, first.size);
        EXPECT_EQ(CachedBytes(widePath), marker) << "looked up again under the hold";

        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        const timespec later[2] = {status.st_atim, {status.st_mtim.tv_sec + 10, status.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        // The hold compares the file's time on every request, so the change shows even though the
        // path was already checked.
        EXPECT_GT(request().modifyTime, first.modifyTime);
        EXPECT_EQ(CachedSize(widePath), std::make_pair(300, 300)) << "a touched picture is made again";

        // Small enough to be stored as it is, so the entry under the file's path is now a 100x100
        // PNG. If the hold still trusted its earlier check, the next request would leave that PNG
        // in place and CachedSize would return {0, 0}.
        const std::vector<BYTE> png = Encoded(*Picture(100, 100), L"image/png");
        ThumbnailRecord stream;
        stream.path = widePath;
        stream.source = StreamOver(png);
        stream.width = 100;
        stream.height = 100;
        ASSERT_EQ(CreateThumbnailJpeg(&stream, &cache_), S_OK);
        request();
        EXPECT_EQ(CachedSize(widePath), std::make_pair(300, 300)) << "the stream's entry was taken for the file's";
        // The request just before has made the hold regard the file as checked again. With the
        // marker put back, only the end of the hold can make the last request look it up and
        // replace it.
        putMarker();
    }
    request();
    EXPECT_EQ(CachedSize(widePath), std::make_pair(300, 300)) << "the check outlived the hold";
}

// Four requests that must each leave the cache empty; the row count at the end covers them all at
// once.
TEST_F(ThumbnailTest, UndecodablePicturesAndDoneRequestsAddNothing)
{
    const std::string garbage = folder_.File("garbage.jpg");
    // Begins like a JPEG but breaks off after the header, so the failure has to come from decoding
    // and not from the first bytes.
    store_test::WriteBytes(garbage, {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
    ThumbnailRecord file;
    file.path = Utf8ToWide(garbage);
    CreateThumbnailJpeg(&file, &cache_);
    EXPECT_FALSE(file.done);

    ThumbnailRecord stream;
    stream.path = L"/nowhere/garbage.gif";
    const std::vector<BYTE> bytes = {'G', 'I', 'F', '8', '9', 'a', 0};
    stream.source = StreamOver(bytes);
    // Dimensions above 300 force the stream to be decoded for scaling. A stream given as small
    // could be stored without that, and the broken data would go unnoticed.
    stream.width = 1000;
    stream.height = 1000;
    CreateThumbnailJpeg(&stream, &cache_);
    EXPECT_FALSE(stream.done);

    ThumbnailRecord done;
    done.path = Utf8ToWide(WritePicture("done.jpg", 50, 50));
    // The file is a valid picture, so only the flag keeps it from being added.
    done.done = true;
    CreateThumbnailJpeg(&done, &cache_);

    ThumbnailRecord noCache;
    noCache.path = done.path;
    // Without a cache there is nowhere to store the thumbnail, so the request must stay open, and
    // the null pointer must not be followed.
    CreateThumbnailJpeg(&noCache, nullptr);
    EXPECT_FALSE(noCache.done);
    EXPECT_EQ(RowCount(), 0);
}

} // namespace
