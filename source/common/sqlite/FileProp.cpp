/*
 * Reads and writes single integer properties, taking S_FALSE from BindAndStep as "a row came back"
 * and S_OK as "no row".
 */
#include "common/sqlite/FileProp.h"

#include "common/sqlite/StatementBinding.h"

HRESULT ReadFileProp(SqliteStatement& select, std::int64_t key, std::int64_t* value)
{
    *value = 0;
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, key);
    if (hr == S_FALSE)
        *value = select.ColumnInt64(0);
    // Folds S_FALSE into S_OK, so a missing key and a stored 0 look the same to the caller.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT WriteFileProp(const FilePropStatements& statements, std::int64_t key, std::int64_t value)
{
    // The inner block resets the select before the write starts, so its read does not stay open.
    HRESULT found = S_OK;
    {
        StatementScope scope(statements.select);
        found = BindAndStep(statements.select, key);
    }
    if (FAILED(found))
        return found;
    SqliteStatement& write = found == S_FALSE ? statements.update : statements.insert;
    StatementScope scope(write);
    // Both write texts take Value as parameter 1 and Id as parameter 2, hence value before key.
    return BindAndStep(write, value, key);
}

HRESULT ReadFilePropUnprepared(sqlite3* connection, std::int64_t key, std::int64_t* value)
{
    *value = 0;
    SqliteStatement select;
    if (select.Prepare(connection, kSelectFilePropSql) != SQLITE_OK)
        return S_OK;
    return ReadFileProp(select, key, value);
}
