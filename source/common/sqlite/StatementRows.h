#pragma once
// Running a store statement that yields several rows.
#include "common/sqlite/StatementBinding.h"

#include <cstdint>
#include <new>
#include <vector>

// Binds the arguments, then steps the statement and calls onRow(statement) for each
// row until it returns false. The statement is reset before and after. S_OK when the
// rows were read as far as onRow wanted, otherwise the mapped failure of the binding
// or of a step.
template <typename OnRow, typename... Args>
HRESULT ForEachRowWhile(SqliteStatement& statement, OnRow onRow, const Args&... args)
{
    StatementScope scope(statement);
    int result = BindAll(statement, args...);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    while ((result = statement.Step()) == SQLITE_ROW) {
        if (!onRow(statement))
            return S_OK;
    }
    return SqliteResultToHResult(result);
}

// The same for every row.
template <typename OnRow, typename... Args>
HRESULT ForEachRow(SqliteStatement& statement, OnRow onRow, const Args&... args)
{
    return ForEachRowWhile(
        statement,
        [&](SqliteStatement& row) {
            onRow(row);
            return true;
        },
        args...);
}

// Appends the first column of every row to ids. E_OUTOFMEMORY when ids cannot grow;
// the rows are still read to the end.
template <typename... Args>
HRESULT CollectFirstColumn(SqliteStatement& statement, std::vector<std::int64_t>* ids, const Args&... args)
{
    HRESULT grown = S_OK;
    const HRESULT hr = ForEachRow(
        statement,
        [&](SqliteStatement& row) {
            try {
                ids->push_back(row.ColumnInt64(0));
            } catch (const std::bad_alloc&) {
                grown = E_OUTOFMEMORY;
            }
        },
        args...);
    return FAILED(hr) ? hr : grown;
}
