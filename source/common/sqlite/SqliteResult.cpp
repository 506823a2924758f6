/*
 * Translates SQLite result codes so that FAILED is false for both a row and a finished statement.
 */
#include "common/sqlite/SqliteResult.h"

#include "common/DiskFull.h"

#include <sqlite3.h>

HRESULT SqliteResultToHResult(int result)
{
    switch (result) {
    case SQLITE_OK:
    case SQLITE_DONE:
        return S_OK;
    case SQLITE_ROW:
        return S_FALSE;
    case SQLITE_NOMEM:
        return E_OUTOFMEMORY;
    case SQLITE_FULL:
        return NoteDiskFull();
    default:
        // The high bit makes the result a failure: 5 (BUSY) becomes 0x88890005.
        return MakeHResult(0x88890000u | static_cast<std::uint32_t>(result));
    }
}
