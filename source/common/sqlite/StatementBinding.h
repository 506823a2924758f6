#pragma once
// Binding a store statement's parameters in order and stepping it once.
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace StatementBinding {

inline int BindOne(SqliteStatement& statement, int index, std::int64_t value)
{
    return statement.BindInt64(index, value);
}

inline int BindOne(SqliteStatement& statement, int index, std::wstring_view text)
{
    return statement.BindText(index, text);
}

inline int BindOne(SqliteStatement& statement, int index, std::span<const std::uint8_t> bytes)
{
    return statement.BindBlob(index, bytes);
}

}

// Binds the arguments to parameters 1, 2, ... and returns the first failure.
template <typename... Args>
int BindAll(SqliteStatement& statement, const Args&... args)
{
    int index = 0;
    int result = SQLITE_OK;
    ((result = result == SQLITE_OK ? StatementBinding::BindOne(statement, ++index, args) : result), ...);
    return result;
}

// Binds the arguments and steps once: S_FALSE when a row came back, S_OK when the
// statement is done, otherwise the mapped failure.
template <typename... Args>
HRESULT BindAndStep(SqliteStatement& statement, const Args&... args)
{
    const int result = BindAll(statement, args...);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    return SqliteResultToHResult(statement.Step());
}
