// A dropped cover: where it goes, what it replaces, and the object's art in the store
// and in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/MediaFileTypes.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/CoverArt.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/MemoryStream.h"
#include "support/ChildProcess.h"

using art_test::Exists;
using import_test::MakeElement;

namespace {

// Drops picture bytes on stored video items and checks that the cover file, the library and the
// object in memory agree afterwards. StoredItem imports an item and keeps its copy in memory, Drop
// hands that copy to CoverArt::SetDroppedCover, and Load reads the stored state into a separate
// object for comparison. The failure tests take the file's bytes, or a dump of the library, before
// the drop and expect them unchanged. The last test calls AlbumArt::SetAlbumArtUri directly, once
// on the store alone and then on an object alone.
class CoverArtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        ASSERT_EQ(cache_.Open(Utf8ToWide(tree_.Path() + "/Thumbnail.db"), 5000), S_OK);
        ASSERT_EQ(store_test::OpenStore(data_, &store_), S_OK);
        db_ = std::make_unique<store_test::LibraryDatabase>(data_.File("MediaLibrary.db"));
    }

    // A stored item for the file, with its generated picture "res", and its copy in memory.
    std::unique_ptr<MediaObject> StoredItem(const std::string& file)
    {
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(MakeElement(L"dc:title", L"Item"));
        elements.push_back(MakeElement(L"res", Utf8ToWide(file)));
        // Both elements are named "res", and this flag tells the generated picture from the item's
        // own file. A drop replaces the flagged one and keeps the other.
        elements.push_back(MakeElement(L"res", L"/old/art.jpg", {}, kElementFlagged));
        auto object = import_test::MakeObject(false, L"object.item.videoItem", std::move(elements));
        std::int64_t id = -1;
        EXPECT_EQ(store_->ImportDidl(store_->GetPredefinedContainerId(PredefinedAllMedia), nullptr, object.get(), &id),
                  S_OK);
        // Drop passes the object but no separate id, so this id is what ties the copy in memory to
        // its stored row.
        object->objectId.id = id;
        return object;
    }
    std::unique_ptr<MediaObject> Load(std::int64_t id)
    {
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(library_test::LoadStoredObject(*store_, *db_, id, LoadRequest{}, &object), S_OK);
        return object;
    }
    static ComPtr<IStream> Stream(const std::string& bytes)
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
        ULONG written = 0;
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        return stream;
    }
    HRESULT Drop(MediaObject& object, int kind, bool asRes, const std::string& picture)
    {
        const std::vector<std::wstring> artists = {L"A"};
        // An empty string becomes a null stream, which asks for the cover to be removed. The kind
        // -1 puts the picture beside the media file, and asRes chooses between "res" and
        // "upnp:albumArtURI".
        ComPtr<IStream> stream = picture.empty() ? ComPtr<IStream>() : Stream(picture);
        return CoverArt::SetDroppedCover(object, L"Album", &artists, kind, asRes, stream.Get(), tree_.ArtFolder(),
                                         store_.get(), &cache_);
    }

    art_test::ArtTree tree_;
    ImageCache cache_;
    store_test::TemporaryFolder data_;
    std::unique_ptr<MediaStore> store_;
    std::unique_ptr<store_test::LibraryDatabase> db_;
};

TEST_F(CoverArtTest, BesideTheFileAsAGeneratedRes)
{
    const std::string film = tree_.MediaFile("film.mkv");
    auto object = StoredItem(film);
    const std::wstring cover = Utf8ToWide(tree_.Media("film.jpg"));
    ASSERT_EQ(Drop(*object, -1, true, tag_test::Picture(30, 20, true)), S_OK);
    EXPECT_TRUE(Exists(tree_.Media("film.jpg")));
    std::int64_t cached = 0;
    EXPECT_TRUE(cache_.GetEntrySize(cover, &cached));
    // The item's own file stays first and the cover is appended, which is why the last element is
    // taken as the picture below.
    const std::vector<std::wstring> resources = {Utf8ToWide(film), cover};
    EXPECT_EQ(library_test::ElementValues(*object, L"res"), resources);
    const auto stored = Load(object->objectId.id);
    EXPECT_EQ(library_test::ElementValues(*stored, L"res"), resources) << "the old generated res is replaced";
    const MediaElement* picture = object->elements.back().get();
    EXPECT_EQ(picture->flags & kElementFlagged, kElementFlagged);
    // The size comes from the dropped picture of 30 by 20 pixels; the replaced res had no
    // attributes to inherit.
    EXPECT_EQ(picture->GetAttribute(L"resolution"), L"30x20");
    EXPECT_EQ(picture->GetAttribute(L"protocolInfo"), L"http-get:*:image/jpeg:*");

    // Without a picture the cover and its thumbnail go, and so does the res.
    ASSERT_EQ(Drop(*object, -1, true, ""), S_OK);
    EXPECT_FALSE(Exists(tree_.Media("film.jpg")));
    EXPECT_FALSE(cache_.GetEntrySize(cover, &cached));
    EXPECT_EQ(library_test::ElementValues(*Load(object->objectId.id), L"res"),
              std::vector<std::wstring>{Utf8ToWide(film)});
    EXPECT_EQ(library_test::ElementValues(*object, L"res"), std::vector<std::wstring>{Utf8ToWide(film)});
}

TEST_F(CoverArtTest, IntoTheFolderJpgOfADvdFolderWhateverItsSpelling)
{
    // The item's file lies inside VIDEO_TS, but the cover belongs to the film's folder one level
    // up: "Alien/folder.jpg".
    auto dvd = StoredItem(tree_.MediaFile("Alien/VIDEO_TS/VIDEO_TS.IFO"));
    ASSERT_EQ(Drop(*dvd, -1, false, tag_test::Picture(8, 8, false)), S_OK);
    EXPECT_TRUE(Exists(tree_.Media("Alien/folder.jpg")));
    EXPECT_EQ(library_test::ElementValues(*Load(dvd->objectId.id), L"upnp:albumArtURI"),
              std::vector<std::wstring>{Utf8ToWide(tree_.Media("Alien/folder.jpg"))});

    // On a case-sensitive file system "Folder.jpg" and "folder.jpg" are two files. The drop must
    // find the existing spelling and overwrite that file, so its 5 by 5 picture gives way to the 9
    // by 9 one.
    const std::string existing = tree_.Media("Other/Folder.jpg");
    ASSERT_TRUE(art_test::WritePicture(existing, 5, 5));
    const auto before = test_support::ReadBytes(existing);
    auto other = StoredItem(tree_.MediaFile("Other/VIDEO_TS/VIDEO_TS.IFO"));
    ASSERT_EQ(Drop(*other, -1, false, tag_test::Picture(9, 9, false)), S_OK);
    EXPECT_FALSE(Exists(tree_.Media("Other/folder.jpg"))) << "no second file beside \"Folder.jpg\"";
    EXPECT_NE(test_support::ReadBytes(existing), before);
}

TEST_F(CoverArtTest, IntoTheArtFolderForAKind)
{
    auto album = StoredItem(tree_.MediaFile("song.mp3"));
    ASSERT_EQ(Drop(*album, artMusicAlbum, false, tag_test::Picture(8, 8, false)), S_OK);
    // The name is built from the album and artist that Drop passes, not from the item's title
    // "Item".
    const std::string target = tree_.Art("MusicAlbum/Album(A).jpg");
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(library_test::ElementValues(*Load(album->objectId.id), L"upnp:albumArtURI"),
              std::vector<std::wstring>{Utf8ToWide(target)});
    EXPECT_EQ(library_test::ElementValues(*album, L"upnp:albumArtURI"), std::vector<std::wstring>{Utf8ToWide(target)});
}

TEST_F(CoverArtTest, APictureThatDoesNotDecodeChangesNothing)
{
    const std::string existing = tree_.Media("film.jpg");
    ASSERT_TRUE(art_test::WritePicture(existing, 5, 5));
    const auto before = test_support::ReadBytes(existing);
    auto object = StoredItem(tree_.MediaFile("film.mkv"));
    // The dump is taken after StoredItem, so the import itself is not mistaken for a change made
    // by the drop.
    const std::string library = import_test::DumpLibrary(*db_);
    EXPECT_EQ(Drop(*object, -1, true, "not a picture"), E_FAIL);
    EXPECT_EQ(test_support::ReadBytes(existing), before);
    EXPECT_EQ(import_test::DumpLibrary(*db_), library);
    // The film and the old generated picture are both still there.
    EXPECT_EQ(library_test::ElementValues(*object, L"res").size(), 2u);
}

TEST_F(CoverArtTest, AFailedWriteKeepsTheOldCover)
{
    const std::string existing = tree_.Media("film.jpg");
    ASSERT_TRUE(art_test::WritePicture(existing, 5, 5));
    const auto before = test_support::ReadBytes(existing);
    auto object = StoredItem(tree_.MediaFile("film.mkv"));
    const std::string picture = tag_test::Picture(600, 600, true);
    // The file size limit applies to a whole process, and an ordinary account cannot raise a
    // lowered hard limit again, so the drop runs in a child. The parent can still compare the
    // cover, because the file system is shared.
    const int result = RunChild([&] {
        // By default this signal ends the process. Ignored, it lets the oversized write fail with
        // an error that the drop can report as E_FAIL.
        std::signal(SIGXFSZ, SIG_IGN);
        // No file may grow beyond 64 bytes, far too little for a picture of 600 by 600 pixels.
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return ChildFailed;
        return Drop(*object, -1, true, picture) == E_FAIL ? ChildOk : ChildFailed;
    });
    EXPECT_EQ(result, ChildOk);
    EXPECT_EQ(test_support::ReadBytes(existing), before);
}

TEST_F(CoverArtTest, SetAlbumArtUriLeavesTheOwnResAndLockedArt)
{
    const std::string film = tree_.MediaFile("film.mkv");
    auto object = StoredItem(film);
    ResourceInfo art;
    art.path = L"/new/art.jpg";
    art.protocolInfo = L"http-get:*:image/jpeg:*";
    ASSERT_EQ(AlbumArt::SetAlbumArtUri(store_.get(), nullptr, object->objectId.id, art, true), S_OK);
    EXPECT_EQ(library_test::ElementValues(*Load(object->objectId.id), L"res"),
              (std::vector<std::wstring>{Utf8ToWide(film), L"/new/art.jpg"}));

    MediaObject memory;
    memory.elements.push_back(MakeElement(L"upnp:albumArtURI", L"/locked.jpg", {}, 1));
    // A null store and the id -1 confine the call to the object. The element was made with flag 1,
    // which keeps its URI; the same call replaces it once the flag is cleared.
    ASSERT_EQ(AlbumArt::SetAlbumArtUri(nullptr, &memory, -1, art, false), S_OK);
    EXPECT_EQ(library_test::ElementValues(memory, L"upnp:albumArtURI"), std::vector<std::wstring>{L"/locked.jpg"});
    memory.elements[0]->flags = 0;
    ASSERT_EQ(AlbumArt::SetAlbumArtUri(nullptr, &memory, -1, art, false), S_OK);
    EXPECT_EQ(library_test::ElementValues(memory, L"upnp:albumArtURI"), std::vector<std::wstring>{L"/new/art.jpg"});
}

} // namespace
