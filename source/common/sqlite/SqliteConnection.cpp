#include "common/sqlite/SqliteConnection.h"

namespace {

// The library, the import queue and the caches are written by one process while others
// read them. A write-ahead log lets readers go on during a write, and with "normal"
// syncing a commit writes the log without waiting for the disk: only checkpoints sync.
// A process that dies keeps every commit it made; a power cut may take back the last
// ones, never the file's consistency. The log is copied back into the file (and synced)
// once it holds about 40 MB, so an import syncs once per some hundreds of files; after
// that copy the log file is cut back to 4 MB. A file that cannot switch now (another
// connection holds it) stays as it is and switches at a later open.
void UseWriteAheadLog(sqlite3* connection)
{
    for (const char* pragma : {"pragma journal_mode = wal", "pragma synchronous = normal",
                               "pragma wal_autocheckpoint = 10000", "pragma journal_size_limit = 4194304"})
        sqlite3_exec(connection, pragma, nullptr, nullptr, nullptr);
}

} // namespace

void EnableAutoVacuum(sqlite3* connection)
{
    sqlite3_exec(connection, "pragma auto_vacuum = 1; vacuum", nullptr, nullptr, nullptr);
}

int OpenSqliteConnection(const std::string& path, SqliteConnection* connection)
{
    connection->reset();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite hands out a handle even when the open fails; it must be closed either way.
    SqliteConnection owned(opened);
    if (result == SQLITE_OK) {
        UseWriteAheadLog(opened);
        *connection = std::move(owned);
    }
    return result;
}
