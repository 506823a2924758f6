/*
 * Writes pending import rows to the Edge table in batches through kept multi-row statements.
 * Insert cuts its span into batches, gets the statement for a batch's row count from StatementFor,
 * which has InsertText build the SQL on a miss, then binds and steps it. The parameter numbers in
 * InsertText and the binding loop in Insert follow one scheme and must change together.
 */
#include "medialib/store/import/EdgeRowInserts.h"

#include "common/sqlite/SqliteResult.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

constexpr int kColumnsPerRow = 5;

// "insert ... values (?2, ?3, ?4, ?5, 0, ?6, ?1), (?7, ...)": parameter 1 is the
// sharing mode every row shares. "or fail" spares SQLite a statement journal for the
// rows before a failed one: every write of an import runs in a transaction, which a
// failed write rolls back whole.
std::string InsertText(std::size_t count)
{
    std::string sql = "insert or fail into Edge (Id, ParentId, NameId, ValueId, UpdateId, Flags, SharingMode) values ";
    for (std::size_t row = 0; row < count; ++row) {
        const std::size_t first = 2 + row * kColumnsPerRow;
        sql += row == 0 ? "(" : ", (";
        for (std::size_t column = 0; column < kColumnsPerRow; ++column) {
            sql += '?' + std::to_string(first + column) + ", ";
            // ValueId is column 3, so the literal 0 lands in UpdateId and uses up no parameter
            // number.
            if (column == 3)
                sql += "0, ";
        }
        sql += "?1)";
    }
    return sql;
}

}

// The count must be 1 to kMaxRows, as it picks slot count - 1. The connection is used just on a
// miss, so a kept statement stays tied to the one it was prepared with.
HRESULT EdgeRowInserts::StatementFor(sqlite3* connection, std::size_t count, SqliteStatement** statement)
{
    SqliteStatement& kept = statements_[count - 1];
    if (!kept) {
        try {
            const int result = kept.Prepare(connection, InsertText(count));
            if (result != SQLITE_OK)
                return SqliteResultToHResult(result);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    *statement = &kept;
    return S_OK;
}

HRESULT EdgeRowInserts::Insert(sqlite3* connection, std::span<const PendingRow> rows, int sharingMode)
{
    // 70 rows run as batches of 32, 32 and 6; an empty span returns S_OK without touching the
    // connection.
    while (!rows.empty()) {
        const std::size_t count = std::min(rows.size(), kMaxRows);
        SqliteStatement* insert = nullptr;
        HRESULT hr = StatementFor(connection, count, &insert);
        if (FAILED(hr))
            return hr;
        StatementScope scope(*insert);
        int result = insert->BindInt64(1, sharingMode);
        for (std::size_t row = 0; row < count && result == SQLITE_OK; ++row) {
            const PendingRow& pending = rows[row];
            const int first = static_cast<int>(2 + row * kColumnsPerRow);
            // Same order as the Edge columns in InsertText, less UpdateId.
            const std::int64_t values[kColumnsPerRow] = {pending.id, pending.parentId, pending.nameId, pending.valueId,
                                                         static_cast<std::int64_t>(pending.flags)};
            for (int column = 0; column < kColumnsPerRow && result == SQLITE_OK; ++column)
                result = insert->BindInt64(first + column, values[column]);
        }
        if (result == SQLITE_OK)
            result = insert->Step();
        if (FAILED(hr = SqliteResultToHResult(result)))
            return hr;
        rows = rows.subspan(count);
    }
    return S_OK;
}

void EdgeRowInserts::Clear()
{
    for (SqliteStatement& statement : statements_)
        statement.Finalize();
}
