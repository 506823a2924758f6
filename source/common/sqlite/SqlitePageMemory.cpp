#include "common/sqlite/SqlitePageMemory.h"

#include <sqlite3.h>

void TakeSqlitePagesOnDemand()
{
    // No buffer of its own and no starting block: pages come from sqlite3_malloc.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}
