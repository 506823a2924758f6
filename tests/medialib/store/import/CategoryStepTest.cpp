// The per-class step that hands an object's values to the category writer, and the
// removal of category containers that no object uses any more.
#include "medialib/store/MediaStore.h"
#include "medialib/store/import/CategoryWriter.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace import_test;
using namespace store_test;

namespace {

// Records what the store hands over and files nothing. It reports success with a container id of
// -1, so imports complete without any category container being made and the calls can be checked
// on their own.
class RecordingCategoryWriter final : public CategoryWriter {
public:
    struct Call {
        int kind;
        bool musicVideo;
        std::wstring text;
        std::int64_t itemId;
        // Lets a whole vector of calls be compared at once, so count, order and content are
        // checked together.
        bool operator==(const Call&) const = default;
    };

    HRESULT FindOrCreateCategoryContainer(int kind, bool create, bool musicVideo, CategoryValue& value,
                                          std::int64_t* containerId) override
    {
        // Filing an object must always ask for missing containers to be created; a plain lookup
        // would be an error here.
        EXPECT_TRUE(create);
        calls.push_back({kind, musicVideo, value.text, value.itemId});
        *containerId = -1;
        return S_OK;
    }

    // Grows with each import until a test clears it.
    std::vector<Call> calls;
};

class CategoryStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        parent = store->GetPredefinedContainerId(PredefinedAllMedia);
    }
    // An id of -1 for the parent stands for the all-media container. The same number comes back
    // when the import fails.
    std::int64_t Import(const std::wstring& object, std::int64_t under = -1)
    {
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(under == -1 ? parent : under, Didl(object).c_str(), nullptr, &id), S_OK);
        return id;
    }
    // Reads the counter from the database, so that a test can compare it before and after a
    // change.
    std::int64_t UpdateIdOf(std::int64_t id) { return db->Integer("select UpdateId from Edge where Id = " + Id(id)); }

    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    std::int64_t parent = -1;
};

// Every object carries the same five values, so its class alone decides which are filed and under
// which kind. A music track passes on album, artist and genre as 11, 12 and 13 and ignores actor
// and director; a movie uses 15 to 18 and ignores the artist; a photo files only its album, as 14.
TEST_F(CategoryStepTest, MatchingValuesReachTheWriterInPropertyOrder)
{
    RecordingCategoryWriter writer;
    store->SetCategoryWriter(&writer);
    using Call = RecordingCategoryWriter::Call;
    const std::wstring values = L"<upnp:album>Al</upnp:album><upnp:artist>Ar</upnp:artist><upnp:actor>Ac</upnp:actor>"
                                L"<upnp:director>Di</upnp:director><upnp:genre>Ge</upnp:genre>";
    struct Case {
        const wchar_t* className;
        std::vector<std::tuple<int, const wchar_t*>> expected;
        // True only for the music video clip, which is otherwise filed with the same kinds as a
        // track.
        bool musicVideo = false;
    };
    // The last class begins with the text of "object.item.audioItem" but is not derived from it,
    // so a match has to end at a whole name part. The movie set shows that containers are filed as
    // well as items.
    const Case cases[] = {
        {L"object.item.audioItem.musicTrack", {{11, L"Al"}, {12, L"Ar"}, {13, L"Ge"}}},
        {L"object.item.cdtrack", {{11, L"Al"}, {12, L"Ar"}, {13, L"Ge"}}},
        {L"object.item.videoItem.musicVideoClip", {{11, L"Al"}, {12, L"Ar"}, {13, L"Ge"}}, true},
        {L"object.item.videoItem.movie", {{15, L"Al"}, {16, L"Ac"}, {17, L"Di"}, {18, L"Ge"}}},
        {L"object.container.movieSet", {{15, L"Al"}, {16, L"Ac"}, {17, L"Di"}, {18, L"Ge"}}},
        {L"object.item.imageItem.photo", {{14, L"Al"}}},
        {L"object.item", {}},
        {L"object.item.audioItemx", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.className));
        writer.calls.clear();
        // The element name has to agree with the class, so classes under object.container are
        // written as containers.
        const bool container = std::wstring_view(c.className).starts_with(L"object.container");
        const std::wstring element = container ? L"container" : L"item";
        const std::int64_t id = Import(L"<" + element + L"><dc:title>T</dc:title><upnp:class>" + c.className
                                       + L"</upnp:class>" + values + L"</" + element + L">");
        // The expected calls are built after the import because they include the id it assigned.
        std::vector<Call> expected;
        for (const auto& [kind, text] : c.expected)
            expected.push_back({kind, c.musicVideo, text, id});
        EXPECT_EQ(writer.calls, expected);
    }

    // A class change files the object's present values under its new class.
    const std::int64_t id = Import(L"<item><upnp:class>object.item</upnp:class>" + values + L"</item>");
    // Drops anything recorded by the import, so that only the update's calls are compared.
    writer.calls.clear();
    std::unique_ptr<MediaElement> current = MakeElement(L"upnp:class", L"object.item");
    std::unique_ptr<MediaElement> replacement = MakeElement(L"upnp:class", L"object.item.imageItem");
    // The update takes the old and the new element at the same index of two arrays. These hold
    // plain pointers, so the unique pointers above must outlive the call.
    MediaElement* currents[] = {current.get()};
    MediaElement* replacements[] = {replacement.get()};
    ASSERT_EQ(store->UpdateObject(&id, nullptr, true, false, currents, replacements, 1), S_OK);
    // An image files only its album, so the artist, actor, director and genre the object also
    // holds produce no calls.
    EXPECT_EQ(writer.calls, (std::vector<Call>{{14, false, L"Al", id}}));
    // The writer is a local and is destroyed before the fixture's store, so the store must let go
    // of it first.
    store->SetCategoryWriter(nullptr);
}

// A category container counts as used when an object of the right sort names its title in the
// matching property. The containers are imported directly under the predefined ones to set up both
// used and unused titles.
TEST_F(CategoryStepTest, EmptyCategoriesAreRemoved)
{
    const std::int64_t albums = store->GetPredefinedContainerId(PredefinedMusicAlbum);
    const std::int64_t genres = store->GetPredefinedContainerId(PredefinedVideoGenre);
    // Its title, artist and role texts occur nowhere else, so removing it must also clear them
    // from the Value table.
    const std::int64_t gone = Import(L"<container><dc:title>Gone</dc:title><upnp:class>"
                                     L"object.container.album.musicAlbum</upnp:class>"
                                     L"<upnp:artist role=\"Only here\">Nobody else</upnp:artist></container>",
                                     albums);
    const std::int64_t kept = Import(L"<container><dc:title>Kept</dc:title><upnp:class>"
                                     L"object.container.album.musicAlbum</upnp:class></container>",
                                     albums);
    // A video item's album does not keep a music album alive.
    const std::int64_t videoOnly = Import(L"<container><dc:title>Film album</dc:title><upnp:class>"
                                          L"object.container.album.musicAlbum</upnp:class></container>",
                                          albums);
    // The video item's genre keeps this one, although the same item's album cannot keep a music
    // album.
    const std::int64_t drama = Import(L"<container><dc:title>Drama</dc:title><upnp:class>"
                                      L"object.container.genre.movieGenre</upnp:class></container>",
                                      genres);
    Import(L"<item><upnp:class>object.item.audioItem.musicTrack</upnp:class><upnp:album>Kept</upnp:album></item>");
    Import(L"<item><upnp:class>object.item.videoItem</upnp:class><upnp:album>Film album</upnp:album>"
           L"<upnp:genre>Drama</upnp:genre></item>");
    // Taken after all the imports, so that only the removal can account for the difference checked
    // below.
    const std::int64_t albumsUpdate = UpdateIdOf(albums);

    ASSERT_EQ(store->RemoveEmptyCategories(), S_OK);
    // Rows in three tables refer to a container: Edge for itself and its properties, EdgeClass and
    // Ancestor. A leftover in any of them would be an orphan.
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(gone) + " or ParentId = " + Id(gone)), 0);
    EXPECT_EQ(db->Integer("select count(*) from EdgeClass where Id = " + Id(gone)), 0);
    EXPECT_EQ(db->Integer("select count(*) from Ancestor where Id = " + Id(gone)), 0);
    EXPECT_EQ(db->Integer("select count(*) from Value where Value in ('Gone', 'Nobody else', 'Only here')"), 0);
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(videoOnly)), 0);
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(kept)), 1);
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(drama)), 1);
    // Predefined containers stay even when nothing uses them, since the store looks them up by
    // number.
    for (int number = 0; number < PredefinedContainerCount; ++number)
        EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(store->GetPredefinedContainerId(number))), 1)
            << number;
    // "Gone" and "Film album" both leave the music albums, and each removal raises the parent's
    // UpdateId by one, hence two.
    EXPECT_EQ(UpdateIdOf(albums), albumsUpdate + 2);
    EXPECT_TRUE(store->CanBeginTransaction());
}

}
