#include "common/sqlite/SqliteResult.h"

#include "common/DiskFull.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(SqliteResultToHResult, MapsEveryKindOfCode)
{
    const struct {
        int result;
        HRESULT expected;
    } cases[] = {
        // One disk-full result whatever reported it (0x80070070), counted for the callers
        // that look past their callees' errors.
        {SQLITE_FULL, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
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
    for (const auto& c : cases) {
        const DiskFullWatch diskFull;
        EXPECT_EQ(SqliteResultToHResult(c.result), c.expected) << "SQLite code " << c.result;
        EXPECT_EQ(diskFull.Seen(), c.result == SQLITE_FULL) << "SQLite code " << c.result;
    }
}
