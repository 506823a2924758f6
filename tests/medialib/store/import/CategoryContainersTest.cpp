// Filing imported items under the category containers: the choice among albums of one
// title, what existing containers gain, the video and picture categories, lookups
// without creation, atomicity with the import, and removal of emptied albums.
#include "medialib/store/MediaStore.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace import_test;
using namespace store_test;

namespace {

using Texts = std::vector<std::string>;

// One item to import. The folder is an index into CategoryLibrary::folders, not an object id, so
// only 0 and 1 are valid. An empty album leaves the property out altogether, and the defaults let
// a scenario stop after the artists.
struct Track {
    int folder;
    std::wstring album;
    std::vector<std::wstring> artists;
    std::vector<std::wstring> genres = {};
    std::wstring className = L"object.item.audioItem.musicTrack";
};

// A library with two storage folders to import tracks into.
struct CategoryLibrary {
    // Called by the fixture's SetUp and, for the scenarios, once on each fresh library. The other
    // helpers need the store, the database and both folders, so nothing else may be called before
    // it.
    void Open()
    {
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
        // Order matters here: "One" becomes folders[0] and "Two" becomes folders[1], which is what
        // Track::folder refers to.
        for (const wchar_t* name : {L"One", L"Two"})
            folders.push_back(Import(L"<container><dc:title>" + std::wstring(name)
                                         + L"</dc:title><upnp:class>"
                                           L"object.container.storageFolder</upnp:class></container>",
                                     allMedia));
    }

    // A function that returns a value cannot use the ASSERT macros, so a failed import is recorded
    // and the test goes on. The id starts at -1 to tell such a failure from a real object.
    std::int64_t Import(const std::wstring& object, std::int64_t parent)
    {
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(parent, Didl(object).c_str(), nullptr, &id), S_OK);
        return id;
    }

    // Texts go into the markup unescaped, so they must already be valid XML. Each artist and genre
    // gets an element of its own, in the order given, and the extra markup follows them just
    // before the closing tag.
    std::wstring TrackDidl(const Track& track, const std::wstring& more = L"")
    {
        std::wstring text = L"<item><dc:title>Song</dc:title><upnp:class>" + track.className + L"</upnp:class>";
        if (!track.album.empty())
            text += L"<upnp:album>" + track.album + L"</upnp:album>";
        for (const std::wstring& artist : track.artists)
            text += L"<upnp:artist>" + artist + L"</upnp:artist>";
        for (const std::wstring& genre : track.genres)
            text += L"<upnp:genre>" + genre + L"</upnp:genre>";
        return text + more + L"</item>";
    }

    std::int64_t ImportTrack(const Track& track) { return Import(TrackDidl(track), folders[track.folder]); }

    // Reads the stored values from the database file instead of asking the store, so the checks
    // see what was really written.
    Texts Values(std::int64_t objectId, const std::string& name) { return PropertyValues(*db, objectId, name); }

    // The category containers of a kind (not the predefined ones) by title, in order made.
    std::vector<std::int64_t> Containers(int kind)
    {
        std::vector<std::int64_t> ids;
        // Properties are Edge rows with a ParentId too, so a container's own title would turn up
        // here as a child. The join on EdgeClass keeps only rows that have a class, which are the
        // objects.
        for (std::int64_t id : db->Integers("select e.Id from Edge as e join EdgeClass as ec on ec.Id = e.Id "
                                            "where e.ParentId = "
                                            + Id(store->GetPredefinedContainerId(kind)) + " order by e.Id")) {
            if (!store->IsPredefinedContainer(id))
                ids.push_back(id);
        }
        return ids;
    }

    // A container without a title makes at(0) throw, which fails the test instead of passing over
    // a half-written container.
    Texts Titles(int kind)
    {
        Texts titles;
        for (std::int64_t id : Containers(kind))
            titles.push_back(Values(id, "dc:title").at(0));
        return titles;
    }

    // The comparison is exact, case included, so "T" does not find "T(B)". The result is -1 when
    // no title matches.
    std::int64_t ContainerTitled(int kind, const std::string& title)
    {
        for (std::int64_t id : Containers(kind)) {
            if (Values(id, "dc:title").at(0) == title)
                return id;
        }
        return -1;
    }

    // Members are destroyed in reverse order, so the database reader and the store both go before
    // the folder that holds their file.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    std::vector<std::int64_t> folders;
};

class CategoryContainersTest : public ::testing::Test, public CategoryLibrary {
protected:
    void SetUp() override { Open(); }
};

// The first track takes the plain title. A second one with another artist from another folder gets
// "T(B)", and its own upnp:album is rewritten to match. From the same folder it joins "T" and adds
// its artist. An artist match outweighs the folder: B's track in folder 0 still goes to "T(B)".
// Without an artist, a track follows one from its folder, or else joins the plain title and adds
// no artist. A plain TEST is used because the scenarios cannot share a library.
TEST(CategoryAlbumChoiceTest, AlbumsOfOneTitleAreToldApartByArtistAndFolder)
{
    struct Scenario {
        const char* name;
        std::vector<Track> tracks;
        // Expected artists of each album, in stored order, keyed by the album's final title.
        std::map<std::string, Texts> albumArtists;
        // The album text each track should end up with, in import order. It can differ from the
        // text that was imported.
        Texts trackAlbums;
    };
    const Scenario scenarios[] = {
        {"two folders, two artists",
         {{0, L"T", {L"A"}}, {1, L"T", {L"B"}}},
         {{"T", {"A"}}, {"T(B)", {"B"}}},
         {"T", "T(B)"}},
        {"one folder, two artists", {{0, L"T", {L"A"}}, {0, L"T", {L"B"}}}, {{"T", {"A", "B"}}}, {"T", "T"}},
        {"a third track finds its artist's album",
         {{0, L"T", {L"A"}}, {1, L"T", {L"B"}}, {0, L"T", {L"B"}}},
         {{"T", {"A"}}, {"T(B)", {"B"}}},
         {"T", "T(B)", "T(B)"}},
        {"a track without artist follows its sibling",
         {{0, L"T", {L"A"}}, {1, L"T", {L"B"}}, {1, L"T", {}}},
         {{"T", {"A"}}, {"T(B)", {"B"}}},
         {"T", "T(B)", "T(B)"}},
        {"a track without artist joins a taken plain title",
         {{0, L"T", {L"A"}}, {1, L"T", {}}},
         {{"T", {"A"}}},
         {"T", "T"}},
        {"titles compare as texts",
         {{0, L"1999", {L"A"}}, {1, L"01999", {L"A"}}},
         {{"1999", {"A"}}},
         {"1999", "01999"}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh library for each scenario, because albums left by an earlier one would change
        // which titles are taken.
        CategoryLibrary test;
        test.Open();
        std::vector<std::int64_t> tracks;
        for (const Track& track : scenario.tracks)
            tracks.push_back(test.ImportTrack(track));
        // Keying by title makes the order of creation irrelevant, while an extra or missing title
        // still breaks the comparison.
        std::map<std::string, Texts> albumArtists;
        for (std::int64_t album : test.Containers(CategoryMusicAlbum))
            albumArtists[test.Values(album, "dc:title").at(0)] = test.Values(album, "upnp:artist");
        EXPECT_EQ(albumArtists, scenario.albumArtists);
        // Read only after the last import, so a later track that wrongly renamed an earlier one's
        // album would show up.
        Texts trackAlbums;
        for (std::int64_t track : tracks)
            trackAlbums.push_back(test.Values(track, "upnp:album").at(0));
        EXPECT_EQ(trackAlbums, scenario.trackAlbums);
        EXPECT_TRUE(test.store->CanBeginTransaction());
    }
}

// The album starts with artist A and genre Rock. The clip adds V and Jazz, but its "rock" equals
// "Rock" apart from case, so it adds neither a genre value nor a second genre container.
TEST_F(CategoryContainersTest, ExistingContainersGainWhatTheyLack)
{
    ImportTrack({0, L"T", {L"A"}, {L"Rock"}});
    // A music video clip joins the album, marks it once and files under the music categories.
    const Track clip{0, L"T", {L"A", L"V"}, {L"Jazz", L"rock"}, L"object.item.videoItem.musicVideoClip"};
    ImportTrack(clip);
    // Importing the same clip again must add nothing: one marker, two artists and two genres
    // remain.
    ImportTrack(clip);
    const std::int64_t album = ContainerTitled(CategoryMusicAlbum, "T");
    EXPECT_EQ(Titles(CategoryMusicAlbum), Texts{"T"});
    EXPECT_EQ(Values(album, "upnp:artist"), (Texts{"A", "V"}));
    EXPECT_EQ(Values(album, "upnp:genre"), (Texts{"Rock", "Jazz"}));
    EXPECT_EQ(Values(album, "upnp:lmrmusicvideo"), Texts{"1"});
    EXPECT_EQ(Titles(CategoryMusicArtist), (Texts{"A", "V"}));
    EXPECT_EQ(Titles(CategoryMusicGenre), (Texts{"Rock", "Jazz"}));
    // V was made by the clip, while Rock already existed from the plain track. Both must carry the
    // marker, so it reaches new and existing containers alike.
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicArtist, "V"), "upnp:lmrmusicvideo"), Texts{"1"});
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicGenre, "Rock"), "upnp:lmrmusicvideo"), Texts{"1"});
    // An artist gains the genres of each new item that it lacks.
    ImportTrack({1, L"U", {L"A"}, {L"Blues", L"Rock"}});
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicArtist, "A"), "upnp:genre"), (Texts{"Rock", "Jazz", "Blues"}));
    // V had no genre before the clip, so the clip's own spelling "rock" is stored as it came.
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicArtist, "V"), "upnp:genre"), (Texts{"Jazz", "rock"}));
}

TEST_F(CategoryContainersTest, NewContainersCopyTheItemsProperties)
{
    // The extra properties follow the genre in the item, in the order date, publisher, toc,
    // lmrupc. The album is expected to store them in a different order, so the check below covers
    // the sequence as well as the selection.
    const std::int64_t track = Import(TrackDidl({0, L"T", {L"A", L"B"}, {L"Rock"}},
                                                L"<dc:date>2001-02-03</dc:date><dc:publisher>P</dc:publisher>"
                                                L"<upnp:toc>1+2+3</upnp:toc><upnp:lmrupc>123</upnp:lmrupc>"),
                                      folders[0]);
    const std::int64_t album = ContainerTitled(CategoryMusicAlbum, "T");
    EXPECT_EQ(db->Text("select c.FullName from EdgeClass as ec join Class as c on c.Id = ec.ClassId where ec.Id = "
                       + Id(album)),
              "object.container.album.musicAlbum");
    // Sorting by Edge id gives the order in which the properties were written. The class is left
    // out because the query above has already checked it.
    EXPECT_EQ(db->Texts("select n.Name from Edge as p join Name as n on n.Id = p.NameId where p.ParentId = " + Id(album)
                        + " and not n.Name = 'upnp:class' order by p.Id"),
              (Texts{"dc:title", "upnp:toc", "dc:date", "dc:publisher", "upnp:artist", "upnp:artist", "upnp:genre",
                     "upnp:lmrupc"}));
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicArtist, "B"), "upnp:genre"), Texts{"Rock"});
    // A genre container does not repeat the genre as a property; its title already says it.
    EXPECT_EQ(Values(ContainerTitled(CategoryMusicGenre, "Rock"), "upnp:genre"), Texts{});
    EXPECT_EQ(Values(track, "upnp:album"), Texts{"T"});

    // A movie files under the video categories, a photo under the picture albums.
    Import(L"<item><dc:title>Film</dc:title><upnp:class>object.item.videoItem.movie</upnp:class>"
           L"<upnp:album>Saga</upnp:album><upnp:actor>X</upnp:actor><upnp:actor>Y</upnp:actor>"
           L"<upnp:director>D</upnp:director><upnp:genre>Drama</upnp:genre><dc:date>1999</dc:date></item>",
           folders[1]);
    Import(L"<item><dc:title>Shot</dc:title><upnp:class>object.item.imageItem.photo</upnp:class>"
           L"<upnp:album>Holiday</upnp:album><dc:date>2020</dc:date></item>",
           folders[1]);
    EXPECT_EQ(Titles(CategoryVideoAlbum), Texts{"Saga"});
    EXPECT_EQ(Values(ContainerTitled(CategoryVideoAlbum, "Saga"), "dc:date"), Texts{"1999"});
    EXPECT_EQ(Titles(CategoryVideoActor), (Texts{"X", "Y"}));
    EXPECT_EQ(Titles(CategoryVideoDirector), Texts{"D"});
    EXPECT_EQ(Titles(CategoryVideoGenre), Texts{"Drama"});
    EXPECT_EQ(Titles(CategoryPictureAlbum), Texts{"Holiday"});
    EXPECT_EQ(Values(ContainerTitled(CategoryPictureAlbum, "Holiday"), "dc:date"), Texts{"2020"});
    // The film's album and genre and the photo's album must not leak into the music categories.
    EXPECT_EQ(Titles(CategoryMusicAlbum), Texts{"T"});
    EXPECT_EQ(Titles(CategoryMusicGenre), Texts{"Rock"});
}

// The return codes run against intuition: S_FALSE means a container was found, and S_OK with an id
// of -1 means there is none. "t(b)" must find "T(B)", so the lookup ignores case and accepts a
// title qualified by its artist.
TEST_F(CategoryContainersTest, WriteDiscAlbumOnlyLooksUp)
{
    ImportTrack({0, L"T", {L"A"}});
    ImportTrack({1, L"T", {L"B"}});
    const std::string before = DumpLibrary(*db);
    struct Case {
        const wchar_t* title;
        std::int64_t expected;
    } cases[] = {
        {L"Unknown", -1},
        {L"T", ContainerTitled(CategoryMusicAlbum, "T")},
        {L"t(b)", ContainerTitled(CategoryMusicAlbum, "T(B)")},
    };
    for (const Case& c : cases) {
        // Starting from 0 means the -1 for an unknown title has to be written by the call itself.
        std::int64_t id = 0;
        EXPECT_EQ(store->WriteDiscAlbum(CategoryMusicAlbum, c.title, &id), c.expected == -1 ? S_OK : S_FALSE);
        EXPECT_EQ(id, c.expected);
    }
    std::int64_t id = 0;
    EXPECT_EQ(store->WriteDiscAlbum(CategoryMusicArtist, L"B", &id), S_FALSE);
    EXPECT_EQ(id, ContainerTitled(CategoryMusicArtist, "B"));
    // Equal dumps show that neither the hits nor the miss created or altered anything.
    EXPECT_EQ(DumpLibrary(*db), before);
}

TEST_F(CategoryContainersTest, AFailedFilingLeavesNoItem)
{
    ImportTrack({0, L"Old", {L"A"}});
    const std::int64_t albums = store->GetPredefinedContainerId(PredefinedMusicAlbum);
    // The trigger refuses new rows directly under the music album container. The item itself goes
    // under a storage folder, so the import fails only when its album is filed.
    ASSERT_EQ(db->Exec("create trigger RefuseAlbums before insert on Edge when new.ParentId = " + Id(albums)
                       + " begin select raise(abort, 'refused'); end"),
              SQLITE_OK);
    const std::string before = DumpLibrary(*db);
    const std::wstring didl = Didl(TrackDidl({0, L"New", {L"A"}}));
    std::int64_t id = -1;
    EXPECT_TRUE(FAILED(store->ImportDidl(folders[0], didl.c_str(), nullptr, &id)));
    EXPECT_EQ(id, -1);
    // The import had opened its own transaction, so it must also have closed it when it failed.
    EXPECT_TRUE(store->CanBeginTransaction());
    EXPECT_EQ(DumpLibrary(*db), before);

    // Inside an outer transaction the rollback is its owner's.
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    EXPECT_TRUE(FAILED(store->ImportDidl(folders[0], didl.c_str(), nullptr, &id)));
    // Still false, because the failed import must leave the outer transaction open for its owner
    // to roll back.
    EXPECT_FALSE(store->CanBeginTransaction());
    ASSERT_EQ(store->RollbackTransaction(), S_OK);
    EXPECT_EQ(DumpLibrary(*db), before);

    // With the trigger gone, the same import must succeed on the same store, so the two failures
    // left nothing behind that blocks it or takes the title "New".
    ASSERT_EQ(db->Exec("drop trigger RefuseAlbums"), SQLITE_OK);
    const std::int64_t track = ImportTrack({0, L"New", {L"A"}});
    EXPECT_EQ(Values(track, "upnp:album"), Texts{"New"});
    EXPECT_EQ(Titles(CategoryMusicAlbum), (Texts{"Old", "New"}));
}

TEST_F(CategoryContainersTest, AnEmptiedArtistAlbumGoesAndThePlainTitleStays)
{
    ImportTrack({0, L"T", {L"A"}});
    const std::int64_t second = ImportTrack({1, L"T", {L"B"}});
    const std::int64_t qualified = ContainerTitled(CategoryMusicAlbum, "T(B)");
    // Stops here if the album is missing, since the counts below would mean nothing for an id of
    // -1.
    ASSERT_NE(qualified, -1);
    ASSERT_EQ(store->DestroyObject(&second, L"", FALSE, nullptr), S_OK);
    ASSERT_EQ(store->RemoveEmptyCategories(), S_OK);
    EXPECT_EQ(Titles(CategoryMusicAlbum), Texts{"T"});
    // Covers the container's own row and the property rows beneath it.
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(qualified) + " or ParentId = " + Id(qualified)),
              0);
    // The text was held by the album's title and by the destroyed track's upnp:album, so it may go
    // only once both are gone.
    EXPECT_EQ(db->Integer("select count(*) from Value where Value = 'T(B)'"), 0);
    // The predefined container for music without an album has to survive the removal, although no
    // item here lacks an album.
    const std::int64_t noAlbum = store->GetPredefinedContainerId(PredefinedMusicNoAlbum);
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + Id(noAlbum)), 1);
}

}
