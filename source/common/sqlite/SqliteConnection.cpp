#include "common/sqlite/SqliteConnection.h"

int OpenSqliteConnection(const std::string& path, SqliteConnection* connection)
{
    connection->reset();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite hands out a handle even when the open fails; it must be closed either way.
    SqliteConnection owned(opened);
    if (result == SQLITE_OK)
        *connection = std::move(owned);
    return result;
}
