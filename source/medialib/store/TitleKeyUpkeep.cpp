/*
 * Runs the statements that keep an object's sort keys in step when it is new, moved or retitled.
 * Each entry point supplies only its SQL text, built once; RunTitleKeyStatement leases a statement
 * for that text, prepares it when it is still empty, binds the object id and steps it. The text
 * serves as the key of the lease.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/SqliteResult.h"
#include "medialib/store/SortKeySchema.h"
#include "medialib/store/query/RequestStatements.h"

#include <sqlite3.h>

#include <string>

HRESULT MediaStore::RunTitleKeyStatement(const std::string& sql, std::int64_t objectId)
{
    RequestStatementLease lease(requestStatements, sql);
    SqliteStatement& statement = lease.Statement();
    if (!statement) {
        const int prepared = statement.Prepare(connection.get(), sql);
        // The table is looked up only after a failed prepare; if the lookup fails too, the prepare
        // error is what the caller gets.
        bool present = true;
        // A file without the keys (read-only or busy at its upgrade) has none to keep.
        if (prepared != SQLITE_OK && HasSortKeyTable(connection.get(), &present) == SQLITE_OK && !present)
            return S_OK;
        if (prepared != SQLITE_OK)
            return SqliteResultToHResult(prepared);
    }
    StatementScope scope(statement);
    const int bound = statement.BindInt64(1, objectId);
    // A failed bind skips the step and stands in for its result. Only SQLITE_DONE is success here,
    // so even a returned row goes through the conversion.
    const int stepped = bound == SQLITE_OK ? statement.Step() : bound;
    return stepped == SQLITE_DONE ? S_OK : SqliteResultToHResult(stepped);
}

HRESULT MediaStore::MakeNewObjectTitleKeys(std::int64_t objectId)
{
    static const std::string sql = SortKeyNewObjectSql();
    return RunTitleKeyStatement(sql, objectId);
}

HRESULT MediaStore::MakeMovedTitleKeys(std::int64_t objectId)
{
    static const std::string sql = SortKeyMovedSql();
    return RunTitleKeyStatement(sql, objectId);
}

HRESULT MediaStore::RetitleKeys(std::int64_t objectId)
{
    static const std::string sql = SortKeyRetitleSql();
    return RunTitleKeyStatement(sql, objectId);
}
