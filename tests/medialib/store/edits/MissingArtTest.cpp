// Album art given to the objects that lack it, in a container or on an album.
#include "medialib/store/MediaStore.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>

using namespace import_test;
using namespace lookup_test;

namespace {

// Both tests put objects that lack art beside objects that must be left alone, make one store
// call, and read the art back through ArtOf.
class MissingArtTest : public LibraryTest {
protected:
    // Goes from the property row to its child row with NameId -1, which leads to the text in
    // Value. An object without art gives an empty vector.
    std::vector<std::string> ArtOf(std::int64_t objectId)
    {
        return db->Texts("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                         + std::to_string(objectId)
                         + " and n.Id = ep.NameId and n.Name = 'upnp:albumArtURI' and ev.ParentId = ep.Id "
                           "and ev.NameId = -1 and v.Id = ev.ValueId order by ep.Id");
    }
    // An empty album or art adds no element at all, so such a track truly lacks the property
    // instead of holding an empty one.
    std::int64_t Track(std::int64_t parentId, const std::wstring& path, const std::wstring& album,
                       const std::wstring& art, const std::wstring& className = L"object.item.audioItem.musicTrack")
    {
        std::vector<std::unique_ptr<MediaElement>> more;
        if (!album.empty())
            more.push_back(MakeElement(L"upnp:album", album));
        if (!art.empty())
            more.push_back(MakeElement(L"upnp:albumArtURI", art));
        return Item(parentId, path, className, std::move(more));
    }
};

TEST_F(MissingArtTest, OnlyAudioItemsWithoutArtInTheContainerGetIt)
{
    const std::int64_t folderId = Folder(allMedia, L"/m");
    const std::int64_t bare = Track(folderId, L"/m/1.mp3", L"", L"");
    const std::int64_t withArt = Track(folderId, L"/m/2.mp3", L"", L"/m/own.jpg");
    // In the right container but not an audio item, so it gets nothing.
    const std::int64_t video = Track(folderId, L"/m/3.avi", L"", L"", L"object.item.videoItem");
    // An audio item without art, but outside the container that is passed in.
    const std::int64_t elsewhere = Track(allMedia, L"/n/4.mp3", L"", L"");

    // The element stays owned by the test, and the store is handed a plain pointer to it.
    auto art = MakeElement(L"upnp:albumArtURI", L"/m/folder.jpg");
    ASSERT_EQ(store->SetMissingArtInContainer(folderId, art.get()), S_OK);
    EXPECT_EQ(ArtOf(bare), std::vector<std::string>{"/m/folder.jpg"});
    // Art that is already there is neither replaced nor joined by a second value.
    EXPECT_EQ(ArtOf(withArt), std::vector<std::string>{"/m/own.jpg"});
    EXPECT_TRUE(ArtOf(video).empty());
    EXPECT_TRUE(ArtOf(elsewhere).empty());
}

TEST_F(MissingArtTest, TheAlbumsObjectsWithoutArtGetIt)
{
    const std::int64_t first = Track(allMedia, L"/m/1.mp3", L"Blue", L"");
    const std::int64_t second = Track(allMedia, L"/m/2.mp3", L"Blue", L"/m/own.jpg");
    const std::int64_t other = Track(allMedia, L"/m/3.mp3", L"Green", L"");
    // Shares the album name with the first two, so the class filter alone keeps it out.
    const std::int64_t picture = Track(allMedia, L"/m/4.jpg", L"Blue", L"", L"object.item.imageItem");
    std::int64_t audioClass = -1;
    // The tracks are of the class musicTrack, below audioItem. The id of the base class must
    // therefore cover derived classes too.
    ASSERT_EQ(store->FindClassByFullName(false, L"object.item.audioItem", &audioClass), S_FALSE);

    auto art = MakeElement(L"upnp:albumArtURI", L"/art/blue.jpg");
    ASSERT_EQ(store->SetMissingArtForAlbum(L"Blue", audioClass, nullptr, art.get()), S_OK);
    EXPECT_EQ(ArtOf(first), std::vector<std::string>{"/art/blue.jpg"});
    EXPECT_EQ(ArtOf(second), std::vector<std::string>{"/m/own.jpg"});
    EXPECT_TRUE(ArtOf(other).empty());
    EXPECT_TRUE(ArtOf(picture).empty());
}

}
