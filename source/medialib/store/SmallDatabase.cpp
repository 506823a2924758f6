#include "medialib/store/SmallDatabase.h"

#include "common/SqliteResult.h"
#include "common/StringCmpCollation.h"
#include "medialib/store/StoreObjectNames.h"
#include "platform/text/Utf.h"

namespace {

constexpr const char* kSharedStatements[] = {
    "begin immediate transaction",
    "commit transaction",
    "rollback transaction",
    "select Value from FileProp where Id = ?",
    "update FileProp set Value = ? where Id = ?",
    "insert into FileProp (Value, Id) values (?, ?)",
};
static_assert(std::size(kSharedStatements) == SmallDatabase::SharedStatementCount);

constexpr int kStateReady = 1;

HRESULT Execute(sqlite3* connection, const char* sql)
{
    return SqliteResultToHResult(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr));
}

} // namespace

SmallDatabase::~SmallDatabase()
{
    SmallDatabase::Close();
}

HRESULT SmallDatabase::Close()
{
    statements_.clear();
    inTransaction_ = false;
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
    if (state != 0 && state != kStateReady) {
        DatabaseTransaction transaction(*this);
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

// A statement that cannot be prepared (a new, empty file) reads as state 0; one that
// fails to run (locked or damaged) fails the open.
HRESULT SmallDatabase::ReadSchemaState(std::int64_t* state)
{
    *state = 0;
    SqliteStatement select;
    if (select.Prepare(connection_.get(), kSharedStatements[SelectFilePropStatement]) != SQLITE_OK)
        return S_OK;
    if (select.BindInt64(1, 0) != SQLITE_OK)
        return E_UNEXPECTED;
    const int stepped = select.Step();
    if (stepped == SQLITE_ROW)
        *state = select.ColumnInt64(0);
    else if (stepped != SQLITE_DONE)
        return E_UNEXPECTED;
    return S_OK;
}

// The schema and the ready state commit together, so an open that was interrupted
// leaves an empty file that the next open sets up again.
HRESULT SmallDatabase::CreateSchema()
{
    sqlite3* connection = connection_.get();
    if (HRESULT result = Execute(connection, "pragma auto_vacuum = 1"); FAILED(result))
        return result;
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
    for (size_t index = 0; index < statements_.size(); ++index) {
        const char* sql = index < SharedStatementCount ? kSharedStatements[index]
                                                       : schema_.statements[index - SharedStatementCount];
        if (statements_[index].Prepare(connection_.get(), sql) != SQLITE_OK)
            return E_FAIL;
    }
    return S_OK;
}

HRESULT SmallDatabase::ReadFileProp(int key, std::int64_t* value)
{
    *value = 0;
    SqliteStatement& select = Statement(SelectFilePropStatement);
    StatementScope scope(select);
    if (const int bound = select.BindInt64(1, key); bound != SQLITE_OK)
        return SqliteResultToHResult(bound);
    const int stepped = select.Step();
    if (stepped == SQLITE_ROW)
        *value = select.ColumnInt64(0);
    return stepped == SQLITE_ROW || stepped == SQLITE_DONE ? S_OK : SqliteResultToHResult(stepped);
}

HRESULT SmallDatabase::WriteFileProp(int key, std::int64_t value)
{
    int stepped = SQLITE_OK;
    {
        SqliteStatement& select = Statement(SelectFilePropStatement);
        StatementScope scope(select);
        if (const int bound = select.BindInt64(1, key); bound != SQLITE_OK)
            return SqliteResultToHResult(bound);
        stepped = select.Step();
        if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
            return SqliteResultToHResult(stepped);
    }
    SqliteStatement& write = Statement(stepped == SQLITE_ROW ? UpdateFilePropStatement : InsertFilePropStatement);
    StatementScope scope(write);
    int result = write.BindInt64(1, value);
    if (result == SQLITE_OK)
        result = write.BindInt64(2, key);
    if (result == SQLITE_OK)
        result = write.Step();
    return SqliteResultToHResult(result);
}

HRESULT DatabaseTransaction::Begin()
{
    if (began_)
        return E_FAIL;
    if (!database_.IsOpen() || database_.inTransaction_)
        return S_OK;
    SqliteStatement& begin = database_.Statement(SmallDatabase::BeginStatement);
    StatementScope scope(begin);
    const HRESULT result = SqliteResultToHResult(begin.Step());
    if (SUCCEEDED(result)) {
        database_.inTransaction_ = true;
        began_ = true;
    }
    return result;
}

HRESULT DatabaseTransaction::Commit()
{
    if (!began_)
        return S_OK;
    if (!database_.inTransaction_)
        return E_UNEXPECTED;
    SqliteStatement& commit = database_.Statement(SmallDatabase::CommitStatement);
    StatementScope scope(commit);
    const HRESULT result = SqliteResultToHResult(commit.Step());
    if (SUCCEEDED(result)) {
        database_.inTransaction_ = false;
        began_ = false;
    }
    return result;
}

HRESULT DatabaseTransaction::Rollback()
{
    if (!began_)
        return S_OK;
    began_ = false;
    if (!database_.inTransaction_ || !database_.IsOpen())
        return S_OK;
    database_.inTransaction_ = false;
    SqliteStatement& rollback = database_.Statement(SmallDatabase::RollbackStatement);
    StatementScope scope(rollback);
    return SqliteResultToHResult(rollback.Step());
}
