/*
 * Opens a small SQLite file, sets up its schema when needed and runs its shared statements. The
 * open takes the named mutex, connects, reads the state under FileProp key 0, creates or completes
 * the schema, prepares the statements and ends with the derived class's hook. Statements live in
 * one list, the shared ones first, and are usable only between a successful open and the close.
 * Transactions go through one state object that the close resets.
 */
#include "medialib/store/SmallDatabase.h"

#include "common/sqlite/FileProp.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StringCmpCollation.h"
#include "common/sqlite/TransactionState.h"
#include "medialib/store/StoreObjectNames.h"
#include "platform/text/Utf.h"

namespace {

constexpr const char* kSharedStatements[] = {
    kBeginTransactionSql, kCommitTransactionSql, kRollbackTransactionSql,
    kSelectFilePropSql,   kUpdateFilePropSql,    kInsertFilePropSql,
};
// Catches a statement added to the enum or the array alone, which would shift every index behind
// it.
static_assert(std::size(kSharedStatements) == SmallDatabase::SharedStatementCount);

// The value of FileProp key 0 once the schema is complete; 0 means that there is none yet.
constexpr int kStateReady = 1;

HRESULT Execute(sqlite3* connection, const char* sql)
{
    return SqliteResultToHResult(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr));
}

} // namespace

SmallDatabase::~SmallDatabase()
{
    // The qualified name makes plain that no override runs here: the derived part is already
    // destroyed.
    SmallDatabase::Close();
}

void SmallDatabase::ReleaseCachedPages()
{
    if (connection_)
        sqlite3_db_release_memory(connection_.get());
}

HRESULT SmallDatabase::Close()
{
    // The statements go first, because they belong to the connection. The connection is released
    // before closing, so a second call finds none and returns S_OK.
    statements_.clear();
    transaction_.Reset();
    if (!connection_)
        return S_OK;
    return SqliteResultToHResult(sqlite3_close_v2(connection_.release()));
}

HRESULT SmallDatabase::OpenDatabase(std::wstring_view path, DWORD busyTimeout)
{
    Close();
    try {
        path_ = WideToUtf8(path);
        canonicalPath_ = CanonicalDatabasePath(path);
        mutex_ = std::make_unique<NamedMutex>(MakeObjectNameFromPath(schema_.mutexPrefix, canonicalPath_));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT waited = mutex_->Wait(mutexWait_);
    // E_PENDING is the wait running out of time; callers see it as a plain E_FAIL.
    if (FAILED(waited))
        return waited == E_PENDING ? E_FAIL : waited;
    MutexGuard guard(mutex_.get());
    const HRESULT result = OpenLocked(busyTimeout);
    if (FAILED(result))
        Close();
    return result;
}

HRESULT SmallDatabase::OpenLocked(DWORD busyTimeout)
{
    if (HRESULT result = Connect(busyTimeout); FAILED(result))
        return result;
    // Holds the state as found, and is not updated when the schema is created. A found 1 goes
    // straight to preparing, a found 0 creates the schema and reconnects, and any other value
    // reconnects and is set to 1 below.
    std::int64_t state = 0;
    if (HRESULT result = ReadSchemaState(&state); FAILED(result))
        return result;
    if (state == 0) {
        if (HRESULT result = CreateSchema(); FAILED(result))
            return result;
    }
    if (state != kStateReady) {
        // A new schema is seen whole only by a new connection.
        Close();
        if (HRESULT result = Connect(busyTimeout); FAILED(result))
            return result;
    }
    if (HRESULT result = PrepareStatements(); FAILED(result))
        return result;
    // Comes after the preparing, because both the transaction and the write use prepared
    // statements. A found 0 needs no write: creating the schema has stored the 1 already.
    if (state != 0 && state != kStateReady) {
        TransactionGuard transaction(this);
        HRESULT result = transaction.Begin();
        if (SUCCEEDED(result))
            result = WriteFileProp(0, kStateReady);
        if (SUCCEEDED(result))
            result = transaction.Commit();
        if (FAILED(result))
            return result;
    }
    return OnOpened();
}

HRESULT SmallDatabase::Connect(DWORD busyTimeout)
{
    if (const int opened = OpenSqliteConnection(path_, &connection_); opened != SQLITE_OK)
        return SqliteResultToHResult(opened);
    sqlite3_busy_timeout(connection_.get(), static_cast<int>(busyTimeout));
    return SqliteResultToHResult(RegisterStringCmpCollation(connection_.get()));
}

// A file without a FileProp table (a new, empty file) reads as state 0; a read that
// fails otherwise (locked or damaged) fails the open.
HRESULT SmallDatabase::ReadSchemaState(std::int64_t* state)
{
    // No statement is prepared at this point, hence the unprepared read.
    return FAILED(ReadFilePropUnprepared(connection_.get(), 0, state)) ? E_UNEXPECTED : S_OK;
}

// The schema and the ready state commit together, so an open that was interrupted
// leaves an empty file that the next open sets up again.
HRESULT SmallDatabase::CreateSchema()
{
    sqlite3* connection = connection_.get();
    // Must precede the first table and the transaction, since SQLite takes the auto-vacuum setting
    // only while the database is still empty.
    EnableAutoVacuum(connection);
    if (HRESULT result = Execute(connection, kSharedStatements[BeginStatement]); FAILED(result))
        return result;
    HRESULT result = S_OK;
    for (const char* statement : schema_.createStatements) {
        result = Execute(connection, statement);
        if (FAILED(result))
            break;
    }
    if (SUCCEEDED(result))
        result = Execute(connection, "insert into FileProp (Value, Id) values (1, 0)");
    if (SUCCEEDED(result))
        result = Execute(connection, kSharedStatements[CommitStatement]);
    // Also covers a failed commit, which can leave the transaction open. The rollback's own result
    // is dropped so that the first error is returned.
    if (FAILED(result))
        Execute(connection, kSharedStatements[RollbackStatement]);
    return result;
}

HRESULT SmallDatabase::PrepareStatements()
{
    try {
        statements_.clear();
        statements_.resize(SharedStatementCount + schema_.statements.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Index 6 is the first statement of the schema, as the six shared ones take 0 to 5.
    for (size_t index = 0; index < statements_.size(); ++index) {
        const char* sql =
            index < SharedStatementCount ? kSharedStatements[index] : schema_.statements[index - SharedStatementCount];
        if (statements_[index].Prepare(connection_.get(), sql) != SQLITE_OK)
            return E_FAIL;
    }
    return S_OK;
}

HRESULT SmallDatabase::ReadFileProp(int key, std::int64_t* value)
{
    return ::ReadFileProp(Statement(SelectFilePropStatement), key, value);
}

HRESULT SmallDatabase::WriteFileProp(int key, std::int64_t value)
{
    return ::WriteFileProp(
        {Statement(SelectFilePropStatement), Statement(UpdateFilePropStatement), Statement(InsertFilePropStatement)},
        key, value);
}

BOOL SmallDatabase::CanBeginTransaction() const
{
    return IsOpen() && !transaction_.IsOpen() ? TRUE : FALSE;
}

HRESULT SmallDatabase::BeginTransaction()
{
    if (!IsOpen())
        return E_UNEXPECTED;
    return transaction_.Begin(Statement(BeginStatement));
}

HRESULT SmallDatabase::CommitTransaction()
{
    return transaction_.Commit(Statement(CommitStatement));
}

HRESULT SmallDatabase::RollbackTransaction()
{
    // Without a connection there is no statement to run, so only the recorded state is cleared.
    if (!IsOpen()) {
        transaction_.Reset();
        return S_OK;
    }
    return transaction_.Rollback(Statement(RollbackStatement));
}
