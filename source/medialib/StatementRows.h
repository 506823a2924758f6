#pragma once
// Running a store statement that yields several rows.
#include "medialib/StatementBinding.h"

// Binds the arguments, then steps the statement and calls onRow(statement) for each
// row. The statement is reset before and after. S_OK when every row was read,
// otherwise the mapped failure of the binding or of a step.
template <typename OnRow, typename... Args>
HRESULT ForEachRow(SqliteStatement& statement, OnRow onRow, const Args&... args)
{
    StatementScope scope(statement);
    int result = BindAll(statement, args...);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    while ((result = statement.Step()) == SQLITE_ROW)
        onRow(statement);
    return SqliteResultToHResult(result);
}
