// The path index, the removal of file references under a path with its art
// invalidation, the existence tests and the blacklist, on trees built as rows.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/MediaStore.h"

#include "medialib/store/RowBuilderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace store_test;

namespace {

// The result expected when a text is added to the blacklist a second time.
constexpr HRESULT kConstraintFailure = MakeHResult(0x88890013);

// Gives each test a database of its own, reached three ways: through the store under test, through
// a row builder that sets up objects directly, and through separate connections that check the
// tables. Members are destroyed in reverse order, so the builder goes before the store it was
// given, and the store before the folder that holds its file.
class PathIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to open first, because the builder takes a reference to it. If opening
        // fails, the fatal assertion leaves SetUp and the test body does not run.
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        rows = std::make_unique<RowBuilder>(*store, folder.File("MediaLibrary.db"));
    }

    // Returns the id of a text value without putting the text into the path index, so that tests
    // decide themselves when IndexPath runs. The id stays -1 if the store does not set it.
    std::int64_t Value(std::wstring_view text, WellKnownName property = WellKnownName::Res)
    {
        std::int64_t id = -1;
        TransactionGuard guard(store.get());
        EXPECT_EQ(guard.Begin(), S_OK);
        EXPECT_TRUE(SUCCEEDED(store->GetOrCreateValue(true, store->GetWellKnownIds()[property], -1, text, &id)));
        // The commit makes the new row visible to the separate connections that Database() opens.
        EXPECT_EQ(guard.Commit(), S_OK);
        return id;
    }
    // Opens a new connection for each query, so it sees what the store has committed and not the
    // store's own unfinished work.
    std::int64_t Count(const std::string& sql) { return Database().Integer(sql); }
    // Sorts the ids, because the tests compare which values are found and not their order. The
    // default parent -1 is the ParentId of top-level components.
    std::vector<std::int64_t> Find(std::wstring_view path, std::int64_t parentId = -1)
    {
        std::vector<std::int64_t> values;
        EXPECT_EQ(store->FindSubPath(parentId, path, &values), S_OK);
        std::sort(values.begin(), values.end());
        return values;
    }
    // Unlike Find, which wants the exact path, this also collects the values of paths further
    // down.
    std::vector<std::int64_t> FindBelow(std::wstring_view path)
    {
        std::vector<std::int64_t> values;
        EXPECT_EQ(store->FindPathValuesAtOrBelow(path, &values), S_OK);
        std::sort(values.begin(), values.end());
        return values;
    }
    LibraryDatabase Database() { return LibraryDatabase(folder.File("MediaLibrary.db")); }

    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<RowBuilder> rows;
};

TEST_F(PathIndexTest, IndexesComponentsOnce)
{
    const std::int64_t a = Value(L"/m/a.mp3");
    const std::int64_t b = Value(L"/m/b.mp3");
    const std::int64_t upper = Value(L"/m/A.mp3");
    const std::int64_t url = Value(L"http://h/x.jpg");
    EXPECT_NE(a, upper);
    ASSERT_EQ(store->IndexPath(L"/m/a.mp3", a, true), S_OK);
    ASSERT_EQ(store->IndexPath(L"/m/b.mp3", b, true), S_OK);
    // The first path adds "/", "m" and "a.mp3"; the second shares the first two and adds just
    // "b.mp3", which makes four rows.
    EXPECT_EQ(Count("select count(*) from SubPath"), 4);
    EXPECT_EQ(Count("select count(*) from SubPath where ParentId = -1 and LongPath = '/' and ShortPath = '/'"), 1);
    EXPECT_EQ(Count("select count(*) from SubPath where LongPath = 'm'"), 1);
    EXPECT_EQ(Count("select count(*) from PathValue"), 2);
    // This stored number has to stay one above the highest SubPath id after rows have been added.
    EXPECT_EQ(store->GetFilePropInt64(7), Count("select max(Id) + 1 from SubPath"));

    ASSERT_EQ(store->IndexPath(L"/m/A.mp3", upper, false), S_OK);
    ASSERT_EQ(store->IndexPath(L"http://h/x.jpg", url, false), S_OK);
    // "A.mp3" adds one row beside "a.mp3", as case matters. The web address adds one more and is
    // kept whole at the top level instead of being split at its slashes, so four rows become six.
    EXPECT_EQ(Count("select count(*) from SubPath"), 6);
    EXPECT_EQ(Count("select count(*) from SubPath where ParentId = -1 and LongPath = 'http://h/x.jpg'"), 1);

    // Repeated slashes are skipped, as "//m///b.mp3" finds b. "/m" is a component without a value
    // of its own, so it gives nothing, as do a relative path and an empty one.
    const struct {
        const wchar_t* path;
        std::vector<std::int64_t> expected;
    } lookups[] = {
        {L"/m/a.mp3", {a}}, {L"/m/A.mp3", {upper}},     {L"//m///b.mp3", {b}}, {L"/m", {}},
        {L"/m/c.mp3", {}},  {L"http://h/x.jpg", {url}}, {L"m/a.mp3", {}},      {L"", {}},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(Find(lookup.path), lookup.expected) << lookup.path;
    EXPECT_EQ(FindBelow(L"/m"), (std::vector<std::int64_t>{a, b, upper}));
    // The web address is missing here because its row stands beside the "/" row, not below it.
    EXPECT_EQ(FindBelow(L"/"), (std::vector<std::int64_t>{a, b, upper}));
    EXPECT_EQ(FindBelow(L"/m/a.mp3"), (std::vector<std::int64_t>{a}));
    EXPECT_EQ(FindBelow(L"/n"), (std::vector<std::int64_t>{}));

    // Indexing a value again puts it where the new path says, and nowhere else.
    ASSERT_EQ(store->IndexPath(L"/n/a.mp3", a, false), S_OK);
    EXPECT_EQ(Find(L"/m/a.mp3"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(Find(L"/n/a.mp3"), (std::vector<std::int64_t>{a}));
    // Moving a value must replace its PathValue row. A second row would let the old path go on
    // finding it.
    EXPECT_EQ(Count("select count(*) from PathValue where ValueId = " + std::to_string(a)), 1);
    ASSERT_EQ(store->IndexPath(L"/n/a.mp3", a, false), S_OK);
    // The four values a, b, upper and url have one row each, and indexing the same value under the
    // same path again added none.
    EXPECT_EQ(Count("select count(*) from PathValue"), 4);
}

TEST_F(PathIndexTest, RenamesAndCollects)
{
    const std::int64_t folderId = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t item = rows->Object(folderId, L"object.item.audioItem");
    // The object refers to its path through this property, so the test can watch which value the
    // property points to before and after the rename.
    const std::int64_t res = rows->Property(item, L"res", L"/m/a.mp3");
    const std::int64_t oldValue = rows->TextValueOf(res);
    ASSERT_EQ(store->IndexPath(L"/m/a.mp3", oldValue, false), S_OK);

    std::int64_t newValue = -1;
    // A rename does not edit the old text in place: the new path gets a value with another id, and
    // the property is pointed to it.
    ASSERT_EQ(store->RenamePathValue(oldValue, L"/m/sub/b.mp3", &newValue), S_OK);
    EXPECT_NE(newValue, oldValue);
    EXPECT_EQ(rows->TextValueOf(res), newValue);
    EXPECT_EQ(Database().Text("select Value from Value where Id = " + std::to_string(newValue)), "/m/sub/b.mp3");
    EXPECT_EQ(Find(L"/m/sub/b.mp3"), (std::vector<std::int64_t>{newValue}));
    // The old value's index row waits for the collection.
    EXPECT_EQ(Find(L"/m/a.mp3"), (std::vector<std::int64_t>{oldValue}));

    ASSERT_EQ(store->CollectUnusedPathValues(), S_OK);
    EXPECT_EQ(Find(L"/m/a.mp3"), (std::vector<std::int64_t>{}));
    // The row for "a.mp3" is gone, while "/" and "m" stay because the new path uses them too. With
    // "sub" and "b.mp3" that makes four.
    EXPECT_EQ(Count("select count(*) from SubPath"), 4);

    // With every value gone, every component goes, leaf level by leaf level.
    ASSERT_EQ(Database().Exec("delete from Edge where Id = " + std::to_string(item)), SQLITE_OK);
    // Values are collected before the index here, so that the index collection finds the last
    // path's value already gone.
    ASSERT_EQ(store->CollectUnusedValues(), S_OK);
    ASSERT_EQ(store->CollectUnusedPathValues(), S_OK);
    EXPECT_EQ(Count("select count(*) from SubPath"), 0);
    EXPECT_EQ(Count("select count(*) from PathValue"), 0);
}

// Art references below the path go, while references to media files stay. Objects that lose art
// put their folder and their matching category containers on the ThumbDirty list.
TEST_F(PathIndexTest, RemovesFileReferencesAndMarksArt)
{
    const std::int64_t musicFolder = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t videoFolder = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t otherFolder = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t categories = rows->Object(0, L"object.container");
    // Builds a category container, which an item's property is matched to by class and title
    // together.
    const auto category = [&](std::wstring_view className, std::wstring_view title) {
        const std::int64_t id = rows->Object(categories, className);
        rows->Property(id, L"dc:title", title);
        return id;
    };
    const std::int64_t rock = category(L"object.container.genre.musicGenre", L"Rock");
    const std::int64_t jazz = category(L"object.container.genre.musicGenre", L"Jazz");
    const std::int64_t band = category(L"object.container.person.musicArtist", L"Band");
    const std::int64_t drama = category(L"object.container.genre.movieGenre", L"Drama");
    const std::int64_t star = category(L"object.container.person.movieActor", L"Star");
    // Has the same title as the music genre but another class. The song's genre "Rock" must
    // therefore not mark it.
    const std::int64_t rockFilm = category(L"object.container.genre.movieGenre", L"Rock");

    const std::int64_t song = rows->Object(musicFolder, L"object.item.audioItem.musicTrack");
    const std::int64_t songRes = rows->Property(song, L"res", L"/m/sub/song.mp3");
    const std::int64_t songArt = rows->Property(song, L"upnp:albumArtURI", L"/m/sub/cover.jpg");
    rows->Property(song, L"upnp:genre", L"Rock");
    rows->Property(song, L"upnp:artist", L"Band");
    const std::int64_t film = rows->Object(videoFolder, L"object.item.videoItem.movie");
    const std::int64_t filmRes = rows->Property(film, L"res", L"/v/film.avi");
    // The last argument sets the flag that makes this resource a picture reference, so it is
    // removed like album art although it is stored as "res".
    const std::int64_t poster = rows->Property(film, L"res", L"/m/sub/deeper/poster.jpg", 16);
    rows->Property(film, L"upnp:genre", L"Drama");
    rows->Property(film, L"upnp:actor", L"Star");
    const std::int64_t outside = rows->Object(otherFolder, L"object.item.audioItem");
    // "/mx" begins with the text "/m" but is a different folder, so this art has to survive the
    // removal and leave its folder and genre unmarked.
    const std::int64_t outsideArt = rows->Property(outside, L"upnp:albumArtURI", L"/mx/cover.jpg");
    rows->Property(outside, L"upnp:genre", L"Jazz");

    // Indexes the five paths by hand, so that the removal can find them by folder. Widening byte
    // by byte works because the paths are plain ASCII.
    for (const std::int64_t element : {songRes, songArt, filmRes, poster, outsideArt}) {
        const std::int64_t value = rows->TextValueOf(element);
        const std::string path = Database().Text("select Value from Value where Id = " + std::to_string(value));
        ASSERT_EQ(store->IndexPath(std::wstring(path.begin(), path.end()), value, false), S_OK);
    }

    // New containers wait for their art from the start; only the removal counts here.
    LibraryDatabase db = Database();
    ASSERT_EQ(db.Exec("delete from ThumbDirty"), SQLITE_OK);
    ASSERT_EQ(store->RemoveFileReferencesUnderPath(L"/m"), S_OK);
    const auto exists = [&](std::int64_t id) {
        return db.Integer("select count(*) from Edge where Id = " + std::to_string(id)) == 1;
    };
    EXPECT_FALSE(exists(songArt));
    EXPECT_FALSE(exists(poster));
    // The song's own file lies below "/m" too, yet its reference stays, because it is an unflagged
    // resource and not art.
    EXPECT_TRUE(exists(songRes));
    EXPECT_TRUE(exists(filmRes));
    EXPECT_TRUE(exists(outsideArt));
    std::vector<std::int64_t> dirty = db.Integers("select Id from ThumbDirty order by Id");
    // The song contributes musicFolder, rock and band; the film contributes videoFolder, drama and
    // star. The objects themselves are not listed.
    std::vector<std::int64_t> expected{musicFolder, videoFolder, rock, band, drama, star};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dirty, expected);
    // The equality above already excludes these two. The count names them so that a failure shows
    // which rule broke.
    EXPECT_EQ(std::count(dirty.begin(), dirty.end(), jazz) + std::count(dirty.begin(), dirty.end(), rockFilm), 0);

    // Marking twice keeps one row.
    ASSERT_EQ(store->MarkThumbDirty(rock), S_OK);
    EXPECT_EQ(db.Integer("select count(*) from ThumbDirty where Id = " + std::to_string(rock)), 1);
}

// In these calls S_FALSE means that something was found and S_OK that it was not, so a caller that
// tests for success alone learns nothing.
TEST_F(PathIndexTest, ExistenceTestsCompareExactly)
{
    const std::int64_t item = rows->Object(0, L"object.item.audioItem");
    rows->Property(item, L"res", L"/m/a.mp3");
    rows->Property(item, L"res", L"/m/cover.jpg", 16);
    const std::int64_t bare = rows->Object(0, L"object.item.imageItem", 1);
    const std::int64_t art = rows->Object(0, L"object.item.audioItem");
    // Album art is not a resource, so neither of the two value tests below may find this text.
    rows->Property(art, L"upnp:albumArtURI", L"/m/art.jpg");

    const struct {
        const wchar_t* text;
        bool unflagged;
        bool flagged;
    } values[] = {
        {L"/m/a.mp3", true, false},    {L"/m/A.mp3", false, false},    {L"/m/cover.jpg", false, true},
        {L"/m/art.jpg", false, false}, {L"/m/none.mp3", false, false},
    };
    for (const auto& test : values) {
        // Starts as TRUE, so that a miss must really write FALSE.
        BOOL found = TRUE;
        EXPECT_EQ(store->ValueExists(test.text, &found), test.unflagged ? S_FALSE : S_OK);
        EXPECT_EQ(found != 0, test.unflagged);
        EXPECT_EQ(store->FlaggedValueExists(test.text, &found), test.flagged ? S_FALSE : S_OK);
        EXPECT_EQ(found != 0, test.flagged);
    }

    BOOL found = FALSE;
    // The object that has just album art is answered with TRUE here, and the one with both kinds
    // of resource with FALSE. The flagged variant gives the opposite answers for the same two
    // objects.
    EXPECT_EQ(store->FindChildByName(art, &found), S_FALSE);
    EXPECT_TRUE(found);
    EXPECT_EQ(store->FindChildByName(item, &found), S_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(store->FindFlaggedChildByName(item, &found), S_FALSE);
    EXPECT_TRUE(found);
    EXPECT_EQ(store->FindFlaggedChildByName(art, &found), S_OK);
    EXPECT_FALSE(found);

    BOOL shared = TRUE;
    // The result code says whether the object exists, and the output says whether it is shared. An
    // unshared object therefore still gives S_FALSE, while an unknown id gives S_OK.
    EXPECT_EQ(store->IsObjectShared(item, &shared), S_FALSE);
    EXPECT_FALSE(shared);
    EXPECT_EQ(store->IsObjectShared(bare, &shared), S_FALSE);
    EXPECT_TRUE(shared);
    EXPECT_EQ(store->IsObjectShared(99999, &shared), S_OK);

    const WellKnownIds& known = store->GetWellKnownIds();
    int mode = -1;
    // Derived classes count: an image item is also an item, but not an audio item. The mode output
    // returns the 1 that the object was created with, and it may be null.
    EXPECT_EQ(store->IsObjectOfClass(bare, known[WellKnownClass::ImageItem], &mode), S_FALSE);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(store->IsObjectOfClass(bare, known[WellKnownClass::Item], nullptr), S_FALSE);
    EXPECT_EQ(store->IsObjectOfClass(bare, known[WellKnownClass::AudioItem], nullptr), S_OK);
    EXPECT_EQ(store->IsLibraryObject(bare, &mode), S_FALSE);
    // Id 0, the root, counts as a library object as well and has a mode of its own.
    EXPECT_EQ(store->IsLibraryObject(0, &mode), S_FALSE);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(store->IsLibraryObject(99999, &mode), S_OK);

    // Starts at 7, so the zero below has to come from the call.
    DWORD updateId = 7;
    EXPECT_EQ(store->GetUpdateId(item, &updateId), S_FALSE);
    EXPECT_EQ(updateId, 0u);
    EXPECT_EQ(store->GetUpdateId(99999, &updateId), S_OK);
}

TEST_F(PathIndexTest, BlacklistComparesExactly)
{
    EXPECT_EQ(store->AddToBlacklist(L"/m/a.mp3"), S_OK);
    EXPECT_EQ(store->AddToBlacklist(L"/m/A.mp3"), S_OK);
    // The same text is refused a second time, while the two spellings that differ in case are
    // separate entries.
    EXPECT_EQ(store->AddToBlacklist(L"/m/a.mp3"), kConstraintFailure);
    BOOL listed = FALSE;
    EXPECT_EQ(store->IsBlacklisted(L"/m/A.mp3", &listed), S_FALSE);
    EXPECT_TRUE(listed);
    EXPECT_EQ(store->IsBlacklisted(L"/m/b.mp3", &listed), S_OK);
    EXPECT_FALSE(listed);
    EXPECT_EQ(store->RemoveFromBlacklist(L"/m/a.mp3"), S_OK);
    EXPECT_EQ(store->IsBlacklisted(L"/m/a.mp3", &listed), S_OK);
    EXPECT_EQ(store->IsBlacklisted(L"/m/A.mp3", &listed), S_FALSE);
    // Removing one spelling must leave the other, so one of the two rows remains.
    EXPECT_EQ(Count("select count(*) from Blacklist"), 1);
}

}
