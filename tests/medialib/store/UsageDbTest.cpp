// The usage database: schema, plays and top lists, and its counters shared across
// processes (children are forked and report through their exit codes).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/KernelObjects.h"
#include "medialib/store/StoreObjectNames.h"
#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/UsageDb.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/OpenDescriptors.h"

using store_test::LibraryDatabase;
using store_test::TemporaryFolder;

namespace {

// The fixture opens nothing by itself, because the tests differ in what the file holds before its
// first open: nothing, noise, a changed row or the remains of a killed process.
class UsageDbTest : public ::testing::Test {
protected:
    std::string Path() const { return folder_.File("Usage.db"); }
    std::unique_ptr<UsageDb> OpenUsage(DWORD mutexWait = SmallDatabase::kMutexWait)
    {
        auto usage = std::make_unique<UsageDb>();
        // The wait has to be set before Open, because Open takes the mutex too.
        usage->SetMutexWait(mutexWait);
        // An ASSERT can only be used in a function that returns void, so a failed open is recorded
        // here and the test goes on.
        EXPECT_EQ(usage->Open(Utf8ToWide(Path()), 10000), S_OK);
        return usage;
    }

    TemporaryFolder folder_;
};

TEST_F(UsageDbTest, MissingFileGetsTheSchemaAndCountersFromZero)
{
    auto usage = OpenUsage();
    LibraryDatabase file(Path());
    EXPECT_EQ(file.Integer("select Value from FileProp where Id = 0"), 1);
    EXPECT_EQ(file.Integer("pragma auto_vacuum"), 1);
    // Four name tables, four usage tables and FileProp make nine. Indexes that SQLite creates for
    // a primary key have no SQL text, so the index count leaves them out.
    EXPECT_EQ(file.Integer("select count(*) from sqlite_master where type = 'table'"), 9);
    EXPECT_EQ(file.Integer("select count(*) from sqlite_master where type = 'index' and sql is not null"), 8);
    // SQLite keeps the text of the definition, tabs included. A key declared "int" rather than
    // "integer" is not filled in by SQLite, so the ids have to come from the counter.
    EXPECT_EQ(file.Text("select sql from sqlite_master where name = 'MusicGenre'"),
              "CREATE TABLE MusicGenre\t\t(Id int NOT NULL PRIMARY KEY, Genre, BrowseNode)");
    ASSERT_EQ(usage->AddMusicArtistUsage(L"First", 10, 5), S_OK);
    // The first name takes id 0, and the counter then stores 1 as the next id.
    EXPECT_EQ(file.Integer("select Id from MusicArtist where Artist = 'First'"), 0);
    EXPECT_EQ(file.Integer("select Value from FileProp where Id = 1"), 1);
}

// Lets one test body run over all four categories. The name is also the table's name, and "Usage"
// in front of it gives the table of plays.
struct Category {
    const char* name;
    std::function<HRESULT(UsageDb&, const std::wstring&, std::int64_t, std::int64_t)> add;
    std::function<HRESULT(UsageDb&, int, std::int64_t, std::vector<UsageTopEntry>*)> top;
    // Whether plays carry a browse node. Without one, the top list must return an empty string for
    // it.
    bool browseNode;
};

using TopList = HRESULT (UsageDb::*)(int, std::int64_t, std::vector<UsageTopEntry>*);

std::vector<Category> Categories()
{
    const auto top = [](TopList list) {
        // The member pointer is captured by value, because the inner lambda outlives the call that
        // makes it.
        return [list](UsageDb& db, int maximum, std::int64_t since, std::vector<UsageTopEntry>* entries) {
            return (db.*list)(maximum, since, entries);
        };
    };
    return {
        {"MusicGenre",
         [](UsageDb& db, const std::wstring& name, std::int64_t time, std::int64_t duration) {
             return db.AddMusicGenreUsage(name, name + L"/node", time, duration);
         },
         top(&UsageDb::GetTopMusicGenres), true},
        {"MovieGenre",
         [](UsageDb& db, const std::wstring& name, std::int64_t time, std::int64_t duration) {
             return db.AddMovieGenreUsage(name, name + L"/node", time, duration);
         },
         top(&UsageDb::GetTopMovieGenres), true},
        {"MusicArtist",
         [](UsageDb& db, const std::wstring& name, std::int64_t time, std::int64_t duration) {
             return db.AddMusicArtistUsage(name, time, duration);
         },
         top(&UsageDb::GetTopMusicArtists), false},
        {"MusicAlbum",
         [](UsageDb& db, const std::wstring& name, std::int64_t time, std::int64_t duration) {
             return db.AddMusicAlbumUsage(name, time, duration);
         },
         top(&UsageDb::GetTopMusicAlbums), false},
    };
}

TEST_F(UsageDbTest, PlaysAndTopListsOfEveryCategory)
{
    auto usage = OpenUsage();
    LibraryDatabase file(Path());
    for (const Category& category : Categories()) {
        SCOPED_TRACE(category.name);
        // Rock twice (one name row), Jazz once, Pop only at the bound itself.
        ASSERT_EQ(category.add(*usage, L"Rock", 200, 30), S_OK);
        ASSERT_EQ(category.add(*usage, L"Rock", 300, 40), S_OK);
        ASSERT_EQ(category.add(*usage, L"Jazz", 250, 50), S_OK);
        ASSERT_EQ(category.add(*usage, L"Pop", 100, 500), S_OK);
        // A second play of Rock adds a play but no name: 3 names, 4 plays.
        EXPECT_EQ(file.Integer(std::string("select count(*) from ") + category.name), 3);
        EXPECT_EQ(file.Integer(std::string("select count(*) from Usage") + category.name), 4);

        std::vector<UsageTopEntry> entries;
        // The bound is exclusive, so Pop's play at exactly 100 does not count despite its 500.
        // Rock leads with 30 + 40 = 70 over Jazz with 50.
        ASSERT_EQ(category.top(*usage, 10, 100, &entries), S_OK);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, L"Rock");
        EXPECT_EQ(entries[0].totalDuration, 70);
        EXPECT_EQ(entries[0].count, 2);
        EXPECT_EQ(entries[0].browseNode, category.browseNode ? L"Rock/node" : L"");
        EXPECT_EQ(entries[1].name, L"Jazz");
        EXPECT_EQ(entries[1].count, 1);

        std::vector<UsageTopEntry> limited;
        // S_FALSE tells that more names exist than the maximum let through. From time 0 Pop counts
        // as well and comes first.
        EXPECT_EQ(category.top(*usage, 1, 0, &limited), S_FALSE);
        ASSERT_EQ(limited.size(), 1u);
        EXPECT_EQ(limited[0].name, L"Pop");
        std::vector<UsageTopEntry> exact;
        // Three names with a maximum of 3 is a complete list, so reaching the limit is not enough
        // for S_FALSE.
        EXPECT_EQ(category.top(*usage, 3, 0, &exact), S_OK);
        EXPECT_EQ(exact.size(), 3u);
    }
    // Each name table numbers from the one shared counter.
    EXPECT_EQ(file.Integer("select Value from FileProp where Id = 1"), 12);
}

TEST_F(UsageDbTest, FileOfRandomBytesFailsAndStaysUnchanged)
{
    // The bytes come from a fixed formula and are the same on every run. The first is 0, so the
    // file cannot begin with SQLite's header.
    std::vector<unsigned char> noise(8192);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    store_test::WriteBytes(Path(), noise);
    UsageDb usage;
    EXPECT_TRUE(FAILED(usage.Open(Utf8ToWide(Path()), 1000)));
    EXPECT_FALSE(usage.IsOpen());
    EXPECT_EQ(store_test::ReadBytes(Path()), noise);
    // The file is neither replaced nor renamed, and no journal or other file is left beside it.
    EXPECT_EQ(folder_.List(), std::vector<std::string>{"Usage.db"});
}

TEST_F(UsageDbTest, OtherStatesEndReadyAndOperationsNeedAnOpenDatabase)
{
    // Creates the file with its schema and closes it at once, so that the row can be changed with
    // no usage database open.
    OpenUsage().reset();
    {
        LibraryDatabase file(Path());
        ASSERT_EQ(file.Exec("update FileProp set Value = 7 where Id = 0"), SQLITE_OK);
    }
    auto usage = OpenUsage();
    // Opening accepts the unfamiliar value in row 0 and ends with 1 there, as for a new file.
    EXPECT_EQ(LibraryDatabase(Path()).Integer("select Value from FileProp where Id = 0"), 1);
    usage->Close();
    EXPECT_EQ(usage->AddMusicAlbumUsage(L"Closed", 1, 1), E_UNEXPECTED);
}

TEST_F(UsageDbTest, StoredCounterThatCannotGiveAnIdRefusesNewNamesAndWritesNothing)
{
    // The largest 64-bit number leaves no room for a next id, and a negative one is no valid id.
    // Both must be refused, not wrapped or reset.
    for (const char* counter : {"9223372036854775807", "-3"}) {
        SCOPED_TRACE(counter);
        OpenUsage().reset();
        LibraryDatabase file(Path());
        // Replaces the row or adds it, whichever is needed, before the usage database opens and
        // takes up the stored counter.
        ASSERT_EQ(file.Exec(std::string("insert or replace into FileProp (Id, Value) values (1, ") + counter + ")"),
                  SQLITE_OK);
        auto usage = OpenUsage();
        EXPECT_EQ(usage->AddMusicArtistUsage(L"New", 1, 1), E_UNEXPECTED);
        EXPECT_EQ(file.Integer("select count(*) from MusicArtist"), 0);
        EXPECT_EQ(file.Integer("select count(*) from UsageMusicArtist"), 0);
        // Read as text, so that the stored digits are compared exactly.
        EXPECT_EQ(file.Text("select Value from FileProp where Id = 1"), counter);
    }
}

TEST_F(UsageDbTest, ChildKilledDuringFirstOpenLeavesAFileTheNextOpenSetsUp)
{
    std::vector<std::string> paths;
    // The 21 delays, from 0 to 20 ms, let the kill land at different points of the first open.
    // Each has a file of its own, so no round builds on another.
    for (int delayMs = 0; delayMs <= 20; ++delayMs) {
        const std::string path = folder_.File("Killed" + std::to_string(delayMs) + ".db");
        paths.push_back(path);
        const pid_t child = StartChild([&] {
            UsageDb usage;
            return usage.Open(Utf8ToWide(path), 10000) == S_OK ? ChildOk : ChildFailed;
        });
        ::usleep(static_cast<useconds_t>(delayMs * 1000));
        ::kill(child, SIGKILL);
        // The child must be gone, and its file locks with it, before the file is opened again. Its
        // exit code is of no interest, since the kill may come before or after it finishes.
        WaitChild(child);
        UsageDb usage;
        ASSERT_EQ(usage.Open(Utf8ToWide(path), 10000), S_OK) << delayMs << " ms";
        LibraryDatabase file(path);
        EXPECT_EQ(file.Integer("select Value from FileProp where Id = 0"), 1) << delayMs << " ms";
        EXPECT_EQ(file.Integer("pragma auto_vacuum"), 1) << delayMs << " ms";
    }
    // By now every connection of the loop is closed, so the checker sees the files at rest.
    store_test::ExpectIntact(paths);
}

TEST_F(UsageDbTest, TwoProcessesAddingNewNamesGetDistinctIds)
{
    // Created before the children are started, so that both inherit it. Each opens the database
    // first and then waits, which makes their 200 additions overlap.
    SignalPipe go;
    std::vector<pid_t> children;
    for (const wchar_t* prefix : {L"A", L"B"}) {
        children.push_back(StartChild([&, prefix] {
            // The exit code names the step that failed: 2 for the open, 4 for the wait and 3 for
            // an addition.
            UsageDb usage;
            if (usage.Open(Utf8ToWide(Path()), 30000) != S_OK)
                return 2;
            if (!go.Await())
                return 4;
            for (int i = 0; i < 200; ++i) {
                // The prefix makes all 400 names different, so every addition needs a new id.
                if (usage.AddMusicArtistUsage(prefix + std::to_wstring(i), i + 1, 1) != S_OK)
                    return 3;
            }
            return 0;
        }));
    }
    go.Signal(2);
    for (pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);

    LibraryDatabase file(Path());
    const std::vector<std::int64_t> ids = file.Integers("select Id from MusicArtist");
    EXPECT_EQ(ids.size(), 400u);
    // A set drops duplicates, so 400 entries left means that no id was given out twice.
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 400u);
    EXPECT_EQ(file.Integer("select count(*) from UsageMusicArtist"), 400);
    EXPECT_GT(file.Integer("select Value from FileProp where Id = 1"), *std::max_element(ids.begin(), ids.end()));

    // With every process gone, a fresh one numbers on from the stored counter.
    const std::int64_t next = file.Integer("select Value from FileProp where Id = 1");
    EXPECT_EQ(RunChild([&] {
                  UsageDb usage;
                  return usage.Open(Utf8ToWide(Path()), 30000) == S_OK
                          && usage.AddMusicAlbumUsage(L"Fresh", 1, 1) == S_OK
                      ? ChildOk
                      : ChildFailed;
              }),
              ChildOk);
    // The album takes the number that followed the last artist, as the counter is shared by the
    // tables.
    EXPECT_EQ(file.Integer("select Id from MusicAlbum where Album = 'Fresh'"), next);
}

TEST_F(UsageDbTest, UsageMutexHeldElsewhereBlocksNewNamesAndOpensButNotKnownNames)
{
    auto usage = OpenUsage(100);
    // Added while the mutex is free: the name takes id 0 and the counter moves to 1.
    ASSERT_EQ(usage->AddMusicGenreUsage(L"Known", L"", 1, 1), S_OK);
    SignalPipe holding;
    SignalPipe finish;
    // The name must be built from the canonical path just as the database builds it, or the child
    // would hold an unrelated mutex.
    const std::wstring mutexName =
        MakeObjectNameFromPath(L"LumaroUsageMutex", CanonicalDatabasePath(Utf8ToWide(Path())));
    const pid_t holder = StartChild([&] {
        NamedMutex mutex(mutexName);
        if (mutex.Wait(5000) != S_OK)
            return ChildFailed;
        // Signals only once the mutex is held, so the checks in the parent cannot start too early.
        holding.Signal();
        const bool finished = finish.Await();
        mutex.Release();
        return finished ? ChildOk : ChildTimedOut;
    });
    ASSERT_TRUE(holding.Await());

    LibraryDatabase file(Path());
    const std::int64_t rowsBefore = file.Integer("select count(*) from UsageMusicGenre");
    // Gives up after 100 ms and writes nothing: no name, no play and no step of the counter.
    EXPECT_EQ(usage->AddMusicGenreUsage(L"New", L"", 2, 2), E_PENDING);
    EXPECT_EQ(file.Integer("select count(*) from MusicGenre where Genre = 'New'"), 0);
    EXPECT_EQ(file.Integer("select count(*) from UsageMusicGenre"), rowsBefore);
    EXPECT_EQ(file.Integer("select Value from FileProp where Id = 1"), 1);
    // A known name needs no new id and therefore no mutex, so its play is recorded even now.
    EXPECT_EQ(usage->AddMusicGenreUsage(L"Known", L"", 3, 3), S_OK);
    EXPECT_EQ(file.Integer("select count(*) from UsageMusicGenre"), rowsBefore + 1);
    UsageDb blocked;
    blocked.SetMutexWait(100);
    EXPECT_EQ(blocked.Open(Utf8ToWide(Path()), 1000), E_FAIL);
    EXPECT_FALSE(blocked.IsOpen());

    finish.Signal();
    // Waiting for the child's exit makes sure the mutex is released before the next addition.
    EXPECT_EQ(WaitChild(holder), ChildOk);
    EXPECT_EQ(usage->AddMusicGenreUsage(L"New", L"", 4, 4), S_OK);
    // The refused attempt used up no id, so the name gets 1, the one after Known.
    EXPECT_EQ(file.Integer("select Id from MusicGenre where Genre = 'New'"), 1);
}

TEST_F(UsageDbTest, EachThreadGetsItsOwnDatabaseClosedWhenTheThreadEnds)
{
    // Until a path is set there is no database to hand out.
    EXPECT_EQ(GetUsageDb(), nullptr);
    SetUsageDbPath(Utf8ToWide(Path()), 5000);
    UsageDb* mine = GetUsageDb();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetUsageDb(), mine);
    int openInThread = 0;
    // The result leaves the thread through the counter, which is read after the join. It stays 0
    // if the thread gets no database, gets this thread's one or cannot add a play.
    std::thread([&] {
        UsageDb* theirs = GetUsageDb();
        if (theirs && theirs != mine && theirs->AddMusicAlbumUsage(L"Threaded", 1, 1) == S_OK)
            openInThread = test_support::CountOpenDescriptors(Path());
    }).join();
    EXPECT_EQ(openInThread, 2);
    // SQLite keeps a closed connection's descriptor while another connection of the
    // process locks the file, and closes it with the last one: nothing stays open once
    // this thread's database closes, unless the other thread's stayed open.
    mine->Close();
    EXPECT_EQ(test_support::CountOpenDescriptors(Path()), 0);
}

} // namespace
