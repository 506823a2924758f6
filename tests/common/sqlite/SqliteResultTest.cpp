#include "common/sqlite/SqliteResult.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(SqliteResultToHResult, MapsEveryKindOfCode)
{
    const struct {
        int result;
        HRESULT expected;
    } cases[] = {
        {SQLITE_OK, S_OK},
        {SQLITE_DONE, S_OK},
        {SQLITE_ROW, S_FALSE},
        {SQLITE_NOMEM, E_OUTOFMEMORY},
        {SQLITE_ERROR, MakeHResult(0x88890001)},
        {SQLITE_BUSY, MakeHResult(0x88890005)},
        {SQLITE_CONSTRAINT, MakeHResult(0x88890013)},
        {SQLITE_NOTADB, MakeHResult(0x8889001A)},
        {SQLITE_IOERR_READ, MakeHResult(0x8889010A)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqliteResultToHResult(c.result), c.expected) << "SQLite code " << c.result;
}
