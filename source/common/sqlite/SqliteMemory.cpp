#include "common/sqlite/SqliteMemory.h"

#include <sqlite3.h>

void ConfigureSqliteMemory()
{
    // No buffer of its own and no starting block: pages come from sqlite3_malloc.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
