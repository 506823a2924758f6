/*
 * Records plays in a small SQLite file that has, for each kind of name, one table of names and one
 * of plays. Adding a play looks the name up, gives a new name an id, and inserts a play row, all
 * in one transaction. The top lists join the two tables and sum the durations after a given time.
 * The calls for each kind differ only in what they pass to AddUsage and ReadTopList. New ids come
 * from a counter in shared memory, which is written back to FileProp together with the name row,
 * so the next creator of the block can start from it.
 */
#include "medialib/store/UsageDb.h"

#include "common/sqlite/SqliteResult.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"

#include <limits>

namespace {

// The name indexes are not unique: AddUsage looks a name up before it inserts one, and the schema
// itself would accept a repeated name. The play indexes start with Time because the top lists
// select a range of it.
constexpr const char* kCreateStatements[] = {
    "create table FileProp\t\t\t(Id int NOT NULL PRIMARY KEY, Value)",
    "create table MusicGenre\t\t(Id int NOT NULL PRIMARY KEY, Genre, BrowseNode)",
    "create table MovieGenre\t\t(Id int NOT NULL PRIMARY KEY, Genre, BrowseNode)",
    "create table MusicArtist\t\t(Id int NOT NULL PRIMARY KEY, Artist)",
    "create table MusicAlbum\t\t(Id int NOT NULL PRIMARY KEY, Album)",
    "create table UsageMusicGenre\t(Id int NOT NULL, Time int NOT NULL, Duration int NOT NULL)",
    "create table UsageMovieGenre\t(Id int NOT NULL, Time int NOT NULL, Duration int NOT NULL)",
    "create table UsageMusicArtist\t(Id int NOT NULL, Time int NOT NULL, Duration int NOT NULL)",
    "create table UsageMusicAlbum\t(Id int NOT NULL, Time int NOT NULL, Duration int NOT NULL)",
    "create index MusicGenre_Genre_idx on MusicGenre (Genre)",
    "create index MovieGenre_Genre_idx on MovieGenre (Genre)",
    "create index MusicArtist_Artist_idx on MusicArtist (Artist)",
    "create index MusicAlbum_Album_idx on MusicAlbum (Album)",
    "create index UsageMusicGenre_Time_Id_idx on UsageMusicGenre (Time, Id)",
    "create index UsageMovieGenre_Time_Id_idx on UsageMovieGenre (Time, Id)",
    "create index UsageMusicArtist_Time_Id_idx on UsageMusicArtist (Time, Id)",
    "create index UsageMusicAlbum_Time_Id_idx on UsageMusicAlbum (Time, Id)",
};

// Numbering continues after the statements of the base class. Each enumerator must have the same
// place as its text in kStatements; the assertion below checks the number of texts, not their
// order.
enum Statement : int {
    SelectMusicGenre = SmallDatabase::SharedStatementCount,
    InsertMusicGenre,
    SelectMovieGenre,
    InsertMovieGenre,
    SelectMusicArtist,
    InsertMusicArtist,
    SelectMusicAlbum,
    InsertMusicAlbum,
    InsertUsageMusicGenre,
    InsertUsageMusicArtist,
    InsertUsageMusicAlbum,
    InsertUsageMovieGenre,
    TopMusicGenres,
    TopMusicArtists,
    TopMusicAlbums,
    TopMovieGenres,
};

// The order of the placeholders is the order of the binds in AddUsage, and the order of the
// selected columns is what ReadTopList reads by index, so a change here needs one there.
constexpr const char* kStatements[] = {
    "select Id from MusicGenre where Genre = ?",
    "insert into MusicGenre (Id, Genre, BrowseNode) values (?, ?, ?)",
    "select Id from MovieGenre where Genre = ?",
    "insert into MovieGenre (Id, Genre, BrowseNode) values (?, ?, ?)",
    "select Id from MusicArtist where Artist = ?",
    "insert into MusicArtist (Id, Artist) values (?, ?)",
    "select Id from MusicAlbum where Album = ?",
    "insert into MusicAlbum (Id, Album) values (?, ?)",
    "insert into UsageMusicGenre (Id, Time, Duration) values (?, ?, ?)",
    "insert into UsageMusicArtist (Id, Time, Duration) values (?, ?, ?)",
    "insert into UsageMusicAlbum (Id, Time, Duration) values (?, ?, ?)",
    "insert into UsageMovieGenre (Id, Time, Duration) values (?, ?, ?)",
    "select m.Genre, m.BrowseNode, sum(u.Duration), count(*) from UsageMusicGenre as u, MusicGenre as m "
    "where u.Id = m.Id and u.Time > ? group by m.Id order by sum(u.Duration) desc",
    "select m.Artist, sum(u.Duration), count(*) from UsageMusicArtist as u, MusicArtist as m "
    "where u.Id = m.Id and u.Time > ? group by m.Id order by sum(u.Duration) desc",
    "select m.Album, sum(u.Duration), count(*) from UsageMusicAlbum as u, MusicAlbum as m "
    "where u.Id = m.Id and u.Time > ? group by m.Id order by sum(u.Duration) desc",
    "select m.Genre, m.BrowseNode, sum(u.Duration), count(*) from UsageMovieGenre as u, MovieGenre as m "
    "where u.Id = m.Id and u.Time > ? group by m.Id order by sum(u.Duration) desc",
};
// This holds only while TopMovieGenres is the last enumerator: it is 15 past the first one, which
// makes 16 texts.
static_assert(std::size(kStatements) == static_cast<size_t>(TopMovieGenres) + 1 - SmallDatabase::SharedStatementCount);

constexpr SmallDatabaseSchema kSchema{L"LumaroUsageMutex", kCreateStatements, kStatements};

// FileProp keys of the three counters.
constexpr int kFirstCounterKey = 1;

// The local static is built on first use, and once only even when several threads arrive together.
PerThreadDatabase<UsageDb>& UsageDatabases()
{
    static PerThreadDatabase<UsageDb> databases;
    return databases;
}

} // namespace

// What differs between the kinds of name: the statements to run, and whether the name insert has a
// third placeholder for the browse node.
struct UsageDb::NameTable {
    int select;
    int insert;
    int insertUsage;
    bool withBrowseNode;
};

UsageDb::UsageDb() : SmallDatabase(kSchema)
{}

UsageDb::~UsageDb()
{
    // Runs while counters_ and mapping_ still exist; the base destructor could no longer reach
    // this override. The class name spells out that no further derived version is called.
    UsageDb::Close();
}

HRESULT UsageDb::Open(std::wstring_view path, DWORD busyTimeout)
{
    return OpenDatabase(path, busyTimeout);
}

HRESULT UsageDb::Close()
{
    // The result of closing the file is kept for the caller, but the view and the mapping are
    // released whatever it was. Setting counters_ to null keeps a second Close, such as the
    // destructor's after an explicit one, from unmapping again.
    const HRESULT result = SmallDatabase::Close();
    if (counters_)
        UnmapViewOfFile(counters_);
    counters_ = nullptr;
    mapping_.Reset();
    return result;
}

// Attaches the shared counter block, creating it when no process has it yet. Its name is derived
// from the canonical path, so objects that open the same file meet at the same block.
HRESULT UsageDb::OnOpened()
{
    SecurityAttributes security;
    UniqueHandle mapping(CreateGlobalFileMapping(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE, 0,
                                                 sizeof(UsageCounters),
                                                 MakeObjectNameFromPath(L"LumaroUsageSharedMemory", CanonicalPath())));
    if (!mapping)
        return E_OUTOFMEMORY;
    // Opening a mapping that exists also succeeds, and only the last error tells the two cases
    // apart. It has to be read before MapViewOfFile can change it.
    const bool isNew = GetLastError() != ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(UsageCounters));
    if (!view)
        return E_OUTOFMEMORY;
    // The members take ownership before the counters are read, so Close can release both when a
    // read fails.
    mapping_ = std::move(mapping);
    counters_ = static_cast<UsageCounters*>(view);
    // Only the creator loads FileProp 1 to 3. Anyone else finds counters that may already be ahead
    // of the file, and loading them again could hand out an id twice.
    if (isNew) {
        for (int index = 0; index < 3; ++index) {
            if (FAILED(ReadFileProp(kFirstCounterKey + index, &counters_->counter[index])))
                return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT UsageDb::AddMusicGenreUsage(std::wstring_view genre, std::wstring_view browseNode, std::int64_t time,
                                    std::int64_t duration)
{
    return AddUsage({SelectMusicGenre, InsertMusicGenre, InsertUsageMusicGenre, true}, genre, browseNode, time,
                    duration);
}

HRESULT UsageDb::AddMusicArtistUsage(std::wstring_view artist, std::int64_t time, std::int64_t duration)
{
    return AddUsage({SelectMusicArtist, InsertMusicArtist, InsertUsageMusicArtist, false}, artist, {}, time, duration);
}

HRESULT UsageDb::AddMusicAlbumUsage(std::wstring_view album, std::int64_t time, std::int64_t duration)
{
    return AddUsage({SelectMusicAlbum, InsertMusicAlbum, InsertUsageMusicAlbum, false}, album, {}, time, duration);
}

HRESULT UsageDb::AddMovieGenreUsage(std::wstring_view genre, std::wstring_view browseNode, std::int64_t time,
                                    std::int64_t duration)
{
    return AddUsage({SelectMovieGenre, InsertMovieGenre, InsertUsageMovieGenre, true}, genre, browseNode, time,
                    duration);
}

// Takes the next name id from the shared block and copies the whole block under the same hold of
// the mutex, so the caller can store the counters as they were right after its own step.
HRESULT UsageDb::TakeNameId(std::int64_t* id, UsageCounters* counters)
{
    if (HRESULT result = Mutex().Wait(MutexWait()); FAILED(result))
        return result;
    MutexGuard guard(&Mutex());
    // The counter comes from the file: one that is negative or cannot grow is refused.
    const std::int64_t next = counters_->counter[0];
    if (next < 0 || next == std::numeric_limits<std::int64_t>::max())
        return E_UNEXPECTED;
    *id = next;
    // With the counter at 7 the caller gets id 7, and both the block and the copy hold 8, the
    // value the file must keep. If the caller's transaction fails later, the block is not set
    // back: id 7 is skipped, not reused.
    counters_->counter[0] = next + 1;
    *counters = *counters_;
    return S_OK;
}

HRESULT UsageDb::AddUsage(const NameTable& table, std::wstring_view name, std::wstring_view browseNode,
                          std::int64_t time, std::int64_t duration)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    // The name row, the stored counters and the play belong together, so they share one
    // transaction that is committed only at the very end.
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;

    // Negative means not found. This cannot clash with a new id, since TakeNameId refuses a
    // negative counter.
    std::int64_t id = -1;
    {
        SqliteStatement& select = Statement(table.select);
        StatementScope scope(select);
        int result = select.BindText(1, name);
        if (result == SQLITE_OK)
            result = select.Step();
        // A row means the name is known. SQLITE_DONE means it is new and leaves id at -1; anything
        // else, a failed bind included, ends the call.
        if (result == SQLITE_ROW)
            id = select.ColumnInt64(0);
        else if (result != SQLITE_DONE)
            return SqliteResultToHResult(result);
    }

    if (id < 0) {
        UsageCounters counters{};
        if (HRESULT result = TakeNameId(&id, &counters); FAILED(result))
            return result;
        SqliteStatement& insert = Statement(table.insert);
        StatementScope scope(insert);
        int result = insert.BindInt64(1, id);
        if (result == SQLITE_OK)
            result = insert.BindText(2, name);
        // The artist and album inserts have two placeholders only, so binding a third there would
        // fail.
        if (result == SQLITE_OK && table.withBrowseNode)
            result = insert.BindText(3, browseNode);
        if (result == SQLITE_OK)
            result = insert.Step();
        if (result != SQLITE_DONE)
            return SqliteResultToHResult(result);
        // Writes counter 0 to key 1, up to counter 2 to key 3. The values come from the copy
        // because the mutex is no longer held and another process may have moved the block on.
        for (int index = 0; index < 3; ++index) {
            if (HRESULT written = WriteFileProp(kFirstCounterKey + index, counters.counter[index]); FAILED(written))
                return written;
        }
    }

    {
        // Reached for known and new names alike. Each play is a row of its own rather than an
        // addition to a total, which is what lets the top lists start at any time.
        SqliteStatement& insert = Statement(table.insertUsage);
        StatementScope scope(insert);
        int result = insert.BindInt64(1, id);
        if (result == SQLITE_OK)
            result = insert.BindInt64(2, time);
        if (result == SQLITE_OK)
            result = insert.BindInt64(3, duration);
        if (result == SQLITE_OK)
            result = insert.Step();
        if (result != SQLITE_DONE)
            return SqliteResultToHResult(result);
    }
    return transaction.Commit();
}

HRESULT UsageDb::GetTopMusicGenres(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries)
{
    return ReadTopList(TopMusicGenres, true, maximumCount, since, entries);
}

HRESULT UsageDb::GetTopMovieGenres(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries)
{
    return ReadTopList(TopMovieGenres, true, maximumCount, since, entries);
}

HRESULT UsageDb::GetTopMusicArtists(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries)
{
    return ReadTopList(TopMusicArtists, false, maximumCount, since, entries);
}

HRESULT UsageDb::GetTopMusicAlbums(int maximumCount, std::int64_t since, std::vector<UsageTopEntry>* entries)
{
    return ReadTopList(TopMusicAlbums, false, maximumCount, since, entries);
}

// Appends to entries without clearing it, so rows read before a failure stay in the list.
HRESULT UsageDb::ReadTopList(int statement, bool withBrowseNode, int maximumCount, std::int64_t since,
                             std::vector<UsageTopEntry>* entries)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    SqliteStatement& select = Statement(statement);
    StatementScope scope(select);
    if (const int bound = select.BindInt64(1, since); bound != SQLITE_OK)
        return SqliteResultToHResult(bound);
    // Genre rows are name, browse node, sum, count, with the sum at 2 and the count at 3. Artist
    // and album rows lack the node, so these are at 1 and 2.
    const int sum = withBrowseNode ? 2 : 1;
    // The step comes before the check against the maximum, which is how a full list is told from a
    // cut one. With a maximum of 2 and three rows, the third step finds a row while taken is 2 and
    // gives S_FALSE; with two rows it finds the end and gives the converted SQLITE_DONE. A maximum
    // of 0 appends nothing but still tells whether there are rows.
    for (int taken = 0;; ++taken) {
        const int stepped = select.Step();
        if (stepped != SQLITE_ROW)
            return SqliteResultToHResult(stepped);
        // A row beyond the maximum is left unread: more remain.
        if (taken >= maximumCount)
            return S_FALSE;
        try {
            UsageTopEntry entry;
            entry.name = select.ColumnText(0);
            if (withBrowseNode)
                entry.browseNode = select.ColumnText(1);
            entry.totalDuration = select.ColumnInt64(sum);
            entry.count = select.ColumnInt(sum + 1);
            entries->push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
}

void SetUsageDbPath(std::wstring_view path, DWORD busyTimeout)
{
    UsageDatabases().SetPath(path, busyTimeout);
}

UsageDb* GetUsageDb()
{
    return UsageDatabases().ForCurrentThread();
}
