// A media file's art on its way into the library: the album picture saved into the
// art folder, the quick reading of the live folder view, and the art of a stored
// object served back by its URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/MediaFileTypes.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/query/LoadRequest.h"
#include "medialib/store/query/SearchRequest.h"
#include "medialib/store/query/ServerAddress.h"
#include "platform/text/Utf.h"

using art_test::Exists;
using art_test::Narrow;

namespace {

// Reads media files from a temporary tree with a real thumbnail cache. The cache's database lies
// inside the tree, so cache_ is declared after tree_ and destroyed before it.
class ArtOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        ASSERT_EQ(cache_.Open(Utf8ToWide(tree_.Path() + "/Thumbnail.db"), 5000), S_OK);
    }

    // Returns the result of ReadFromFile, which the tests compare with 1 for a file that was read.
    // The notMedia answer is dropped.
    int Read(const std::string& path, MediaInfo* info)
    {
        int notMedia = -1;
        return MediaInfo::ReadFromFile(tree_.ArtFolder(), Utf8ToWide(path), nullptr, info, 0, 0, 0, 0, &cache_, 0,
                                       &notMedia, nullptr);
    }

    // An ID3v2.3 MP3 with album, artist and an embedded JPEG cover.
    std::string MakeSong(const std::string& relative, const std::string& album)
    {
        const std::string cover = tree_.Path() + "/cover.jpg";
        tag_test::WriteFile(cover, tag_test::Picture(20, 10, false));
        const std::string mp3 = tree_.Media(relative);
        std::filesystem::create_directories(std::filesystem::path(mp3).parent_path());
        // The cover is copied into the file without being encoded again. The album stands in
        // single quotes to allow spaces, so it must not contain a single quote, and the paths are
        // unquoted and must have no spaces. EXPECT is used because a fatal assertion needs a
        // function that returns void.
        EXPECT_TRUE(tag_test::RunFfmpeg("-f lavfi -i sine=duration=0.3 -i " + cover
                                        + " -map 0:a -map 1:v -c:a libmp3lame -c:v copy -id3v2_version 3"
                                          " -metadata:s:v comment='Cover (front)' -metadata title=Song"
                                          " -metadata artist=Artist -metadata album='"
                                        + album + "' " + mp3));
        return mp3;
    }

    art_test::ArtTree tree_;
    ImageCache cache_;
};

// The stored object's albumArtURI, loaded for a request on one server address, leads
// back to the art folder's file.
TEST_F(ArtOnDiskTest, AnEmbeddedCoverIsServedFromTheArtFolder)
{
    MediaInfo info;
    ASSERT_EQ(Read(MakeSong("song.mp3", "Al: Bum"), &info), 1);
    // The file name is made of album and artist. The colon of Al: Bum becomes %3A, while the space
    // stays as it is.
    const std::wstring saved = tree_.ArtFolder() + L"MusicAlbum/Al%3A Bum(Artist).jpg";
    EXPECT_EQ(info.artResource.path, saved);
    EXPECT_TRUE(Exists(Narrow(saved)));
    EXPECT_FALSE(info.artResource.inImageCache);
    std::int64_t cached = 0;
    EXPECT_TRUE(cache_.GetEntrySize(saved, &cached)) << "the thumbnail is made again for the new path";

    store_test::TemporaryFolder data;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(store_test::OpenStore(data, &store), S_OK);
    store_test::LibraryDatabase db(data.File("MediaLibrary.db"));
    MediaObject object;
    object.name.SetText(L"item");
    object.upnpClass.SetText(MediaInfo::ResolveClass(info));
    ASSERT_EQ(MediaInfo::ApplyToObject(object, info, 1, -1), S_OK);
    // Has to be set before the import so that it is stored with the object. It is what holds the
    // title Song against the refresh at the end of the test.
    object.FindElement(L"dc:title")->flags = 1;
    std::int64_t id = -1;
    ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedAllMedia), nullptr, &object, &id), S_OK);
    ASSERT_EQ(store->SetSharingMode(id, TRUE), S_OK);

    // Each object that the store loads for a request with a server address.
    const ServerAddressRecord address{61210, {0x0100007F}};
    library_test::ObjectCollector collector;
    SearchRequest request;
    request.serverAddresses = &address;
    request.containerId = store->GetPredefinedContainerId(PredefinedAllMedia);
    request.sink = &collector;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    ASSERT_EQ(store->Search(request, &total, &returned, &updateId), S_OK);
    ASSERT_EQ(collector.objects.size(), 1u);
    const std::wstring url(collector.objects[0]->GetElementValue(L"upnp:albumArtURI", L""));
    const std::wstring prefix = L"http://127.0.0.1:61210/media";
    // Must be a fatal check, because substr further down throws if the URL is shorter than the
    // prefix.
    ASSERT_TRUE(url.starts_with(prefix) && url.ends_with(L".jpg")) << Narrow(url);
    std::wstring file;
    std::string mime;
    // The store takes the part of the URL after /media and answers with the file behind it.
    ASSERT_EQ(store->GetResource(Narrow(url.substr(prefix.size())), &file, nullptr, &mime), S_OK);
    // Filing the track under its new album took its picture into the store's art folder.
    EXPECT_EQ(file, store->GetImageFolder() + saved.substr(tree_.ArtFolder().size()));

    // A refresh of the stored track keeps its locked title.
    MediaInfo refresh = info;
    // The copy carries everything read from the file; with the id it is aimed at the stored
    // object, and the title is then changed to one that must not get through.
    refresh.objectId = id;
    refresh.objectClass = MediaInfo::ResolveClass(info);
    refresh.lookupFlags = 7;
    refresh.title = L"Other";
    ASSERT_EQ(MediaObject::UpdateFromInfo(store.get(), nullptr, refresh, 1, refresh.objectClass, 0, -1), S_OK);
    std::unique_ptr<MediaObject> loaded;
    ASSERT_EQ(library_test::LoadStoredObject(*store, db, id, LoadRequest{}, &loaded), S_OK);
    EXPECT_EQ(library_test::ElementValues(*loaded, L"dc:title"), std::vector<std::wstring>{L"Song"});
}

TEST_F(ArtOnDiskTest, AnAlbumPictureInTheArtFolderIsNotSavedAgain)
{
    // Has the album's name without the artist. The song's embedded cover would otherwise be saved
    // as Album(Artist).jpg, as in the test before, so the absence of that file shows that the
    // existing picture was taken.
    const std::string existing = tree_.Art("MusicAlbum/Album.jpg");
    ASSERT_TRUE(art_test::WritePicture(existing));
    MediaInfo info;
    ASSERT_EQ(Read(MakeSong("song.mp3", "Album"), &info), 1);
    EXPECT_EQ(info.artResource.path, Utf8ToWide(existing));
    EXPECT_FALSE(Exists(tree_.Art("MusicAlbum/Album(Artist).jpg")));
}

TEST_F(ArtOnDiskTest, AFilmsSideCarPictureBecomesAGeneratedRes)
{
    const std::string film = tree_.MediaFile("film.mkv");
    ASSERT_TRUE(art_test::WritePicture(tree_.Media("film.jpg")));
    MediaInfo info;
    ASSERT_EQ(Read(film, &info), 1);
    MediaObject object;
    ASSERT_EQ(MediaInfo::ApplyToObject(object, info, 0, -1), S_OK);
    // The film's own res comes first and the picture's last, which is why the checks below look at
    // the last element.
    ASSERT_EQ(library_test::ElementValues(object, L"res"),
              (std::vector<std::wstring>{Utf8ToWide(film), Utf8ToWide(tree_.Media("film.jpg"))}));
    EXPECT_EQ(object.elements.back()->flags & kElementFlagged, kElementFlagged);
    EXPECT_EQ(object.elements.back()->GetAttribute(L"protocolInfo"), L"http-get:*:image/jpeg:*");
    EXPECT_TRUE(MediaInfo::ReadBasicInfo(Utf8ToWide(film), &cache_, &info));
}

TEST_F(ArtOnDiskTest, ReadBasicInfoFindsSideCarsCacheEntriesAndFolderJpg)
{
    for (const char* name :
         {"a/song.mp3", "a/song.bmp", "a/song.gif", "a/folder.jpg", "b/song.mp3", "b/Folder.jpg", "c/tune.mp3",
          "d/film.mkv", "d/folder.jpg", "e/photo.jpg", "e/photo.gif", "f/x.unknown", "g/list.m3u"})
        tree_.MediaFile(name);
    // The cached picture of a track: a thumbnail of its embedded cover, say.
    const std::wstring cachedArt = Utf8ToWide(tree_.Media("c/tune.jpg"));
    // There is no file c/tune.jpg on disk, so this cache entry is the only way to the track's art.
    // The five bytes are no picture, so the JPEG type expected at the end cannot have been read
    // from them.
    ComPtr<IStream> bytes;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, bytes.GetAddressOf()), S_OK);
    ULONG written = 0;
    ASSERT_EQ(bytes->Write("12345", 5, &written), S_OK);
    ASSERT_EQ(cache_.Put(cachedArt, false, 1, 5, bytes.Get()), S_OK);

    struct Case {
        const char* name;
        bool result;
        std::string title;
        std::string art;
    };
    // In a, the GIF with the track's name wins over the BMP and over folder.jpg. In b, Folder.jpg
    // is found despite its capital. In c, the art comes from the cache entry. The film in d does
    // not take folder.jpg, and the photo in e does not take the GIF of the same name. The unknown
    // suffix in f is refused and leaves title and art empty.
    const std::vector<Case> cases = {
        {"a/song.mp3", true, "song.mp3", "a/song.gif"},
        {"b/song.mp3", true, "song.mp3", "b/Folder.jpg"},
        {"c/tune.mp3", true, "tune.mp3", "c/tune.jpg"},
        {"d/film.mkv", true, "film.mkv", ""},
        {"e/photo.jpg", true, "photo.jpg", ""},
        {"g/list.m3u", true, "list.m3u", ""},
        {"f/x.unknown", false, "", ""},
    };
    for (const Case& c : cases) {
        MediaInfo info;
        EXPECT_EQ(MediaInfo::ReadBasicInfo(Utf8ToWide(tree_.Media(c.name)), &cache_, &info), c.result) << c.name;
        // Holds for the refused file too: the path is filled in even when the result is false.
        EXPECT_EQ(info.resource.path, Utf8ToWide(tree_.Media(c.name)));
        EXPECT_EQ(Narrow(info.title), c.title) << c.name;
        EXPECT_EQ(info.artResource.path, c.art.empty() ? L"" : Utf8ToWide(tree_.Media(c.art))) << c.name;
        if (c.result) {
            EXPECT_TRUE(info.resource.resolved && info.resource.kind != 0) << c.name;
        }
    }
    MediaInfo cached;
    ASSERT_TRUE(MediaInfo::ReadBasicInfo(Utf8ToWide(tree_.Media("c/tune.mp3")), &cache_, &cached));
    EXPECT_TRUE(cached.artResource.inImageCache);
    EXPECT_TRUE(cached.artResource.resolved);
    // The size given to Put, returned from the cache entry.
    EXPECT_EQ(cached.artResource.size, 5u);
    EXPECT_EQ(cached.artResource.kind, 5u);
    EXPECT_EQ(cached.artResource.mimeType, L"image/jpeg");
}

} // namespace
