/*
 * Reads real files in temporary folders through MediaInfo::ReadFromFile and checks the type,
 * title, album and art in the record. The fixture sets up two suffix tables, an image cache and
 * fake host hooks, and its helpers make the files and call the reader. A result of 1 means the
 * record is filled; 0 leaves only the path, and the separate not-media flag then tells a busy file
 * from one that is not read. Art comes from neighbouring files or the cache, and reading can
 * itself add thumbnails to the cache. The last test resolves ResourceInfo records directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/ImageEncoderClsid.h"
#include "common/MediaFileTypes.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFile.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/FakeMediaHostHooks.h"
#include "support/FileHolder.h"

namespace {

// The data folder's table adds what the installed one leaves out.
constexpr const char* kDataSuffixes = R"(<?xml version="1.0"?>
<Suffixes>
  <Suffix name="ifo" type="video" mime="video/x-dvd" prot="http-get:*:video/x-dvd:*"/>
  <Suffix name="iso" type="cdimg" mime="application/x-iso9660-image" prot="http-get:*:application/x-iso9660-image:*"/>
  <Suffix name="srt" type="subtitle" mime="text/plain" prot="http-get:*:text/plain:*"/>
  <Suffix name="txt" type="other" mime="text/plain" prot="http-get:*:text/plain:*"/>
  <Suffix name="bmp" delete="false"/>
</Suffixes>
)";

// Each test starts with empty folders and an empty cache, so a cache entry found later was made by
// that test.
class ReadFromFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(data_.Path() + "Suffixes.xml") << kDataSuffixes;
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), Utf8ToWide(data_.Path() + "Suffixes.xml"));
        ASSERT_EQ(cache_.Open(Utf8ToWide(data_.Path() + "Thumbnail.db"), 5000), S_OK);
    }

    // A file below the media root, with its folders; its content is some bytes.
    std::wstring MakeFile(const std::string& relative, const std::string& content = "some bytes")
    {
        const std::filesystem::path file = media_.Path() + relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return Utf8ToWide(file.string());
    }

    // A real JPEG picture below the media root.
    std::wstring MakePicture(const std::string& relative, int width = 40, int height = 30)
    {
        // MakeFile creates the folders and a placeholder, which Save then overwrites. The content
        // is JPEG whatever the name says, so a type reported for "song.gif" or "TRACK.Bmp" can
        // only come from the suffix.
        const std::wstring path = MakeFile(relative);
        std::unique_ptr<Bitmap> bitmap;
        CLSID jpeg{};
        // ADD_FAILURE rather than ASSERT, because the function returns a value and an ASSERT could
        // not leave it.
        if (FAILED(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap))
            || GetImageEncoderClsid(L"image/jpeg", &jpeg) < 0 || FAILED(bitmap->Save(path, jpeg)))
            ADD_FAILURE() << "cannot write a picture";
        return path;
    }

    std::wstring PathOf(const std::string& relative) const { return Utf8ToWide(media_.Path() + relative); }

    // Reads without an import script, the last argument being null. A nonzero skipImageCache
    // leaves the cache out of the search for art.
    int Read(const std::wstring& path, MediaInfo* info, int* notMedia, int skipImageCache = 0)
    {
        return MediaInfo::ReadFromFile(L"", path, nullptr, info, 0, 0, 0, 0, &cache_, skipImageCache, notMedia,
                                       nullptr);
    }

    bool InCache(const std::wstring& path)
    {
        std::int64_t time = 0;
        DWORD size = 0;
        // S_FALSE is the answer that counts as an entry here. It is also a success code, so
        // SUCCEEDED would not tell it from S_OK.
        return cache_.GetEntryInfo(path, &time, &size) == S_FALSE;
    }

    folder_test::TemporaryFolder media_;
    folder_test::TemporaryFolder data_;
    ImageCache cache_;
    test_support::FakeMediaHostHooks hooks_;
    // Comes after hooks_ so that it is destroyed first, while the hooks it points to still exist.
    test_support::ScopedMediaHostHooks installed_{&hooks_};
};

// Nothing of the record is filled but the resource's path.
void ExpectOnlyThePath(const MediaInfo& info, const std::wstring& path)
{
    EXPECT_EQ(info.resource.path, path);
    EXPECT_EQ(info.resource.kind, 0u);
    EXPECT_FALSE(info.resource.resolved);
    EXPECT_TRUE(info.title.empty());
    EXPECT_TRUE(info.upnpClass.empty());
    EXPECT_TRUE(info.album.empty());
    EXPECT_TRUE(info.artResource.path.empty());
}

// A DVD is named after its folders and not its file: "Films/Alien/VIDEO_TS/VIDEO_TS.IFO" gives the
// title "Alien", the folder above VIDEO_TS, and the album "Films" one level higher. Its art is the
// folder.jpg in the title's folder.
TEST_F(ReadFromFileTest, DvdFolders)
{
    MakePicture("Films/Alien/folder.jpg");
    const std::wstring ifo = MakeFile("Films/Alien/VIDEO_TS/VIDEO_TS.IFO");
    MediaInfo info;
    // Starts at a value that the reader does not use, so the check for 0 shows that it was
    // written. Other tests here do the same.
    int notMedia = 7;
    ASSERT_EQ(Read(ifo, &info, &notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    EXPECT_EQ(info.resource.path, ifo);
    EXPECT_EQ(info.resource.kind, 2u);
    EXPECT_EQ(info.title, L"Alien");
    EXPECT_EQ(info.album, L"Films");
    EXPECT_EQ(info.artResource.path, PathOf("Films/Alien/folder.jpg"));
    EXPECT_EQ(info.artResource.mimeType, L"image/jpeg");
    EXPECT_TRUE(InCache(info.artResource.path));
    // The hooks are not asked about DVD folders.
    EXPECT_TRUE(hooks_.playableQuestions.empty());

    // Only VIDEO_TS.IFO stands for the disc. A title set's IFO gives 0 with the flag at 0, so the
    // disc is not read a second time under another name.
    const std::wstring titleSet = MakeFile("Films/Alien/VIDEO_TS/VTS_01_0.IFO");
    MediaInfo other;
    EXPECT_EQ(Read(titleSet, &other, &notMedia), 0);
    EXPECT_EQ(notMedia, 0);
    ExpectOnlyThePath(other, titleSet);

    // "VIDEO_TS.IFO" directly in a folder makes that folder the DVD; discs mount with
    // either case.
    for (const char* name : {"Films/Brazil/VIDEO_TS.IFO", "Films/Brazil/video_ts.ifo"}) {
        MakePicture("Films/Brazil/folder.jpg");
        const std::wstring direct = MakeFile(name);
        MediaInfo brazil;
        ASSERT_EQ(Read(direct, &brazil, &notMedia), 1) << name;
        EXPECT_EQ(brazil.title, L"Brazil") << name;
        EXPECT_EQ(brazil.artResource.path, PathOf("Films/Brazil/folder.jpg")) << name;
    }

    // Without its picture a DVD folder takes no other art.
    const std::wstring plain = MakeFile("Films/Plain/video_ts/VIDEO_TS.IFO");
    // A picture of the same name would be art for a music file, but must not be taken for a DVD.
    MakePicture("Films/Plain/video_ts/VIDEO_TS.jpg");
    MediaInfo noArt;
    ASSERT_EQ(Read(plain, &noArt, &notMedia), 1);
    EXPECT_EQ(noArt.title, L"Plain");
    EXPECT_TRUE(noArt.artResource.path.empty());
}

// Having a type is not enough: "srt" is in the table as a subtitle and still gives 0, just like a
// name without a suffix. The flag stays 0, so such files are not taken for busy ones.
TEST_F(ReadFromFileTest, TypesThatAreNotReadGiveZero)
{
    for (const char* name : {"movie.srt", "movie.mmd", "movie.xyz", "noextension"}) {
        const std::wstring path = MakeFile(name);
        MediaInfo info;
        int notMedia = 7;
        EXPECT_EQ(Read(path, &info, &notMedia), 0) << name;
        EXPECT_EQ(notMedia, 0) << name;
        ExpectOnlyThePath(info, path);
    }
}

// The suffix alone would let the file through, so the refusal comes from the hooks. They must be
// asked exactly once, with the full path.
TEST_F(ReadFromFileTest, TheHooksMayRefuseAFile)
{
    const std::wstring path = MakeFile("refused.mp3");
    hooks_.refusedPaths.insert(path);
    MediaInfo info;
    int notMedia = 7;
    EXPECT_EQ(Read(path, &info, &notMedia), 0);
    EXPECT_EQ(notMedia, 0);
    ExpectOnlyThePath(info, path);
    EXPECT_EQ(hooks_.playableQuestions, std::vector<std::wstring>{path});
}

// For a file of type "other" the cover art already in the record wins over the picture of the same
// name beside it. The title is the name without its suffix, underscore included.
TEST_F(ReadFromFileTest, OtherFilesKeepTheirNameAndTheCoverArt)
{
    const std::wstring path = MakeFile("Docs/read_me.txt");
    MakePicture("Docs/read_me.jpg");
    MediaInfo info;
    // Set before the call: the reader must keep it and take the MIME type from the suffix in the
    // URL.
    info.coverArt = L"http://example.invalid/cover.jpg";
    int notMedia = 7;
    ASSERT_EQ(Read(path, &info, &notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    EXPECT_EQ(info.title, L"read_me");
    EXPECT_EQ(info.upnpClass, L"object.item");
    EXPECT_EQ(MediaInfo::ResolveClass(info), L"object.item");
    EXPECT_EQ(info.artResource.path, L"http://example.invalid/cover.jpg");
    EXPECT_EQ(info.artResource.mimeType, L"image/jpeg");
}

// Takes the sources of art away one after another: first the picture beside the song, then the
// cache through skipImageCache, until only folder.jpg is left.
TEST_F(ReadFromFileTest, MusicArtIsTheSameNamePictureThenTheCacheThenFolderJpg)
{
    const std::wstring song = MakeFile("Album/song.mp3", std::string(1234, 'x'));
    // Both a GIF and a JPEG carry the song's name, and the JPEG is the one expected.
    MakePicture("Album/song.gif");
    const std::wstring jpg = MakePicture("Album/song.jpg");
    MakePicture("Album/folder.jpg");
    MediaInfo info;
    int notMedia = 0;
    ASSERT_EQ(Read(song, &info, &notMedia), 1);
    EXPECT_EQ(info.resource.kind, 1u);
    EXPECT_EQ(info.resource.mimeType, L"audio/mpeg");
    EXPECT_EQ(info.resource.size, 1234u);
    EXPECT_EQ(info.artResource.path, jpg);
    EXPECT_EQ(info.artResource.kind, 5u);
    EXPECT_EQ(info.artResource.size, std::filesystem::file_size(media_.Path() + "Album/song.jpg"));
    // The flag tells where the art was found, not whether a thumbnail exists: the file on disk was
    // used, though reading it also put an entry into the cache.
    EXPECT_FALSE(info.artResource.inImageCache);
    EXPECT_TRUE(InCache(jpg));

    // No picture beside it: an image-cache entry for exactly that path.
    std::filesystem::remove(media_.Path() + "Album/song.jpg");
    std::filesystem::remove(media_.Path() + "Album/song.gif");
    const std::string bytes(321, 'j');
    ComPtr<IStream> stream;
    ASSERT_EQ(MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()), &stream),
              S_OK);
    // Stored under the path of the deleted JPEG, with a size of 321 bytes that shows in the record
    // below which entry was used. The bytes are no picture, so finding art in the cache must not
    // depend on decoding it.
    ASSERT_EQ(cache_.Put(jpg, false, 0, 321, stream.Get()), S_OK);
    MediaInfo cached;
    ASSERT_EQ(Read(song, &cached, &notMedia), 1);
    EXPECT_EQ(cached.artResource.path, jpg);
    EXPECT_EQ(cached.artResource.size, 321u);
    EXPECT_EQ(cached.artResource.kind, 5u);
    EXPECT_EQ(cached.artResource.mimeType, L"image/jpeg");
    EXPECT_EQ(cached.artResource.protocolInfo, L"http-get:*:image/jpeg:*");
    // Already marked as resolved, so a later ResolveTypeAndSize leaves the cached size alone
    // instead of looking for a file that is gone.
    EXPECT_TRUE(cached.artResource.resolved);
    EXPECT_TRUE(cached.artResource.inImageCache);

    // Left out of the search, the cache gives way to "folder.jpg".
    MediaInfo skipped;
    ASSERT_EQ(Read(song, &skipped, &notMedia, 1), 1);
    EXPECT_EQ(skipped.artResource.path, PathOf("Album/folder.jpg"));
    EXPECT_FALSE(skipped.artResource.inImageCache);
}

// The path in the record must have the spelling found on disk, since on a case-sensitive file
// system "folder.jpg" would not open "Folder.JPG".
TEST_F(ReadFromFileTest, CompanionPicturesMatchWithoutRegardToCase)
{
    const std::wstring song = MakeFile("Copied/track.mp3");
    MakePicture("Copied/Folder.JPG");
    MediaInfo info;
    int notMedia = 0;
    ASSERT_EQ(Read(song, &info, &notMedia), 1);
    EXPECT_EQ(info.artResource.path, PathOf("Copied/Folder.JPG"));

    // Now both pictures are present, and the one with the song's name goes before the folder's,
    // whatever the case of its letters.
    const std::wstring bmp = MakePicture("Copied/TRACK.Bmp");
    MediaInfo sideCar;
    ASSERT_EQ(Read(song, &sideCar, &notMedia), 1);
    EXPECT_EQ(sideCar.artResource.path, bmp);
    // ".bmp" is not in this table; the picture types still know it.
    EXPECT_EQ(sideCar.artResource.mimeType, L"image/bmp");
}

// Unlike music, a video does not take the folder's picture, only one with its own name; that one
// is also put into the cache.
TEST_F(ReadFromFileTest, VideoTakesNoFolderJpg)
{
    const std::wstring clip = MakeFile("Clips/clip.avi");
    MakePicture("Clips/folder.jpg");
    MediaInfo info;
    int notMedia = 0;
    ASSERT_EQ(Read(clip, &info, &notMedia), 1);
    EXPECT_TRUE(info.artResource.path.empty());

    const std::wstring art = MakePicture("Clips/clip.jpg");
    MediaInfo withArt;
    ASSERT_EQ(Read(clip, &withArt, &notMedia), 1);
    EXPECT_EQ(withArt.artResource.path, art);
    EXPECT_TRUE(InCache(art));
}

// A picture needs no separate art: artResource stays empty, and its thumbnail is found in the
// cache under the picture's own path. The album is the name of its folder.
TEST_F(ReadFromFileTest, PictureGetsItsOwnThumbnail)
{
    const std::wstring photo = MakePicture("Holiday/beach.jpg", 600, 400);
    MediaInfo info;
    int notMedia = 0;
    ASSERT_EQ(Read(photo, &info, &notMedia), 1);
    EXPECT_EQ(info.resource.kind, 5u);
    EXPECT_EQ(info.title, L"beach");
    EXPECT_EQ(info.album, L"Holiday");
    EXPECT_TRUE(info.artResource.path.empty());
    EXPECT_TRUE(InCache(photo));
}

// While another writer has the file open, the result is 0 with the flag at 1, unlike refused
// files, where both are 0. Once the writer lets go, the same call reads the file.
TEST_F(ReadFromFileTest, ABusyFileIsTriedAgainLater)
{
    // An ID3 reader that opens the file as every tag reader does.
    TagReaderTable readers = TagReader::Readers();
    // Opens the file only for OpenTagFile to set the busy flag; returning 0 leaves the record
    // without tags, so the title falls back to the file name.
    readers.id3 = [](const std::wstring& path, MediaInfo*, int* busy) {
        const UniqueFd file = OpenTagFile(path, busy);
        return 0;
    };
    // The table is a local variable passed by address, so it must be taken out again before the
    // test returns; the last line does that.
    TagReader::SetReaders(&readers);
    const std::wstring song = MakeFile("Incoming/song.mp3");
    // 1,000,000,000 seconds after the epoch is in September 2001. Both reads see this same old
    // time, so the open writer is the only thing that differs between them.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (media_.Path() + "Incoming/song.mp3").c_str(), old, 0), 0);
    {
        test_support::FileHolder writer(media_.Path() + "Incoming/song.mp3", O_WRONLY);
        // Without a writer in place the read below would succeed and prove nothing, so the test
        // stops here if it did not start.
        ASSERT_TRUE(writer.Started());
        MediaInfo info;
        int notMedia = 0;
        EXPECT_EQ(Read(song, &info, &notMedia), 0);
        EXPECT_EQ(notMedia, 1);
        EXPECT_EQ(info.resource.path, song);
        // The file must be released before the second read, which expects it to be free.
        EXPECT_EQ(writer.Release(), 0);
    }
    MediaInfo info;
    int notMedia = 1;
    EXPECT_EQ(Read(song, &info, &notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    EXPECT_EQ(info.title, L"song");
    TagReader::SetReaders(nullptr);
}

// Compares the two resolving calls: ResolveTypeAndSize also fetches the size and falls back on the
// known picture types, while ResolveType uses the suffix table alone.
TEST_F(ReadFromFileTest, ResolveTypeAndSize)
{
    const std::wstring song = MakeFile("r/a.mp3", "12345");
    ResourceInfo audio;
    audio.path = song;
    audio.ResolveTypeAndSize();
    EXPECT_TRUE(audio.resolved);
    EXPECT_EQ(audio.kind, 1u);
    EXPECT_EQ(audio.size, 5u);
    // Once per record.
    audio.path = MakeFile("r/b.avi", "1234567");
    audio.ResolveTypeAndSize();
    EXPECT_EQ(audio.kind, 1u);
    EXPECT_EQ(audio.size, 5u);

    // A playlist gets its kind, but its size stays 0 although the file holds six bytes.
    ResourceInfo playlist;
    playlist.path = MakeFile("r/list.m3u", "a.mp3\n");
    playlist.ResolveTypeAndSize();
    EXPECT_EQ(playlist.kind, 4u);
    EXPECT_EQ(playlist.size, 0u);

    // The suffix is found ahead of the query string, and a URL's size is left at 0.
    ResourceInfo url;
    url.path = L"http://example.invalid/music/a.mp3?session=1";
    url.ResolveTypeAndSize();
    EXPECT_EQ(url.kind, 1u);
    EXPECT_EQ(url.size, 0u);

    // The picture types stand in for the table, but not for ResolveType.
    const std::wstring bmp = MakeFile("r/p.bmp", "BM");
    ResourceInfo picture;
    picture.path = bmp;
    picture.ResolveTypeAndSize();
    EXPECT_EQ(picture.kind, 5u);
    EXPECT_EQ(picture.mimeType, L"image/bmp");
    EXPECT_EQ(picture.size, 2u);
    // The record counts as resolved although no type was found, so "resolved" means only that the
    // lookup was done; the kind has to be checked as well.
    ResourceInfo typeOnly;
    typeOnly.path = bmp;
    typeOnly.ResolveType();
    EXPECT_TRUE(typeOnly.resolved);
    EXPECT_EQ(typeOnly.kind, 0u);
    // The file has five bytes, but ResolveType does not ask for the size and leaves it at 0.
    ResourceInfo song2;
    song2.path = song;
    song2.ResolveType();
    EXPECT_EQ(song2.kind, 1u);
    EXPECT_EQ(song2.protocolInfo, L"http-get:*:audio/mpeg:*");
    EXPECT_EQ(song2.size, 0u);
}

} // namespace
