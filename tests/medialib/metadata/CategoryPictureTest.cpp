// The pictures of new category containers: the art folder's category pictures, an
// album taking over its first item's picture, and placing a picture beside a folder.
#include "medialib/metadata/PlaceArtPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreTestHelpers.h"

using art_test::Exists;
using art_test::Narrow;
using import_test::Didl;
using import_test::PropertyValues;

namespace {

using Texts = std::vector<std::string>;

// Imports items into a fresh library and checks which pictures end up on the category containers
// made along the way: as property values, as files in the image folder and as entries of the image
// cache. SetUp opens the store, then a second view of its database, and last imports a folder
// container for media_, under which the tests put their items. Category finds a container that an
// import created, and PropertyValues reads its pictures from the database rather than through the
// store.
class CategoryPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(store_test::OpenStore(data_, &store_), S_OK);
        db_ = std::make_unique<store_test::LibraryDatabase>(data_.File("MediaLibrary.db"));
        // The tests append names such as "MusicAlbum/T.jpg" directly, so this path has to end in a
        // slash. media_ has none and gets one where it is used.
        art_ = Narrow(store_->GetImageFolder());
        media_ = data_.File("media");
        std::filesystem::create_directories(media_);
        folder_ = Import(L"<container><dc:title>media</dc:title><upnp:class>object.container.storageFolder"
                         L"</upnp:class><res>"
                             + Utf8ToWide(media_) + L"</res></container>",
                         store_->GetPredefinedContainerId(PredefinedAllMedia));
    }

    std::int64_t Import(const std::wstring& object, std::int64_t parent)
    {
        std::int64_t id = -1;
        // A gtest ASSERT cannot stand in a function that returns a value, so a failed import is
        // only recorded and the test goes on, with -1 if no id was written.
        EXPECT_EQ(store_->ImportDidl(parent, Didl(object).c_str(), nullptr, &id), S_OK);
        return id;
    }

    std::int64_t ImportTrack(const std::wstring& albumArt)
    {
        // One import gives an album, two artists and a genre to look at. The URI is pasted into
        // the XML as it is, so it must hold no markup characters.
        return Import(L"<item><dc:title>Song</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                      L"<upnp:album>T</upnp:album><upnp:artist>A</upnp:artist><upnp:artist>B</upnp:artist>"
                      L"<upnp:genre>Rock</upnp:genre><upnp:albumArtURI>"
                          + albumArt + L"</upnp:albumArtURI></item>",
                      folder_);
    }

    // The one container of the kind that the test made.
    std::int64_t Category(int kind)
    {
        return db_->Integer("select Id from Edge where ParentId = "
                            + std::to_string(store_->GetPredefinedContainerId(kind)) + " order by Id desc");
    }

    bool HasThumbnail(const std::string& path)
    {
        std::int64_t size = 0;
        ImageCache* cache = ImageCache::ForCurrentThread();
        // A thread without a cache and an entry of zero bytes both count as having no thumbnail.
        return cache && cache->GetEntrySize(Utf8ToWide(path), &size) && size > 0;
    }

    store_test::TemporaryFolder data_;
    std::unique_ptr<MediaStore> store_;
    std::unique_ptr<store_test::LibraryDatabase> db_;
    std::string art_;
    std::string media_;
    std::int64_t folder_ = -1;
};

TEST_F(CategoryPictureTest, ArtFolderPicturesBecomeTheContainersPictures)
{
    // The pictures must be in place before the imports, as no later step would attach them. None
    // is written for a music artist, which the last check relies on.
    for (const char* picture : {"MusicAlbum/T.jpg", "MusicGenre/Rock.jpg", "VideoActor/X.jpg"})
        ASSERT_TRUE(art_test::WritePicture(art_ + picture));
    const std::int64_t track = ImportTrack(L"/elsewhere/cover.jpg");
    Import(L"<item><dc:title>Film</dc:title><upnp:class>object.item.videoItem.movie</upnp:class>"
           L"<upnp:actor>X</upnp:actor></item>",
           folder_);

    EXPECT_EQ(PropertyValues(*db_, Category(CategoryMusicAlbum), "upnp:albumArtURI"), Texts{art_ + "MusicAlbum/T.jpg"});
    // The album found a picture of its own in the art folder, so the item's URI stays as imported.
    // In the next test both are moved to a saved copy.
    EXPECT_EQ(PropertyValues(*db_, track, "upnp:albumArtURI"), Texts{"/elsewhere/cover.jpg"});
    for (const auto& [kind, picture] :
         {std::pair{CategoryMusicGenre, "MusicGenre/Rock.jpg"}, std::pair{CategoryVideoActor, "VideoActor/X.jpg"}}) {
        const std::int64_t category = Category(kind);
        EXPECT_EQ(PropertyValues(*db_, category, "res"), Texts{art_ + picture});
        // The mask takes bit 16 alone, so other flags on the res edge do not disturb the
        // comparison: 17 & 16 is still 16.
        EXPECT_EQ(db_->Integer("select e.Flags & 16 from Edge as e join Name as n on n.Id = e.NameId "
                               "where n.Name = 'res' and e.ParentId = "
                               + std::to_string(category)),
                  16);
        EXPECT_TRUE(HasThumbnail(art_ + picture)) << picture;
    }
    EXPECT_EQ(PropertyValues(*db_, Category(CategoryMusicArtist), "res"), Texts{});
}

TEST_F(CategoryPictureTest, ANewAlbumTakesOverItsItemsPicture)
{
    const std::string sideCar = media_ + "/cover.jpg";
    ASSERT_TRUE(art_test::WritePicture(sideCar, 64, 48));
    // An embedded cover is an image-cache entry under the media file's name with ".jpg".
    const std::string embedded = media_ + "/song.jpg";
    {
        // The picture is written under another name and put into the cache as "song.jpg". No such
        // file exists in media_, so only the cache can supply it.
        ASSERT_TRUE(art_test::WritePicture(data_.File("embedded.jpg"), 32, 32));
        const std::vector<std::uint8_t> bytes = store_test::ReadBytes(data_.File("embedded.jpg"));
        ComPtr<IStream> stream;
        // With a null handle and TRUE the stream allocates its own memory and frees it on the last
        // release.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
        ASSERT_EQ(ImageCache::ForCurrentThread()->Put(Utf8ToWide(embedded), false, 0, static_cast<DWORD>(bytes.size()),
                                                      stream.Get()),
                  S_OK);
    }
    const std::string broken = media_ + "/broken.jpg";
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the import reads it.
    std::ofstream(broken) << "not a picture";

    const std::string saved = art_ + "MusicAlbum/T(A).jpg";
    for (const std::string& source : {sideCar, embedded}) {
        SCOPED_TRACE(source);
        const std::int64_t track = ImportTrack(Utf8ToWide(source));
        const std::int64_t album = Category(CategoryMusicAlbum);
        EXPECT_EQ(PropertyValues(*db_, album, "upnp:albumArtURI"), Texts{saved});
        EXPECT_EQ(PropertyValues(*db_, track, "upnp:albumArtURI"), Texts{saved});
        EXPECT_TRUE(Exists(saved));
        // The album "T" has the artists A and B, and a copy is saved for both: "T(A).jpg", which
        // the properties name, and "T(B).jpg".
        EXPECT_TRUE(Exists(art_ + "MusicAlbum/T(B).jpg"));
        EXPECT_TRUE(HasThumbnail(saved));
        EXPECT_EQ(db_->Integer("select cRef from Value where Value = '" + source + "'", 0), 0);
        std::vector<std::int64_t> values;
        // Album and track name the same path, yet one value is found: the text is stored once and
        // shared.
        EXPECT_EQ(store_->FindSubPath(-1, Utf8ToWide(saved), &values), S_OK);
        EXPECT_EQ(values.size(), 1u);

        // The next round starts without the album and its pictures.
        ASSERT_EQ(store_->DestroyObject(&track, L"", FALSE, nullptr), S_OK);
        // The album is empty only after its track is destroyed, so this cannot come first. Files
        // or cache entries left behind would satisfy the next round's checks without the second
        // source being used.
        ASSERT_EQ(store_->RemoveEmptyCategories(), S_OK);
        std::filesystem::remove_all(art_ + "MusicAlbum");
        ImageCache::ForCurrentThread()->RemoveEntry(Utf8ToWide(saved));
    }

    // A picture that cannot be decoded leaves the album without one.
    const std::int64_t track = ImportTrack(Utf8ToWide(broken));
    EXPECT_EQ(PropertyValues(*db_, Category(CategoryMusicAlbum), "upnp:albumArtURI"), Texts{});
    EXPECT_EQ(PropertyValues(*db_, track, "upnp:albumArtURI"), Texts{broken});
    EXPECT_FALSE(Exists(saved));
}

TEST_F(CategoryPictureTest, PlaceArtPictureBesideAFolderOrUnderAName)
{
    const std::string picture = data_.File("picture.png");
    ASSERT_TRUE(art_test::WritePicture(picture, 50, 40, L"image/png"));
    PlacedPicture placed;
    ASSERT_TRUE(PlaceArtPicture(*store_, Utf8ToWide(picture), -1, folder_, nullptr, nullptr, placed));
    EXPECT_EQ(Narrow(placed.resource.path), media_ + "/folder.jpg");
    EXPECT_TRUE(Exists(media_ + "/folder.jpg"));
    EXPECT_EQ(placed.resource.mimeType, L"image/jpeg");
    EXPECT_EQ(placed.resource.width, 50u);
    EXPECT_EQ(placed.resource.height, 40u);
    EXPECT_GT(placed.resource.size, 0u);
    EXPECT_TRUE(placed.thumbnailMade);

    // A kind needs a name: given, or the object's title.
    const std::int64_t untitled = Import(L"<item><upnp:class>object.item</upnp:class></item>", folder_);
    const std::wstring empty;
    // The cast gives both list entries one pointer type; with a bare nullptr the list's type could
    // not be deduced.
    for (const std::wstring* name : {&empty, static_cast<const std::wstring*>(nullptr)}) {
        PlacedPicture refused;
        EXPECT_FALSE(
            PlaceArtPicture(*store_, Utf8ToWide(picture), CategoryMusicGenre, untitled, name, nullptr, refused));
        EXPECT_TRUE(refused.resource.path.empty());
    }
    // A refusal must not even create the kind's folder. This has to be checked before the
    // placement below, which creates it.
    EXPECT_FALSE(Exists(art_ + "MusicGenre"));
    PlacedPicture named;
    const std::int64_t titled =
        Import(L"<item><dc:title>Jazz</dc:title><upnp:class>object.item</upnp:class></item>", folder_);
    // Without a given name the title "Jazz" becomes the file name, and the PNG source is again
    // stored as a JPEG.
    ASSERT_TRUE(PlaceArtPicture(*store_, Utf8ToWide(picture), CategoryMusicGenre, titled, nullptr, nullptr, named));
    EXPECT_TRUE(Exists(art_ + "MusicGenre/Jazz.jpg"));
}

}
