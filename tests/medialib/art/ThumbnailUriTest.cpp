// The picture that stands for a library object or a list item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "medialib/art/ArtTestHelpers.h"
#include "medialib/art/ThumbnailUri.h"
#include "medialib/didl/BrowseAccess.h"
#include "medialib/store/ImportTestHelpers.h"

using namespace art_test;
using import_test::Attributes;
using import_test::MakeElement;

namespace {

// The attributes have a default, so the cases below can write an element as just a name and a
// value.
struct Element {
    std::wstring name;
    std::wstring value;
    Attributes attributes = {};
};

// Builds an object from a class name and plain elements, in the given order, which matters where
// the first match wins. Whether it is a container is read from the prefix of the class, so
// object.container.genre.musicGenre is one and object.item.videoItem is not.
std::unique_ptr<MediaObject> Object(const std::wstring& className, const std::vector<Element>& elements)
{
    std::vector<std::unique_ptr<MediaElement>> made;
    for (const Element& element : elements)
        made.push_back(MakeElement(element.name, element.value, element.attributes));
    return import_test::MakeObject(className.starts_with(L"object.container"), className, std::move(made));
}

// A res element described as an image, for example with protocolInfo "http-get:*:image/png:*". An
// empty resolution leaves the attribute out altogether instead of adding an empty one, which is
// how the cases express an unknown size.
Element Picture(const std::wstring& url, const std::wstring& resolution, const std::wstring& mime = L"image/jpeg")
{
    Attributes attributes = {{L"protocolInfo", L"http-get:*:" + mime + L":*"}};
    if (!resolution.empty())
        attributes.push_back({L"resolution", resolution});
    return {L"res", url, attributes};
}

// Sets up a tree of small pictures, one folder per kind and each file named after the title it
// stands for. The tests compare returned addresses, so only the names of these files matter, not
// what they show.
class ThumbnailUriTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"MusicAlbum/Album(A).jpg", "MusicAlbum/Other(X).png", "MusicArtist/Band.jpg",
                                 "MusicGenre/Rock.jpg", "PictureAlbum/Holiday.jpg", "VideoAlbum/Film.jpg",
                                 "VideoActor/Star.jpg", "VideoDirector/Boss.jpg", "VideoGenre/Drama.jpg"})
            ASSERT_TRUE(WritePicture(tree_.Art(name), 4, 4));
    }
    // The full path of a file in the tree, in the wide form in which ThumbnailUri returns it.
    std::wstring Art(const std::string& name) const { return Utf8ToWide(tree_.Art(name)); }

    ArtTree tree_;
};

TEST_F(ThumbnailUriTest, ForObject)
{
    const std::wstring photo = L"object.item.imageItem.photo";
    struct Case {
        const char* what;
        std::unique_ptr<MediaObject> object;
        std::wstring expected;
    };
    // A Case owns its object through a unique_ptr and cannot be copied, which rules out a braced
    // initializer list; the cases are pushed one at a time instead.
    std::vector<Case> cases;
    // The 100x100 picture would be a match too, so this shows that the art address wins over it.
    cases.push_back(
        {"album art comes first",
         Object(L"object.item.videoItem", {{L"upnp:albumArtURI", L"/art.jpg"}, Picture(L"/p.jpg", L"100x100")}),
         L"/art.jpg"});
    // The limit includes 400 itself: 401 is too wide, 300 is narrower than the best, and the 390
    // wide TIFF is passed over for its type.
    cases.push_back({"the widest picture of at most 400",
                     Object(photo,
                            {{L"res", L"/photo.jpg"},
                             Picture(L"/300.jpg", L"300x200"),
                             Picture(L"/400.png", L"400x300", L"image/png"),
                             Picture(L"/401.jpg", L"401x300"),
                             Picture(L"/wide.tif", L"390x300", L"image/tiff")}),
                     L"/400.png"});
    // Both are 160 wide; the differing heights play no part in the choice.
    cases.push_back({"equal widths keep the first",
                     Object(photo, {Picture(L"/a.jpg", L"160x120"), Picture(L"/b.jpg", L"160x90")}), L"/a.jpg"});
    // One picture is wider than 400 and the other has no resolution, so neither qualifies. The
    // first res is then taken even though nothing marks it as an image.
    cases.push_back(
        {"an image item falls back to its first res",
         Object(photo, {{L"res", L"/photo.raw"}, Picture(L"/big.jpg", L"2000x1000"), Picture(L"/x.jpg", L"")}),
         L"/photo.raw"});
    // The film's own res is not described as an image and is skipped; of the two pictures without
    // a size the first stays.
    cases.push_back({"a picture without resolution counts for other objects",
                     Object(L"object.item.videoItem",
                            {{L"res", L"/film.mkv"}, Picture(L"/cover.jpg", L""), Picture(L"/frame.jpg", L"")}),
                     L"/cover.jpg"});
    // For a video item the width of 1000 is no obstacle, unlike the limit of 400 in the photo
    // case: a known size beats an unknown one.
    cases.push_back({"a wider picture with resolution replaces it",
                     Object(L"object.item.videoItem", {Picture(L"/cover.jpg", L""), Picture(L"/big.jpg", L"1000x500")}),
                     L"/big.jpg"});
    cases.push_back({"an album with its artist",
                     Object(L"object.container.album.musicAlbum", {{L"dc:title", L"Album"}, {L"upnp:artist", L"A"}}),
                     Art("MusicAlbum/Album(A).jpg")});
    // The folder holds Album(A).jpg, but a named artist has to match, so there is no falling back
    // to another artist's album of the same title.
    cases.push_back({"an album with another artist finds nothing",
                     Object(L"object.container.album.musicAlbum", {{L"dc:title", L"Album"}, {L"upnp:artist", L"B"}}),
                     L""});
    // With no artist to compare, the title alone finds Other(X), here also with the extension png.
    cases.push_back({"an album without artists finds any artist's picture",
                     Object(L"object.container.album.musicAlbum", {{L"dc:title", L"Other"}}),
                     Art("MusicAlbum/Other(X).png")});
    // The lookup uses the album and artist of the track; its own title, Song, has no picture in
    // the tree.
    cases.push_back({"a track by its album",
                     Object(L"object.item.audioItem.musicTrack",
                            {{L"dc:title", L"Song"}, {L"upnp:album", L"Album"}, {L"upnp:artist", L"A"}}),
                     Art("MusicAlbum/Album(A).jpg")});
    cases.push_back({"an artist", Object(L"object.container.person.musicArtist", {{L"dc:title", L"Band"}}),
                     Art("MusicArtist/Band.jpg")});
    cases.push_back({"a genre", Object(L"object.container.genre.musicGenre", {{L"dc:title", L"Rock"}}),
                     Art("MusicGenre/Rock.jpg")});
    cases.push_back({"a photo album", Object(L"object.container.album.photoAlbum", {{L"dc:title", L"Holiday"}}),
                     Art("PictureAlbum/Holiday.jpg")});
    cases.push_back(
        {"a video", Object(L"object.item.videoItem.movie", {{L"dc:title", L"Film"}}), Art("VideoAlbum/Film.jpg")});
    cases.push_back({"an actor", Object(L"object.container.person.movieActor", {{L"dc:title", L"Star"}}),
                     Art("VideoActor/Star.jpg")});
    cases.push_back({"a director", Object(L"object.container.person.movieDirector", {{L"dc:title", L"Boss"}}),
                     Art("VideoDirector/Boss.jpg")});
    cases.push_back({"a movie genre", Object(L"object.container.genre.movieGenre", {{L"dc:title", L"Drama"}}),
                     Art("VideoGenre/Drama.jpg")});
    // MusicGenre/Rock.jpg exists, so a mere prefix comparison of the class name would wrongly find
    // it.
    cases.push_back({"a class that only begins like one",
                     Object(L"object.container.genre.musicGenreX", {{L"dc:title", L"Rock"}}), L""});
    cases.push_back({"another class", Object(L"object.container.storageFolder", {{L"dc:title", L"Rock"}}), L""});
    for (Case& c : cases) {
        MediaObjectBrowseAccess access(*c.object);
        // Starts with a value no case expects, so the cases without a picture prove that the
        // result is cleared and not just left alone. Finding nothing is still S_OK.
        std::wstring uri = L"stale";
        ASSERT_EQ(ThumbnailUri::ForObject(tree_.ArtFolder(), access, &uri), S_OK) << c.what;
        EXPECT_EQ(uri, c.expected) << c.what;
    }
}

// Covers one item found through its album and artist, one through its own pictures and one through
// its title. List items and playlist items must both give the same address for the same index.
TEST_F(ThumbnailUriTest, ForListItemsReadsTheListsValues)
{
    std::vector<std::unique_ptr<MediaObject>> list;
    list.push_back(Object(L"object.item.audioItem", {{L"upnp:album", L"Album"}, {L"upnp:artist", L"A"}}));
    // The wider picture wins, 300 over 100, although it is only one pixel high.
    list.push_back(
        Object(L"object.item.imageItem", {Picture(L"/small.jpg", L"100x100"), Picture(L"/p.jpg", L"300x1")}));
    list.push_back(Object(L"object.container.album.musicAlbum", {{L"dc:title", L"Other"}}));
    MediaObjectListAccess access(list);
    const std::vector<std::wstring> expected = {Art("MusicAlbum/Album(A).jpg"), L"/p.jpg",
                                                Art("MusicAlbum/Other(X).png")};
    for (size_t i = 0; i < list.size(); ++i) {
        std::wstring uri;
        ASSERT_EQ(ThumbnailUri::ForListItem(tree_.ArtFolder(), access, i, &uri), S_OK);
        EXPECT_EQ(uri, expected[i]);
        ASSERT_EQ(ThumbnailUri::ForPlaylistItem(tree_.ArtFolder(), access, i, &uri), S_OK);
        EXPECT_EQ(uri, expected[i]);
    }
    std::wstring uri;
    // The list has three entries, 0 to 2, so index 3 is the first one past the end and must be
    // refused.
    EXPECT_EQ(ThumbnailUri::ForListItem(tree_.ArtFolder(), access, 3, &uri), E_INVALIDARG);
}

} // namespace
