#pragma once
// The Edge inserts of an import: up to kMaxRows rows go into one INSERT statement, so
// that an object's rows cost a few statement runs instead of one each. A statement per
// row count is prepared on first use and kept until Clear, which must run before the
// connection closes.
#include "common/sqlite/SqliteStatement.h"
#include "medialib/store/import/ImportFrame.h"
#include "platform/com/HResult.h"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <span>

class EdgeRowInserts {
public:
    static constexpr std::size_t kMaxRows = 32;

    // Inserts the rows in their order, each with the sharing mode.
    HRESULT Insert(sqlite3* connection, std::span<const PendingRow> rows, int sharingMode);
    void Clear();

private:
    // The statement inserting that many rows, prepared when first asked for.
    HRESULT StatementFor(sqlite3* connection, std::size_t count, SqliteStatement** statement);

    std::array<SqliteStatement, kMaxRows> statements_;
};
