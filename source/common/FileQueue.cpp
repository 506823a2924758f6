/*
 * Keeps a queue of file entries in an SQLite database beside a block of shared memory, so that
 * several processes can work on it. OpenFileQueue resolves the paths, opens the block and then the
 * database, and hands out the queue only when both succeeded. The operations run inside Locked,
 * which holds the block's mutex over database and block alike. Modes, file names, flags and the
 * session live in the block; entries live in the database. Calls that take a session compare it
 * with the block's before they touch an entry.
 */
#include "common/FileQueue.h"

#include "common/sqlite/FileProp.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "common/sqlite/StringCmpCollation.h"
#include "common/sqlite/TransactionGuard.h"
#include "common/sqlite/TransactionState.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

// PrepareStatements pairs these texts by position with the st constants that index statements, so
// both must change together. GetFirst and ListImportRequests read columns by number and depend on
// the column order of their selects. Type 0 is an import request, Type 1 a monitor change.
constexpr std::string_view StatementTexts[] = {
    kBeginTransactionSql,
    kCommitTransactionSql,
    kRollbackTransactionSql,
    kSelectFilePropSql,
    kUpdateFilePropSql,
    kInsertFilePropSql,
    "delete from Queue where Type = 1",
    "select count(*) from Queue",
    "select count(*) from Queue where Type = 1",
    "select Id, Filename from Queue where Type = 0 order by Id",
    "delete from Queue where Id = ?",
    "select Id, Filename, FilenameNew, FilenameCurrent, FileChangeType, Type, Count from Queue order by Id",
    "update Queue set FilenameCurrent = ?, Count = ? where Id = ?",
    "select Id from Queue where Id = ?",
    "insert into Queue (Id, Filename, FilenameNew, FilenameCurrent, FileChangeType, Count, Type) "
    "values (?, ?, ?, ?, ?, ?, ?) ",
    "delete from Queue",
};

// Id is declared "int" and not "integer", so SQLite does not assign it and Add must supply the
// number. The stringcmp collation has to be registered on each connection that uses this table,
// which OpenConnection does.
constexpr const char* SchemaTexts[] = {
    "create table FileProp\t\t\t(Id int NOT NULL PRIMARY KEY, Value)",
    "create table Queue\t\t\t(Id int NOT NULL PRIMARY KEY, Filename not NULL collate stringcmp, "
    "FilenameNew not NULL, FilenameCurrent not NULL, FileChangeType int not NULL, Count int not NULL, "
    "Type int not NULL)",
    "create index Queue_Type_idx on Queue (Type)",
};

// FileProp keys: the schema state (1 once created) and the persisted next entry number.
constexpr LONGLONG PropertySchemaState = 0;
constexpr LONGLONG PropertyNextId = 1;
constexpr LONGLONG SchemaCreated = 1;

constexpr LONGLONG MonitorChangeLimit = 0x100000;

// The block and database paths for a base path, made absolute and canonical so that
// every process forms the same object names whatever path it was given.
HRESULT ResolveQueuePaths(std::wstring_view base, std::wstring* blockPath, std::string* databasePath)
{
    const std::string base8 = WideToUtf8(base);
    const std::size_t slash = base8.rfind('/');
    // "music" gives folder "." and name "music"; "/music" gives "/" and "music"; "/data/music"
    // gives "/data" and "music".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base8.substr(0, slash);
    const std::string name = slash == std::string::npos ? base8 : base8.substr(slash + 1);

    // Only the folder is resolved, so it must exist while the queue's files need not. realpath
    // allocates the result with malloc, hence the release through free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
    if (!real)
        return E_FAIL;
    std::string prefix = real.get();
    // Only the root folder already ends in a slash; adding another would give "//music" and with
    // it a different name.
    if (prefix.back() != '/')
        prefix += '/';
    prefix += name;

    *blockPath = Utf8ToWide(prefix + ".dat");
    *databasePath = prefix + ".db";
    return S_OK;
}

}

// Runs the operation while holding the queue's mutex. A queue that is not open gives E_UNEXPECTED,
// and a failed wait returns its own error, in both cases without running the operation. The
// operation's result is passed on unchanged.
template <typename Operation>
HRESULT FileQueue::Locked(Operation operation)
{
    if (!shared.IsOpen())
        return E_UNEXPECTED;
    const HRESULT waited = shared.Mutex()->Wait(timeouts.lockWait);
    if (FAILED(waited))
        return waited;
    MutexGuard guard(shared.Mutex());
    return operation();
}

// Empties *queue first, so it stays empty on every failure. A half-opened queue is then dropped
// with the local pointer, whose destructor closes whatever was opened.
HRESULT OpenFileQueue(std::wstring_view base, FileQueuePtr* queue, const FileQueueTimeouts& timeouts)
{
    queue->reset();
    FileQueuePtr created;
    try {
        created = std::make_unique<FileQueue>(FileQueue::OpenKey{}, timeouts);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    std::wstring blockPath;
    std::string databasePath;
    HRESULT hr = ResolveQueuePaths(base, &blockPath, &databasePath);
    // The block comes first because OpenDatabase runs under the mutex that belongs to it.
    if (SUCCEEDED(hr))
        hr = created->shared.Open(blockPath, timeouts.lockWait);
    if (SUCCEEDED(hr))
        hr = created->OpenDatabase(databasePath);
    if (FAILED(hr))
        return hr;
    *queue = std::move(created);
    return S_OK;
}

FileQueue::FileQueue(OpenKey, const FileQueueTimeouts& timeouts) : timeouts(timeouts)
{}

FileQueue::~FileQueue()
{
    Close();
}

// The mutex is held throughout, so two processes opening the same base cannot both find a new file
// and create the tables. State 1 goes straight to preparing the statements; state 0 creates the
// tables, reconnects, prepares and then records 1.
HRESULT FileQueue::OpenDatabase(const std::string& path)
{
    return Locked([&]() -> HRESULT {
        databasePath = path;
        HRESULT hr = OpenConnection();
        if (FAILED(hr))
            return hr;

        LONGLONG state = 0;
        hr = ReadSchemaState(&state);
        if (FAILED(hr)) {
            shared.Close();
            return hr;
        }
        if (state == 0)
            CreateSchema();
        // A state other than 0 or 1 also comes through here: it gets a fresh connection, but no
        // tables are created.
        if (state != SchemaCreated) {
            hr = OpenConnection();
            if (FAILED(hr))
                return hr;
        }

        // This is also the test of the schema: if a table is missing, preparing fails and the
        // state is not set to 1, so the next open of a new file tries the creation again.
        hr = PrepareStatements();
        if (FAILED(hr)) {
            shared.Close();
            return hr;
        }
        // SetProperty uses the prepared statements, so it cannot run any earlier.
        if (state != SchemaCreated)
            SetProperty(PropertySchemaState, SchemaCreated);

        // The shared counter restarts from the database at every open.
        shared.Block().nextId = GetProperty(PropertyNextId);
        return S_OK;
    });
}

// Drops the old connection before opening the next, so no statement may still be prepared on it.
HRESULT FileQueue::OpenConnection()
{
    connection.reset();
    const int result = OpenSqliteConnection(databasePath, &connection);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    // The busy timeout and the collation belong to a connection and not to the file, so they are
    // set again after each open.
    sqlite3_busy_timeout(connection.get(), timeouts.busyTimeout);
    return SqliteResultToHResult(RegisterStringCmpCollation(connection.get()));
}

// A file without the property table is a new file.
HRESULT FileQueue::ReadSchemaState(LONGLONG* state)
{
    std::int64_t value = 0;
    const HRESULT hr = ReadFilePropUnprepared(connection.get(), PropertySchemaState, &value);
    *state = value;
    return FAILED(hr) ? E_UNEXPECTED : S_OK;
}

void FileQueue::CreateSchema()
{
    // Each statement runs even when an earlier one failed.
    EnableAutoVacuum(connection.get());
    for (const char* text : SchemaTexts)
        sqlite3_exec(connection.get(), text, nullptr, nullptr, nullptr);
}

// Stops at the first text that cannot be prepared; the statements before it stay prepared until
// Close finalizes them.
HRESULT FileQueue::PrepareStatements()
{
    for (int i = 0; i < StatementCount; ++i) {
        if (statements[i].Prepare(connection.get(), StatementTexts[i]) != SQLITE_OK)
            return E_FAIL;
    }
    return S_OK;
}

void FileQueue::Destroy()
{
    Close();
}

// Statements are finalized before the connection goes, since SQLite does not fully close a
// connection that still has some. The shared block goes last. Both Destroy and the destructor come
// here, so a second run must do no harm.
void FileQueue::Close()
{
    for (SqliteStatement& statement : statements)
        statement.Finalize();
    connection.reset();
    transaction.Reset();
    shared.Close();
}

// FALSE also while a transaction is open, which is the case when Add calls SetProperty.
BOOL FileQueue::CanBeginTransaction() const
{
    return connection && !transaction.IsOpen() ? TRUE : FALSE;
}

HRESULT FileQueue::BeginTransaction()
{
    return transaction.Begin(statements[stBeginTransaction]);
}

HRESULT FileQueue::CommitTransaction()
{
    return transaction.Commit(statements[stCommitTransaction]);
}

HRESULT FileQueue::RollbackTransaction()
{
    return transaction.Rollback(statements[stRollbackTransaction]);
}

// Gives 0 when the read stores nothing; the read's own result is not passed on, so 0 can also mean
// a failure.
LONGLONG FileQueue::GetProperty(LONGLONG id)
{
    std::int64_t value = 0;
    ReadFileProp(statements[stSelectProperty], id, &value);
    return value;
}

// Takes no lock: its callers OpenDatabase and Add already hold it. It needs the prepared
// statements as well as the connection.
HRESULT FileQueue::SetProperty(LONGLONG id, LONGLONG value)
{
    if (!connection)
        return E_UNEXPECTED;
    // The local guard hides the member of the same name, here and in Add. Under Add a transaction
    // is already open, and this write belongs to it.
    TransactionGuard transaction(this);
    HRESULT hr = transaction.Begin();
    if (SUCCEEDED(hr))
        hr = WriteFileProp({statements[stSelectProperty], statements[stUpdateProperty], statements[stInsertProperty]},
                           id, value);
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    return hr;
}

// Reads the block without locking, so it is meant to be called inside Locked, as the methods below
// do.
bool FileQueue::IsCurrentSession(REFGUID session) const
{
    return shared.Session() == session;
}

// The mode goes into the shared block, where the other processes see it. Switching to mmNone also
// deletes the waiting monitor changes but leaves the import requests.
HRESULT FileQueue::SetMonitorMode(MonitorMode mode)
{
    return Locked([&]() -> HRESULT {
        shared.Block().monitorMode = mode;
        if (mode == mmNone) {
            SqliteStatement& statement = statements[stDeleteMonitorChanges];
            StatementScope scope(statement);
            statement.Step();
        }
        return S_OK;
    });
}

HRESULT FileQueue::GetMonitorMode(MonitorMode* mode)
{
    return Locked([&]() -> HRESULT {
        *mode = static_cast<MonitorMode>(shared.Block().monitorMode);
        return S_OK;
    });
}

// The pause is a flag in the shared block and is not written to the database.
HRESULT FileQueue::SetImportPaused(BOOL paused)
{
    return Locked([&]() -> HRESULT {
        shared.Block().paused = paused;
        return S_OK;
    });
}

HRESULT FileQueue::IsImportPaused(BOOL* paused)
{
    return Locked([&]() -> HRESULT {
        *paused = shared.Block().paused;
        return S_OK;
    });
}

// Deletes entries of both types. The next number is left alone, so later entries do not reuse the
// numbers of cleared ones.
HRESULT FileQueue::Clear()
{
    return Locked([&]() -> HRESULT {
        SqliteStatement& statement = statements[stClear];
        StatementScope scope(statement);
        return SqliteResultToHResult(statement.Step());
    });
}

HRESULT FileQueue::SetImportingFilename(std::wstring_view filename)
{
    return Locked([&]() -> HRESULT {
        SharedMemoryQueue::StoreName(shared.Block().importingFilename, filename);
        return S_OK;
    });
}

HRESULT FileQueue::GetImportingFilename(std::wstring* filename)
{
    return Locked([&]() -> HRESULT {
        *filename = SharedMemoryQueue::LoadName(shared.Block().importingFilename);
        return S_OK;
    });
}

HRESULT FileQueue::SetImportedFilename(std::wstring_view filename)
{
    return Locked([&]() -> HRESULT {
        SharedMemoryQueue::StoreName(shared.Block().importedFilename, filename);
        return S_OK;
    });
}

HRESULT FileQueue::GetImportedFilename(std::wstring* filename)
{
    return Locked([&]() -> HRESULT {
        *filename = SharedMemoryQueue::LoadName(shared.Block().importedFilename);
        return S_OK;
    });
}

// Test and set happen under one lock, so of two callers asking for the same clear bit only the
// first gets TRUE. All the bits are set even when some already were: flags 1 with bits 3 gives
// FALSE and leaves 3.
HRESULT FileQueue::TestAndSetFlags(DWORD bits, BOOL* allClear)
{
    return Locked([&]() -> HRESULT {
        DWORD& flags = shared.Block().flags;
        *allClear = (flags & bits) == 0;
        flags |= bits;
        return S_OK;
    });
}

// Appends an entry with an empty FilenameCurrent and Count 0, which UpdateEntry can change later.
// With nextId at 7, the entry gets Id 7 and 8 is persisted.
HRESULT FileQueue::Add(std::wstring_view filename, std::wstring_view filenameNew, FileChangeType fileChangeType,
                       LONG type)
{
    return Locked([&]() -> HRESULT {
        TransactionGuard transaction(this);
        HRESULT hr = transaction.Begin();
        if (FAILED(hr))
            return hr;

        // The number is used up even when the insert fails.
        const LONGLONG id = shared.Block().nextId++;
        {
            // The block ends the insert's scope before SetProperty and Commit run.
            SqliteStatement& statement = statements[stAdd];
            StatementScope scope(statement);
            const std::int64_t noCount = 0;
            hr = BindAndStep(statement, id, filename, filenameNew, std::wstring_view(),
                             static_cast<std::int64_t>(fileChangeType), noCount, static_cast<std::int64_t>(type));
        }

        // The persisted number moves with the entry, in the same transaction, so that a
        // reopen never hands out a number that an entry already has.
        if (SUCCEEDED(hr))
            hr = SetProperty(PropertyNextId, shared.Block().nextId);
        if (SUCCEEDED(hr))
            hr = transaction.Commit();
        return hr;
    });
}

HRESULT FileQueue::SetSession(REFGUID session)
{
    return Locked([&]() -> HRESULT {
        shared.SetSession(session);
        return S_OK;
    });
}

HRESULT FileQueue::GetSession(GUID* session)
{
    return Locked([&]() -> HRESULT {
        *session = shared.Session();
        return S_OK;
    });
}

// Compare and swap under one lock: when two callers expect the same session and bring new ones,
// the first succeeds and the second gets E_INVALIDARG.
HRESULT FileQueue::ReplaceSession(REFGUID expected, REFGUID replacement)
{
    return Locked([&]() -> HRESULT {
        if (!IsCurrentSession(expected))
            return E_INVALIDARG;
        shared.SetSession(replacement);
        return S_OK;
    });
}

// Counts entries of both types. Another session gets S_OK with 0, unlike the calls below, which
// answer E_INVALIDARG.
HRESULT FileQueue::GetCount(REFGUID session, LONG* count)
{
    return Locked([&]() -> HRESULT {
        *count = 0;
        if (!IsCurrentSession(session))
            return S_OK;
        SqliteStatement& statement = statements[stCount];
        StatementScope scope(statement);
        if (statement.Step() == SQLITE_ROW)
            *count = statement.ColumnInt(0);
        return S_OK;
    });
}

// Appends in Id order without clearing the list, so after a failure it may hold part of the
// requests. The session is not checked.
HRESULT FileQueue::ListImportRequests(std::vector<ImportRequest>* list)
{
    return Locked([&]() -> HRESULT {
        SqliteStatement& statement = statements[stListImportRequests];
        StatementScope scope(statement);
        int result;
        while ((result = statement.Step()) == SQLITE_ROW) {
            try {
                list->push_back(ImportRequest{statement.ColumnInt64(0), statement.ColumnText(1)});
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        return SqliteResultToHResult(result);
    });
}

// SQLite finishes the same way whether or not a row had this Id, so removing an absent entry looks
// like removing a present one.
HRESULT FileQueue::Remove(LONGLONG id)
{
    return Locked([&]() -> HRESULT {
        SqliteStatement& statement = statements[stRemove];
        StatementScope scope(statement);
        int result = statement.BindInt64(1, id);
        if (result == SQLITE_OK)
            result = statement.Step();
        return SqliteResultToHResult(result);
    });
}

// Reads the entry with the lowest Id and leaves it in the queue; the caller removes it separately.
// An empty queue gives S_FALSE with *entry untouched, while E_OUTOFMEMORY may leave it partly
// filled.
HRESULT FileQueue::GetFirst(REFGUID session, FileQueueEntry* entry)
{
    return Locked([&]() -> HRESULT {
        if (!IsCurrentSession(session))
            return E_INVALIDARG;
        SqliteStatement& statement = statements[stGetFirst];
        StatementScope scope(statement);
        const int result = statement.Step();
        if (result != SQLITE_ROW)
            return result == SQLITE_DONE ? S_FALSE : SqliteResultToHResult(result);
        try {
            entry->id = statement.ColumnInt64(0);
            entry->filename = statement.ColumnText(1);
            entry->filenameNew = statement.ColumnText(2);
            entry->filenameCurrent = statement.ColumnText(3);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The numbers follow the select list, where Type (5) comes before Count (6).
        entry->fileChangeType = static_cast<FileChangeType>(statement.ColumnInt(4));
        entry->type = statement.ColumnInt(5);
        entry->count = statement.ColumnInt(6);
        return S_OK;
    });
}

// Replaces the entry's current name and count. The bind positions follow the order of the
// placeholders in the text: name, count, then Id.
HRESULT FileQueue::UpdateEntry(REFGUID session, LONGLONG id, std::wstring_view filenameCurrent, LONG count)
{
    return Locked([&]() -> HRESULT {
        if (!IsCurrentSession(session))
            return E_INVALIDARG;
        SqliteStatement& statement = statements[stUpdateEntry];
        StatementScope scope(statement);
        int result = statement.BindText(1, filenameCurrent);
        if (result == SQLITE_OK)
            result = statement.BindInt(2, count);
        if (result == SQLITE_OK)
            result = statement.BindInt64(3, id);
        if (result == SQLITE_OK)
            result = statement.Step();
        return SqliteResultToHResult(result);
    });
}

// *exists is cleared before the session check, so it is also FALSE when the call fails there.
HRESULT FileQueue::Exists(REFGUID session, LONGLONG id, BOOL* exists)
{
    return Locked([&]() -> HRESULT {
        *exists = FALSE;
        if (!IsCurrentSession(session))
            return E_INVALIDARG;
        SqliteStatement& statement = statements[stExists];
        StatementScope scope(statement);
        int result = statement.BindInt64(1, id);
        if (result == SQLITE_OK)
            result = statement.Step();
        if (result == SQLITE_ROW)
            *exists = TRUE;
        return SqliteResultToHResult(result);
    });
}

// Checks and deletes under one hold of the lock, so the session cannot change in between. Remove
// locks again, which needs a mutex that its owner may take twice.
HRESULT FileQueue::RemoveForSession(REFGUID session, LONGLONG id)
{
    return Locked([&]() -> HRESULT {
        if (!IsCurrentSession(session))
            return E_INVALIDARG;
        return Remove(id);
    });
}

// The answer can be out of date once the lock is released, which is why the calls that take a
// session check it again themselves.
HRESULT FileQueue::CheckSession(REFGUID session)
{
    return Locked([&]() -> HRESULT { return IsCurrentSession(session) ? S_OK : E_INVALIDARG; });
}

// Bounds the monitor changes by dropping all of them at the limit, not just the excess: 1048575
// entries stay, 1048576 are all deleted. Import requests are kept. A count that cannot be read
// stays 0 and deletes nothing.
HRESULT FileQueue::TrimMonitorEntries()
{
    return Locked([&]() -> HRESULT {
        LONGLONG count = 0;
        {
            SqliteStatement& statement = statements[stCountMonitorChanges];
            StatementScope scope(statement);
            if (statement.Step() == SQLITE_ROW)
                count = statement.ColumnInt64(0);
        }
        if (count >= MonitorChangeLimit) {
            SqliteStatement& statement = statements[stDeleteMonitorChanges];
            StatementScope scope(statement);
            statement.Step();
        }
        return S_OK;
    });
}
