/*
 * Keeps a registry hive in a SQLite file: a key is a row naming its parent's row, a value is a row
 * naming its key, and both are looked up by folded name. Callers get a HiveDatabase through
 * ForReading or ForWriting, which keep one connection per thread and path, and then address keys
 * by row id. Changes run in an immediate transaction that rolls back on an early return, so a
 * failed call leaves the hive as it was. SQL goes through Query, which borrows a cached statement
 * for one scope.
 */
#include "platform/registry/HiveDatabase.h"

#include "platform/com/UniqueFd.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryName.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Long enough for another process's write transaction, short enough that a hung
// writer shows up as an error instead of a hang.
constexpr int BusyTimeoutMilliseconds = 30000;

// The root key is row 1 under parent 0, an id that no row has. AUTOINCREMENT never gives out a
// deleted row's id again, so an old KeyId finds nothing instead of someone else's key. The unique
// indexes allow one entry per folded name under a key, and SetValueRow and AddValueRow name the
// second one as their conflict target. The script changes nothing when another process has already
// run it.
constexpr const char* SchemaSql = R"(
CREATE TABLE IF NOT EXISTS Keys(
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  Parent INTEGER NOT NULL,
  Name TEXT NOT NULL,
  Folded TEXT NOT NULL,
  Class TEXT NOT NULL DEFAULT '');
CREATE UNIQUE INDEX IF NOT EXISTS KeysByName ON Keys(Parent, Folded);
CREATE TABLE IF NOT EXISTS KeyValues(
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  KeyId INTEGER NOT NULL,
  Name TEXT NOT NULL,
  Folded TEXT NOT NULL,
  Type INTEGER NOT NULL,
  Data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS ValuesByName ON KeyValues(KeyId, Folded);
INSERT OR IGNORE INTO Keys(Id, Parent, Name, Folded) VALUES(1, 0, '', '');
)";

// The low byte is the primary result code; extended codes add detail above it. For example
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
LONG ErrorFromSqlite(int result)
{
    switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// ENOENT becomes the same code that Acquire gives for a file without a schema, so a caller sees
// both as a hive that is not there.
LONG ErrorFromErrno(int error)
{
    return error == ENOENT ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(Win32ErrorFromErrno(error));
}

LONG CreateHiveFile(const HiveFile& hive)
{
    if (LONG result = CreateHiveFolder(hive))
        return result;
    // O_EXCL tells the creator from a process that came second. The second one gets EEXIST, which
    // is a success here, and leaves the mode to the first. The new file is empty, which SQLite
    // accepts as an empty database; LoadSchema fills it.
    UniqueFd file(::open(hive.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, hive.fileMode));
    if (!file)
        return errno == EEXIST ? ERROR_SUCCESS : ErrorFromErrno(errno);
    // The umask must not take the other accounts' read access away from the machine hive.
    if (::fchmod(file.Get(), hive.fileMode) != 0)
        return ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// Owns this thread's connections, keyed by path. They are opened without SQLite's own mutex, so a
// HiveDatabase must stay on the thread that acquired it. A pointer from Acquire is valid until a
// later Acquire for that path drops or replaces the entry.
thread_local std::map<std::string, std::unique_ptr<HiveDatabase>> threadHives;

// With a write-ahead log and "normal" syncing a commit is written to the log without
// waiting for the disk, and the log is synced only when it is copied back into the
// file: a process killed at any moment keeps every commit it made, a power cut may take
// back the last ones but never the file's consistency, as the registry's lazy flush
// allows. Only a switched file syncs less; a file that cannot switch now (another
// process holds it, it is read-only or not a database) keeps its journal and every sync.
void UseWriteAheadLog(sqlite3* connection)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "pragma journal_mode = wal", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return;
    }
    const bool switched = sqlite3_step(statement) == SQLITE_ROW
        && sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal") == 0;
    sqlite3_finalize(statement);
    if (switched)
        sqlite3_exec(connection, "pragma synchronous = normal", nullptr, nullptr, nullptr);
}
}

// Makes each folder of the path from the top down. For "/a/b/x.db" folder is "/a/b/", and the loop
// makes "/a" and then "/a/b"; the search starts at 1 to skip the root slash. A path without a
// slash gives an empty folder and makes nothing. Folders that exist keep their mode.
LONG CreateHiveFolder(const HiveFile& hive)
{
    const std::string folder = hive.path.substr(0, hive.path.rfind('/') + 1);
    for (size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1)) {
        std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), hive.folderMode) != 0 && errno != EEXIST)
            return ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

// File and folder are open to the owner alone, and the last member asks for the write-ahead log.
HiveFile UserHiveFile()
{
    return {GetConfigFolder() + "UserHive.db", 0600, 0700, true};
}

// Other accounts may read this hive but not write it. Their connection opens read-only, and
// Acquire then refuses them writing with ERROR_ACCESS_DENIED.
HiveFile MachineHiveFile()
{
    return {GetDataFolder() + "MachineHive.db", 0644, 0755};
}

void HiveDatabase::ConnectionCloser::operator()(sqlite3* connection) const
{
    // The v2 close waits for statements that are not finalized yet, so the cached statements may
    // be destroyed before or after the connection.
    sqlite3_close_v2(connection);
}

void HiveDatabase::StatementFinalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

// A cached statement, bound and stepped, and reset when the scope ends so that
// it holds no read lock between calls.
class HiveDatabase::Query {
public:
    Query(HiveDatabase& database, std::string_view sql) : statement_(database.Statement(sql, &result_)) {}
    ~Query()
    {
        // The statement stays in the cache for the next Query with the same SQL. Two live Query
        // objects with the same SQL would share it and reset each other, so a scope must end
        // before the same SQL is used again.
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, std::int64_t value)
    {
        // Without a statement the bind is skipped and SQLITE_OK passed on, which leaves the
        // prepare error in result_ for Step to return.
        return Check(statement_ ? sqlite3_bind_int64(statement_, index, value) : SQLITE_OK);
    }
    Query& Bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as a folded name can be
        // passed.
        return Check(statement_ ? sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                                    SQLITE_TRANSIENT)
                                : SQLITE_OK);
    }
    Query& BindBlob(int index, const BYTE* data, DWORD size)
    {
        if (!statement_)
            return *this;
        // A null pointer would bind NULL, which the NOT NULL Data column rejects, and an empty
        // vector may well have a null data(). A zero-length blob stores the empty value instead.
        if (size == 0)
            return Check(sqlite3_bind_zeroblob(statement_, index, 0));
        return Check(sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT));
    }

    // SQLITE_ROW or SQLITE_DONE, or the first failure.
    int Step()
    {
        // A failed prepare or bind ends here, so a chain of Bind calls needs no checks and a null
        // statement is never stepped.
        if (result_ != SQLITE_OK && result_ != SQLITE_ROW && result_ != SQLITE_DONE)
            return result_;
        return result_ = sqlite3_step(statement_);
    }

    // Steps through a statement that returns no rows.
    LONG Run()
    {
        int result = Step();
        return result == SQLITE_DONE || result == SQLITE_ROW ? ERROR_SUCCESS : ErrorFromSqlite(result);
    }

    std::int64_t Int64(int column) const { return sqlite3_column_int64(statement_, column); }
    std::wstring Text(int column) const
    {
        // The text is fetched before its size: sqlite3_column_bytes then counts the UTF-8 bytes of
        // that text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return Utf8ToWide(std::string_view(text ? text : "", sqlite3_column_bytes(statement_, column)));
    }
    std::vector<BYTE> Blob(int column) const
    {
        // SQLite gives a null pointer for a zero-length blob, which becomes an empty vector.
        const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
        int size = sqlite3_column_bytes(statement_, column);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

private:
    Query& Check(int result)
    {
        // The first failure is kept; later binds cannot replace it.
        if (result_ == SQLITE_OK)
            result_ = result;
        return *this;
    }

    // Must stay declared before statement_. Members are initialized in this order, and Statement
    // writes a prepare error into result_; the other way round SQLITE_OK would overwrite that
    // error.
    int result_ = SQLITE_OK;
    sqlite3_stmt* statement_;
};

// BEGIN (deferred for reading, immediate for writing) and a rollback unless committed.
class HiveDatabase::Transaction {
public:
    explicit Transaction(HiveDatabase& database) : database_(database) {}
    ~Transaction()
    {
        // Still open after an early return, and also after a failed COMMIT, which can leave
        // SQLite's transaction running.
        if (open_)
            sqlite3_exec(database_.connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    LONG Begin(bool write)
    {
        // An immediate transaction takes the write lock at once, so what a method checks cannot be
        // changed by another process before it writes. SQLite does not nest BEGIN, so the row
        // helpers used inside a transaction must not start their own.
        LONG result = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
        open_ = result == ERROR_SUCCESS;
        return result;
    }
    LONG Commit()
    {
        LONG result = Exec("COMMIT");
        if (result == ERROR_SUCCESS)
            open_ = false;
        return result;
    }

private:
    LONG Exec(const char* sql)
    {
        return ErrorFromSqlite(sqlite3_exec(database_.connection_.get(), sql, nullptr, nullptr, nullptr));
    }

    HiveDatabase& database_;
    bool open_ = false;
};

HiveDatabase::~HiveDatabase() = default;

LONG HiveDatabase::ForReading(const HiveFile& hive, HiveDatabase** database)
{
    return Acquire(hive, Use::Read, database);
}

LONG HiveDatabase::ForWriting(const HiveFile& hive, bool createMissing, HiveDatabase** database)
{
    return Acquire(hive, createMissing ? Use::Create : Use::Write, database);
}

// Looks at the file on each call, so a hive deleted or replaced by another process is noticed
// before the cached connection is used. *database is set only on success.
LONG HiveDatabase::Acquire(const HiveFile& hive, Use use, HiveDatabase** database)
{
    *database = nullptr;
    struct stat info {};
    if (::stat(hive.path.c_str(), &info) != 0) {
        // Saved first, because closing the dropped connection may change errno.
        int error = errno;
        threadHives.erase(hive.path);
        // Only Use::Create makes a missing file; reading and plain writing get
        // ERROR_FILE_NOT_FOUND.
        if (error != ENOENT || use != Use::Create)
            return ErrorFromErrno(error);
        if (LONG result = CreateHiveFile(hive))
            return result;
        // Asked again for the device and inode of the file that now exists, whoever created it.
        if (::stat(hive.path.c_str(), &info) != 0)
            return ErrorFromErrno(errno);
    }
    // A connection is reopened when the file was replaced, and never used across fork.
    auto& slot = threadHives[hive.path];
    if (!slot || slot->device_ != info.st_dev || slot->inode_ != info.st_ino || slot->processId_ != ::getpid()) {
        slot = std::make_unique<HiveDatabase>();
        // The identity is the one seen before the open. If the file is replaced in between, the
        // next call finds a different inode and opens again.
        slot->device_ = info.st_dev;
        slot->inode_ = info.st_ino;
        slot->processId_ = ::getpid();
        if (LONG result = slot->Open(hive)) {
            threadHives.erase(hive.path);
            return result;
        }
    }
    HiveDatabase& hiveDatabase = *slot;
    // A file without tables leaves hasSchema_ false, so each call asks again until some process
    // has created them. Both kinds of writing create the tables in a file that exists.
    if (!hiveDatabase.hasSchema_) {
        if (LONG result = hiveDatabase.LoadSchema(use != Use::Read)) {
            threadHives.erase(hive.path);
            return result;
        }
    }
    // Tested before the schema, so that writing to a read-only file without tables answers access
    // denied and not file not found.
    if (use != Use::Read && hiveDatabase.IsReadOnly())
        return ERROR_ACCESS_DENIED;
    if (!hiveDatabase.hasSchema_)
        return ERROR_FILE_NOT_FOUND;
    *database = &hiveDatabase;
    return ERROR_SUCCESS;
}

LONG HiveDatabase::Open(const HiveFile& hive)
{
    sqlite3* connection = nullptr;
    // Without write permission SQLite opens the file for reading only.
    int result = sqlite3_open_v2(hive.path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when the open fails, and it must be closed, so it is
    // owned before the result is looked at.
    connection_.reset(connection);
    if (result != SQLITE_OK)
        return ErrorFromSqlite(result);
    // A locked hive is retried for up to 30 seconds; after that SQLITE_BUSY comes back as
    // ERROR_BUSY.
    sqlite3_busy_timeout(connection, BusyTimeoutMilliseconds);
    if (hive.writeAheadLog)
        UseWriteAheadLog(connection);
    return ERROR_SUCCESS;
}

LONG HiveDatabase::LoadSchema(bool create)
{
    {
        // The tables are created in one transaction, so finding this one proves the others. The
        // block ends the Query before the cache is cleared below, which would finalize the
        // statement under it.
        Query query(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KeyValues'");
        int result = query.Step();
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            return ErrorFromSqlite(result);
        hasSchema_ = result == SQLITE_ROW;
    }
    // Not finding the tables is no error here: hasSchema_ stays false and Acquire picks the
    // answer.
    if (hasSchema_ || !create || IsReadOnly())
        return ERROR_SUCCESS;
    // Two processes may both have found no tables. The second waits here for the first, and its
    // script then changes nothing.
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    if (int result = sqlite3_exec(connection_.get(), SchemaSql, nullptr, nullptr, nullptr); result != SQLITE_OK)
        return ErrorFromSqlite(result);
    if (LONG result = transaction.Commit())
        return result;
    statements_.clear();
    hasSchema_ = true;
    return ERROR_SUCCESS;
}

bool HiveDatabase::IsReadOnly() const
{
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown database name, so the
    // result is compared and not used as a bool.
    return sqlite3_db_readonly(connection_.get(), "main") == 1;
}

sqlite3_stmt* HiveDatabase::Statement(std::string_view sql, int* result)
{
    // Callers pass string constants, which outlive the cache entry. When the statement is already
    // cached *result is not written, so the caller must have set it to SQLITE_OK, as Query does.
    auto& slot = statements_[sql];
    if (!slot) {
        sqlite3_stmt* statement = nullptr;
        *result = sqlite3_prepare_v3(connection_.get(), sql.data(), static_cast<int>(sql.size()),
                                     SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        slot.reset(statement);
        if (*result != SQLITE_OK) {
            // A failed prepare leaves no entry, so the next call tries again.
            statements_.erase(sql);
            return nullptr;
        }
    }
    return slot.get();
}

LONG HiveDatabase::KeyExists(KeyId key)
{
    Query query(*this, "SELECT 1 FROM Keys WHERE Id = ?1");
    int result = query.Bind(1, key).Step();
    if (result == SQLITE_ROW)
        return ERROR_SUCCESS;
    return result == SQLITE_DONE ? static_cast<LONG>(ERROR_KEY_DELETED) : ErrorFromSqlite(result);
}

// No row can mean a missing entry or a deleted key. The second query runs only after a miss and
// lets ERROR_KEY_DELETED win over notFound.
LONG HiveDatabase::MissingResult(KeyId key, LONG notFound)
{
    LONG result = KeyExists(key);
    return result == ERROR_SUCCESS ? notFound : result;
}

// *child is written only when the key is found. The parent comes by value, so callers may pass the
// same variable for both and walk down a path with it.
LONG HiveDatabase::FindChild(KeyId parent, const std::wstring& name, KeyId* child)
{
    Query query(*this, "SELECT Id FROM Keys WHERE Parent = ?1 AND Folded = ?2");
    int result = query.Bind(1, parent).Bind(2, FoldRegistryName(name)).Step();
    if (result == SQLITE_ROW) {
        *child = query.Int64(0);
        return ERROR_SUCCESS;
    }
    return result == SQLITE_DONE ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : ErrorFromSqlite(result);
}

LONG HiveDatabase::CreateChild(KeyId parent, const std::wstring& name, std::wstring_view keyClass, KeyId* child)
{
    Query query(*this, "INSERT INTO Keys(Parent, Name, Folded, Class) VALUES(?1, ?2, ?3, ?4)");
    LONG result = query.Bind(1, parent)
                      .Bind(2, WideToUtf8(name))
                      .Bind(3, FoldRegistryName(name))
                      .Bind(4, WideToUtf8(keyClass))
                      .Run();
    // The row id is the last one inserted on this connection, so inserts by other processes do not
    // disturb it.
    if (result == ERROR_SUCCESS)
        *child = sqlite3_last_insert_rowid(connection_.get());
    return result;
}

LONG HiveDatabase::FindKey(KeyId start, const std::vector<std::wstring>& path, KeyId* key)
{
    const auto walk = [&]() -> LONG {
        KeyId current = start;
        for (const std::wstring& name : path) {
            LONG result = FindChild(current, name, &current);
            // When the first name is missing, start itself may be gone, which MissingResult tells
            // apart. A miss further down needs no such check, since a child of start was found.
            if (result == ERROR_FILE_NOT_FOUND && current == start)
                return MissingResult(start, ERROR_FILE_NOT_FOUND);
            if (result != ERROR_SUCCESS)
                return result;
        }
        // With no names nothing has touched the database yet, so the start key is checked by
        // itself.
        if (path.empty()) {
            if (LONG result = KeyExists(start))
                return result;
        }
        *key = current;
        return ERROR_SUCCESS;
    };
    // Outside a transaction of its caller's the walk reads in one: the hive is locked
    // once for the whole path, not once per name, and sees one state of the keys. It
    // ends with a commit, which, unlike a rollback, leaves other reads running.
    if (path.size() < 2 || !sqlite3_get_autocommit(connection_.get()))
        return walk();
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(false))
        return result;
    const LONG result = walk();
    const LONG ended = transaction.Commit();
    // The walk's error goes first; the commit's counts only after a walk that succeeded.
    return result != ERROR_SUCCESS ? result : ended;
}

LONG HiveDatabase::CreateKey(KeyId start, const std::vector<std::wstring>& path, std::wstring_view keyClass, KeyId* key,
                             bool* created)
{
    *created = false;
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    // The tables have no foreign keys, so without this check a key could be created under a
    // deleted parent, where no path reaches it.
    if (LONG result = KeyExists(start))
        return result;
    KeyId current = start;
    for (const std::wstring& name : path) {
        LONG result = FindChild(current, name, &current);
        // With A present, the path A, B, C finds A and then inserts B and C, each with keyClass.
        // *created is set before the commit, so it counts only when the call succeeds.
        if (result == ERROR_FILE_NOT_FOUND) {
            result = CreateChild(current, name, keyClass, &current);
            *created = true;
        }
        if (result != ERROR_SUCCESS)
            return result;
    }
    if (LONG result = transaction.Commit())
        return result;
    *key = current;
    return ERROR_SUCCESS;
}

// Tree gathers the key and its descendants by following Parent. The values go first: once the key
// rows are gone, the query could no longer reach the values of the subkeys.
LONG HiveDatabase::DeleteSubtree(KeyId key, bool keepKey)
{
    static constexpr const char* deleteValues = R"(
WITH RECURSIVE Tree(Id) AS (SELECT ?1 UNION ALL SELECT Keys.Id FROM Keys JOIN Tree ON Keys.Parent = Tree.Id)
DELETE FROM KeyValues WHERE KeyId IN Tree)";
    static constexpr const char* deleteKeys = R"(
WITH RECURSIVE Tree(Id) AS (SELECT ?1 UNION ALL SELECT Keys.Id FROM Keys JOIN Tree ON Keys.Parent = Tree.Id)
DELETE FROM Keys WHERE Id IN Tree AND Id <> ?2)";
    if (LONG result = Query(*this, deleteValues).Bind(1, key).Run())
        return result;
    // ?2 is the row to spare, or 0, which matches none. For key 7 with child 9, ClearKey passes 7
    // and only row 9 goes; DeleteKey passes 0 and both go.
    return Query(*this, deleteKeys).Bind(1, key).Bind(2, keepKey ? key : 0).Run();
}

LONG HiveDatabase::DeleteKey(KeyId start, const std::vector<std::wstring>& path, bool withSubkeys)
{
    // An empty path would mean the start key itself, which this call refuses to delete.
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    KeyId key = 0;
    if (LONG result = FindKey(start, path, &key))
        return result;
    // Only subkeys stand in the way; the key's own values are deleted with it.
    if (!withSubkeys) {
        Query query(*this, "SELECT 1 FROM Keys WHERE Parent = ?1 LIMIT 1");
        int result = query.Bind(1, key).Step();
        if (result == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (result != SQLITE_DONE)
            return ErrorFromSqlite(result);
    }
    if (LONG result = DeleteSubtree(key, false))
        return result;
    return transaction.Commit();
}

LONG HiveDatabase::ClearKey(KeyId key)
{
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    if (LONG result = KeyExists(key))
        return result;
    // The key's row survives with its id, so a KeyId held elsewhere stays valid.
    if (LONG result = DeleteSubtree(key, true))
        return result;
    return transaction.Commit();
}

LONG HiveDatabase::QueryValue(KeyId key, std::wstring_view name, RegistryValue* value)
{
    Query query(*this, "SELECT Name, Type, Data FROM KeyValues WHERE KeyId = ?1 AND Folded = ?2");
    int result = query.Bind(1, key).Bind(2, FoldRegistryName(name)).Step();
    if (result == SQLITE_DONE)
        return MissingResult(key, ERROR_FILE_NOT_FOUND);
    if (result != SQLITE_ROW)
        return ErrorFromSqlite(result);
    // The name comes back in its stored case, which may differ from the one asked for. *value is
    // untouched unless the call succeeds.
    value->name = query.Text(0);
    value->type = static_cast<DWORD>(query.Int64(1));
    value->data = query.Blob(2);
    return ERROR_SUCCESS;
}

// Does not check that the key exists; like AddValueRow it relies on its caller having done so in
// the same transaction.
LONG HiveDatabase::SetValueRow(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    // An existing value keeps its name's case and its place in the enumeration.
    Query query(*this, R"(
INSERT INTO KeyValues(KeyId, Name, Folded, Type, Data) VALUES(?1, ?2, ?3, ?4, ?5)
ON CONFLICT(KeyId, Folded) DO UPDATE SET Type = excluded.Type, Data = excluded.Data)");
    return query.Bind(1, key)
        .Bind(2, WideToUtf8(name))
        .Bind(3, FoldRegistryName(name))
        .Bind(4, type)
        .BindBlob(5, data, size)
        .Run();
}

// A value that is already there stays as it is, and skipping it still counts as ERROR_SUCCESS.
LONG HiveDatabase::AddValueRow(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    Query query(*this, R"(
INSERT INTO KeyValues(KeyId, Name, Folded, Type, Data) VALUES(?1, ?2, ?3, ?4, ?5)
ON CONFLICT(KeyId, Folded) DO NOTHING)");
    return query.Bind(1, key)
        .Bind(2, WideToUtf8(name))
        .Bind(3, FoldRegistryName(name))
        .Bind(4, type)
        .BindBlob(5, data, size)
        .Run();
}

LONG HiveDatabase::SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    // Checked under the write lock, so the key cannot be deleted before the value row is written
    // and leave that row without a key.
    if (LONG result = KeyExists(key))
        return result;
    if (LONG result = SetValueRow(key, name, type, data, size))
        return result;
    return transaction.Commit();
}

LONG HiveDatabase::DeleteValue(KeyId key, std::wstring_view name)
{
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    if (LONG result = Query(*this, "DELETE FROM KeyValues WHERE KeyId = ?1 AND Folded = ?2")
                          .Bind(1, key)
                          .Bind(2, FoldRegistryName(name))
                          .Run())
        return result;
    // The count is that of the DELETE just run, so it must be read before another change. Zero
    // means that the value or the whole key is missing.
    if (sqlite3_changes(connection_.get()) == 0)
        return MissingResult(key, ERROR_FILE_NOT_FOUND);
    return transaction.Commit();
}

LONG HiveDatabase::EnumKey(KeyId key, DWORD index, RegistrySubkey* subkey)
{
    // The index is a position in folded-name order, not a lasting number. With A, B and C,
    // deleting A after reading index 0 makes index 1 give C, and B is passed over.
    Query query(*this, "SELECT Name, Class FROM Keys WHERE Parent = ?1 ORDER BY Folded LIMIT 1 OFFSET ?2");
    int result = query.Bind(1, key).Bind(2, index).Step();
    if (result == SQLITE_DONE)
        return MissingResult(key, ERROR_NO_MORE_ITEMS);
    if (result != SQLITE_ROW)
        return ErrorFromSqlite(result);
    subkey->name = query.Text(0);
    subkey->keyClass = query.Text(1);
    return ERROR_SUCCESS;
}

LONG HiveDatabase::EnumValue(KeyId key, DWORD index, RegistryValue* value)
{
    // Ordered by row id, so values come in the order they were first added; setting one again does
    // not move it.
    Query query(*this, "SELECT Name, Type, Data FROM KeyValues WHERE KeyId = ?1 ORDER BY Id LIMIT 1 OFFSET ?2");
    int result = query.Bind(1, key).Bind(2, index).Step();
    if (result == SQLITE_DONE)
        return MissingResult(key, ERROR_NO_MORE_ITEMS);
    if (result != SQLITE_ROW)
        return ErrorFromSqlite(result);
    value->name = query.Text(0);
    value->type = static_cast<DWORD>(query.Int64(1));
    value->data = query.Blob(2);
    return ERROR_SUCCESS;
}

LONG HiveDatabase::ReadTreeRows(KeyId key, RegistryTree* tree)
{
    // The ids are collected before going down, because the recursion uses the same two cached
    // statements and would reset a query still stepping. subkeyIds[i] belongs to tree->subkeys[i],
    // so tree must come in empty.
    std::vector<KeyId> subkeyIds;
    {
        Query query(*this, "SELECT Name, Type, Data FROM KeyValues WHERE KeyId = ?1 ORDER BY Id");
        query.Bind(1, key);
        int result;
        while ((result = query.Step()) == SQLITE_ROW)
            tree->values.push_back({query.Text(0), static_cast<DWORD>(query.Int64(1)), query.Blob(2)});
        if (result != SQLITE_DONE)
            return ErrorFromSqlite(result);
    }
    {
        Query query(*this, "SELECT Id, Name, Class FROM Keys WHERE Parent = ?1 ORDER BY Folded");
        query.Bind(1, key);
        int result;
        while ((result = query.Step()) == SQLITE_ROW) {
            subkeyIds.push_back(query.Int64(0));
            tree->subkeys.push_back({query.Text(1), query.Text(2), {}});
        }
        if (result != SQLITE_DONE)
            return ErrorFromSqlite(result);
    }
    for (size_t i = 0; i < subkeyIds.size(); ++i) {
        // No subkey is added to this level any more, so the address passed down stays valid.
        if (LONG result = ReadTreeRows(subkeyIds[i], &tree->subkeys[i].tree))
            return result;
    }
    return ERROR_SUCCESS;
}

LONG HiveDatabase::ReadTree(KeyId key, RegistryTree* tree)
{
    *tree = {};
    // One read transaction covers the whole tree, so a writer in another process cannot mix two
    // states of it. After a failure *tree may hold part of the rows.
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(false))
        return result;
    if (LONG result = KeyExists(key))
        return result;
    if (LONG result = ReadTreeRows(key, tree))
        return result;
    return transaction.Commit();
}

LONG HiveDatabase::FindOrCreateChild(KeyId parent, const std::wstring& name, std::wstring_view keyClass, KeyId* child)
{
    const LONG result = FindChild(parent, name, child);
    // keyClass is used only for a new key; one that exists keeps its class.
    return result == ERROR_FILE_NOT_FOUND ? CreateChild(parent, name, keyClass, child) : result;
}

// Adds to what is there: keys and values that the tree does not name stay. existing decides only
// about values present on both sides, and it is passed down unchanged to each level.
LONG HiveDatabase::MergeTreeRows(KeyId key, const RegistryTree& tree, ExistingValues existing)
{
    for (const RegistryValue& value : tree.values) {
        const DWORD size = static_cast<DWORD>(value.data.size());
        const LONG result = existing == ExistingValues::Replace
            ? SetValueRow(key, value.name, value.type, value.data.data(), size)
            : AddValueRow(key, value.name, value.type, value.data.data(), size);
        if (result != ERROR_SUCCESS)
            return result;
    }
    for (const RegistrySubkey& subkey : tree.subkeys) {
        KeyId child = 0;
        LONG result = FindOrCreateChild(key, subkey.name, subkey.keyClass, &child);
        if (result == ERROR_SUCCESS)
            result = MergeTreeRows(child, subkey.tree, existing);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

LONG HiveDatabase::MergeTree(KeyId start, const std::vector<std::wstring>& path, const RegistryTree& tree,
                             ExistingValues existing)
{
    // The path and the whole tree go into one transaction, so a failure deep in the tree also
    // takes back the keys made on the way.
    Transaction transaction(*this);
    if (LONG result = transaction.Begin(true))
        return result;
    if (LONG result = KeyExists(start))
        return result;
    KeyId key = start;
    for (const std::wstring& name : path) {
        // Keys missing on the path are created with an empty class, since the tree carries classes
        // only for its subkeys.
        if (LONG result = FindOrCreateChild(key, name, {}, &key))
            return result;
    }
    if (LONG result = MergeTreeRows(key, tree, existing))
        return result;
    return transaction.Commit();
}
