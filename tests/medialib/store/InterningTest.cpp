// Interning of names, namespaces, values and classes, and the predefined containers.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaClass.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

using namespace store_test;

namespace {

// Gives each test its own store in a temporary folder, with a transaction already open. Tests that
// check the tables through a second connection commit first, because SQLite shows uncommitted rows
// only to the connection that wrote them.
class InterningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        guard = std::make_unique<TransactionGuard>(store.get());
        ASSERT_EQ(guard->Begin(), S_OK);
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, so the guard can still be
        // null here. Several tests have committed by now, so a repeated Commit is expected to give
        // S_OK as well.
        if (guard) {
            EXPECT_EQ(guard->Commit(), S_OK);
        }
    }
    // Opens a connection for this one query, so rows still uncommitted in the guard's transaction
    // are not counted.
    std::int64_t Count(const std::string& sql) { return LibraryDatabase(folder.File("MediaLibrary.db")).Integer(sql); }
    std::int64_t Known(WellKnownName name) const { return store->GetWellKnownIds()[name]; }
    std::int64_t Known(WellKnownUri uri) const { return store->GetWellKnownIds()[uri]; }
    std::int64_t Known(WellKnownClass classId) const { return store->GetWellKnownIds()[classId]; }

    // The order of these members matters: they are destroyed from last to first, so the guard goes
    // before the store it points to, and the store before the folder that holds its files.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    // New rows take new ids, which only a transaction writes.
    std::unique_ptr<TransactionGuard> guard;
};

TEST_F(InterningTest, NamespacesKeepTheirIds)
{
    std::int64_t id = -1;
    // S_FALSE is the result for a row that was already there, not a failure; SUCCEEDED would
    // accept it too, so the tests compare the exact code.
    EXPECT_EQ(store->FindUriIdByPrefix(L"dc", &id), S_FALSE);
    EXPECT_EQ(id, Known(WellKnownUri::Dc));
    EXPECT_EQ(store->FindUriIdByPrefix(L"", &id), S_FALSE);
    EXPECT_EQ(id, Known(WellKnownUri::Default));
    EXPECT_EQ(store->FindRegisteredNamespace(L"upnp"), Known(WellKnownUri::Upnp));
    EXPECT_EQ(store->FindRegisteredNamespace(L"lmr"), -1);

    // Registering a known prefix with another URI rewrites the URI in the existing row and keeps
    // its id, so names that refer to the namespace by id stay attached to it.
    ASSERT_EQ(store->RegisterNamespace(L"dc", L"urn:example:other-dc"), S_OK);
    EXPECT_EQ(store->FindRegisteredNamespace(L"dc"), Known(WellKnownUri::Dc));
    ASSERT_EQ(store->RegisterNamespace(L"lmr", L"urn:example:lmr"), S_OK);
    const std::int64_t lmr = store->FindRegisteredNamespace(L"lmr");
    EXPECT_NE(lmr, -1);
    ASSERT_EQ(guard->Commit(), S_OK);
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    EXPECT_EQ(db.Text("select Uri from Uri where Id = " + std::to_string(Known(WellKnownUri::Dc))),
              "urn:example:other-dc");
    EXPECT_EQ(db.Integer("select Id from Uri where Prefix = 'lmr'"), lmr);

    // An empty URI stands for the default namespace.
    EXPECT_EQ(store->GetOrCreateUri(true, L"", L"ignored", &id), S_FALSE);
    EXPECT_EQ(id, Known(WellKnownUri::Default));
}

// Runs lookups and creations of names, values and classes through one table, then compares the ids
// they gave. The numbers used with ids below are positions in that table, so a case added in the
// middle shifts them.
TEST_F(InterningTest, NamesValuesAndClasses)
{
    const std::int64_t genre = Known(WellKnownName::Genre);
    const std::int64_t upnp = Known(WellKnownUri::Upnp);
    std::int64_t rock = -1;
    std::int64_t id = -1;

    // The expected code tells found from not found: S_FALSE means the row existed, S_OK that it
    // didn't. After S_OK the row has either been created or, when creation is off, the id is still
    // -1.
    struct Case {
        const char* what;
        HRESULT expected;
        std::function<HRESULT(std::int64_t*)> run;
    };
    // The cases share one store and build on each other: the lookup in any namespace needs the
    // name created just before it, and the second Rock gives S_FALSE only because the first one
    // made the row.
    const Case cases[] = {
        {"known name", S_FALSE,
         [&](std::int64_t* out) { return store->GetOrCreateName(false, L"upnp:genre", upnp, out); }},
        {"name in another namespace", S_OK,
         [&](std::int64_t* out) { return store->GetOrCreateName(false, L"upnp:genre", 12345, out); }},
        {"new name", S_OK,
         [&](std::int64_t* out) { return store->GetOrCreateName(true, L"upnp:lmrrating", upnp, out); }},
        {"name in any namespace", S_FALSE,
         [&](std::int64_t* out) { return store->FindNameId(L"upnp:lmrrating", out); }},
        {"Rock", S_OK, [&](std::int64_t* out) { return store->GetOrCreateValue(true, genre, -1, L"Rock", out); }},
        {"Rock again", S_FALSE,
         [&](std::int64_t* out) { return store->GetOrCreateValue(true, genre, -1, L"Rock", out); }},
        {"rock", S_OK, [&](std::int64_t* out) { return store->GetOrCreateValue(true, genre, -1, L"rock", out); }},
        {"007", S_OK, [&](std::int64_t* out) { return store->GetOrCreateValue(true, genre, -1, L"007", out); }},
        {"7", S_OK, [&](std::int64_t* out) { return store->GetOrCreateValue(true, genre, -1, L"7", out); }},
        {"ROCK not created", S_OK,
         [&](std::int64_t* out) { return store->GetOrCreateValue(false, genre, -1, L"ROCK", out); }},
        {"object", S_FALSE, [&](std::int64_t* out) { return store->FindClassByFullName(true, L"object", out); }},
        {"foo", E_INVALIDARG, [&](std::int64_t* out) { return store->FindClassByFullName(true, L"foo", out); }},
        {"missing without creation", S_OK,
         [&](std::int64_t* out) { return store->FindClassByFullName(false, L"object.nothing", out); }},
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) {
        // Reset for each case, so that an id left from the case before can't pass for a result of
        // this one.
        id = -1;
        EXPECT_EQ(c.run(&id), c.expected) << c.what;
        ids.push_back(id);
    }
    EXPECT_EQ(ids[0], genre);
    // A name is identified by its text together with its namespace: upnp:genre exists under upnp,
    // but not under namespace 12345.
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(ids[3], ids[2]);
    rock = ids[4];
    EXPECT_EQ(ids[5], rock);
    // Values differ by case, so Rock and rock are two rows.
    EXPECT_NE(ids[6], rock);
    // Values are compared as text. As numbers, 007 and 7 would be equal and share a row.
    EXPECT_NE(ids[7], ids[8]);
    // With creation off, neither Rock nor rock answers for ROCK, and the id stays at -1.
    EXPECT_EQ(ids[9], -1);
    EXPECT_EQ(ids[10], Known(WellKnownClass::Object));
    EXPECT_EQ(ids[12], -1);
}

// Asking for a class by its full name also creates the missing classes above it and records the
// whole chain in ClassAncestor.
TEST_F(InterningTest, ClassesGetTheirMissingAncestors)
{
    std::int64_t track = -1;
    ASSERT_EQ(store->FindClassByFullName(true, L"object.item.audioItem.musicTrack", &track), S_OK);
    std::int64_t deep = -1;
    ASSERT_EQ(store->FindClassByFullName(true, L"object.extra.deeper.deepest", &deep), S_OK);
    ASSERT_EQ(guard->Commit(), S_OK);

    LibraryDatabase db(folder.File("MediaLibrary.db"));
    const std::string trackId = std::to_string(track);
    EXPECT_EQ(db.Integer("select ParentId from Class where Id = " + trackId), Known(WellKnownClass::AudioItem));
    EXPECT_EQ(db.Text("select Name from Class where Id = " + trackId), "musicTrack");
    // Each ancestor's full name is the beginning of the next one, so sorting by length lists the
    // chain from the root down. The class itself is part of its own chain.
    EXPECT_EQ(db.Texts("select c.FullName from ClassAncestor as a, Class as c where a.Id = " + trackId
                       + " and c.Id = a.AncestorId order by length(c.FullName)"),
              (std::vector<std::string>{"object", "object.item", "object.item.audioItem",
                                        "object.item.audioItem.musicTrack"}));
    EXPECT_EQ(db.Integer("select count(*) from Class where FullName in ('object.extra', 'object.extra.deeper')"), 2);
    // Four rows: object, object.extra, object.extra.deeper and the class itself.
    EXPECT_EQ(db.Integer("select count(*) from ClassAncestor where Id = " + std::to_string(deep)), 4);
}

// Checks the limits on class names: too many segments or too long a name is refused as a whole,
// with no classes left behind from the part that would have fitted.
TEST_F(InterningTest, OversizedClassNamesCreateNothing)
{
    const std::int64_t classes = Count("select count(*) from Class");
    std::wstring segments = L"object";
    for (int i = 0; i < 10000; ++i)
        segments += L".x";
    // Only two segments but 1107 characters, so it is the length that gets this name refused.
    std::wstring longName = L"object." + std::wstring(1100, L'a');
    // The root and s1 to s31 make 32 segments, the largest number this test expects to be
    // accepted.
    std::wstring thirtyTwo = L"object";
    for (int i = 1; i < 32; ++i)
        thirtyTwo += L".s" + std::to_wstring(i);

    std::int64_t id = -1;
    EXPECT_EQ(store->FindClassByFullName(true, segments, &id), E_INVALIDARG);
    EXPECT_EQ(store->FindClassByFullName(true, longName, &id), E_INVALIDARG);
    // One segment too many, 33 in all. It is tried before the accepted name on purpose: had it
    // created its ancestors before failing, the next call would find its class and return S_FALSE
    // instead of S_OK.
    EXPECT_EQ(store->FindClassByFullName(true, thirtyTwo + L".s32", &id), E_INVALIDARG);
    EXPECT_EQ(store->FindClassByFullName(true, thirtyTwo, &id), S_OK);
    ASSERT_EQ(guard->Commit(), S_OK);
    // The accepted name adds s1 to s31 and object was there already, which makes 31. A higher
    // count would mean that a refused name had left rows.
    EXPECT_EQ(Count("select count(*) from Class"), classes + 31);
}

TEST_F(InterningTest, ObjectClassesAndUnusedValues)
{
    std::int64_t used = -1;
    std::int64_t unused = -1;
    ASSERT_EQ(store->GetOrCreateValue(true, Known(WellKnownName::Title), -1, L"Used", &used), S_OK);
    ASSERT_EQ(store->GetOrCreateValue(true, Known(WellKnownName::Title), -1, L"Unused", &unused), S_OK);
    // A class id of -1 asks for the default class, which the last argument picks: Item for false,
    // Container for true.
    ASSERT_EQ(store->SetEdgeClass(0, -1, false), S_OK);
    ASSERT_EQ(store->SetEdgeClass(50, -1, true), S_OK);
    // SQLite allows one writer at a time, so the store's transaction has to end before the second
    // connection can update Value.
    ASSERT_EQ(guard->Commit(), S_OK);
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    // No property refers to either value, so the reference count of one is raised by hand. The
    // collection must keep that one and delete the other.
    ASSERT_EQ(db.Exec("update Value set cRef = 1 where Id = " + std::to_string(used)), SQLITE_OK);

    ASSERT_EQ(store->CollectUnusedValues(), S_OK);
    EXPECT_EQ(db.Integer("select count(*) from Value where Id = " + std::to_string(used)), 1);
    EXPECT_EQ(db.Integer("select count(*) from Value where Id = " + std::to_string(unused)), 0);
    EXPECT_EQ(db.Integer("select ClassId from EdgeClass where Id = 0"), Known(WellKnownClass::Item));
    EXPECT_EQ(db.Integer("select ClassId from EdgeClass where Id = 50"), Known(WellKnownClass::Container));
    EXPECT_EQ(db.Integer("select count(*) from EdgeClass where Id = 0"), 1);
}

TEST_F(InterningTest, PredefinedContainerNumbersOutsideTheTableHaveNoId)
{
    // The two numbers next to the table's range: one below the first index, and the count, which
    // is one past the last.
    for (const int number : {-1, static_cast<int>(PredefinedContainerCount)})
        EXPECT_EQ(store->GetPredefinedContainerId(number), -1) << number;
    EXPECT_FALSE(store->IsPredefinedContainer(0));
    // A container without an id reports -1, so -1 must not pass for the id of a predefined
    // container.
    EXPECT_FALSE(store->IsPredefinedContainer(-1));
    EXPECT_EQ(GetPredefinedContainer(PredefinedMusicNoGenre).title, L"[No Genre]");
    EXPECT_EQ(GetPredefinedContainer(PredefinedMusicNoGenre).parent, PredefinedMusicGenre);
}

TEST_F(InterningTest, PredefinedContainersAreFoundByTitleUnderTheirParent)
{
    // Containers made by hand stand in for the ones the import will create.
    ASSERT_EQ(guard->Commit(), S_OK);
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    const std::string title = std::to_string(Known(WellKnownName::Title));
    // Leaves only the root's own edge, so the containers found below can only be the ones inserted
    // next.
    ASSERT_EQ(db.Exec("delete from Edge where not Id = 0"), SQLITE_OK);
    // Each container takes three edges: the container (9100), its title property under it (9101)
    // and the text under that (9102), whose ValueId 9000 leads to CD. The containers 9100 and 9110
    // sit directly under the root 0, while Album, 9120, has 9110 as its parent.
    ASSERT_EQ(db.Exec("insert into Value (Id, Value, PropId, AttribId, cRef) values "
                      "(9000, 'CD', "
                      + title + ", -1, 1), (9001, 'music', " + title
                      + ", -1, 1), "
                        "(9002, 'Album', "
                      + title
                      + ", -1, 1);"
                        "insert into Edge (Id, ParentId, NameId, ValueId, UpdateId, Flags, SharingMode) values "
                        "(9100, 0, 0, -1, 0, 0, 2), (9101, 9100, "
                      + title
                      + ", -1, 0, 0, 0), (9102, 9101, -1, 9000, 0, 0, 0),"
                        "(9110, 0, 0, -1, 0, 0, 2), (9111, 9110, "
                      + title
                      + ", -1, 0, 0, 0), (9112, 9111, -1, 9001, 0, 0, 0),"
                        "(9120, 9110, 0, -1, 0, 0, 2), (9121, 9120, "
                      + title
                      + ", -1, 0, 0, 0), (9122, 9121, -1, 9002, 0, 0, 0);"
                        "insert into EdgeClass (Id, ClassId) values (9100, 1), (9110, 1), (9120, 1);"),
              SQLITE_OK);
    // With false, containers are looked up but not created, so the picture album, which has no row
    // among the inserted ones, ends up with -1.
    ASSERT_EQ(store->CreatePredefinedContainers(false), S_OK);
    EXPECT_EQ(store->GetPredefinedContainerId(PredefinedCd), 9100);
    EXPECT_EQ(store->GetPredefinedContainerId(PredefinedMusic), 9110);
    EXPECT_EQ(store->GetPredefinedContainerId(PredefinedMusicAlbum), 9120);
    EXPECT_EQ(store->GetPredefinedContainerId(PredefinedPictureAlbum), -1);
    EXPECT_TRUE(store->IsPredefinedContainer(9120));
    EXPECT_FALSE(store->IsPredefinedContainer(0));
    // This is the edge of a title, not of a container, although it belongs to a predefined one.
    EXPECT_FALSE(store->IsPredefinedContainer(9101));
    // Restores the open transaction that SetUp left, for TearDown to commit.
    ASSERT_EQ(guard->Begin(), S_OK);
}

// A prefix matches only up to the end of a segment: object.item covers itself and
// object.item.videoItem, but not object.itemx, though the characters agree that far.
TEST(MediaClass, IsPrefixOfStopsAtSegments)
{
    const struct {
        const wchar_t* name;
        const wchar_t* prefix;
        bool expected;
    } cases[] = {
        {L"object.item.videoItem", L"object.item", true},
        {L"object.item", L"object.item", true},
        {L"object.itemx", L"object.item", false},
        {L"object", L"object.item", false},
        {L"object.item.audioItem", L"object.container", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaClass::IsPrefixOf(c.name, c.prefix), c.expected) << c.name;
}

TEST_F(InterningTest, DumpNamespacesWritesTheDeclarations)
{
    // The declarations go to stderr, so the capture has to start before the call. The comparison
    // is exact: the default namespace comes first, and each line starts with a tab.
    testing::internal::CaptureStderr();
    EXPECT_EQ(store->DumpNamespaces(), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\txmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"\n"
              "\txmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
              "\txmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"\n");
}

}
