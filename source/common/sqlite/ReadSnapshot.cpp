#include "common/sqlite/ReadSnapshot.h"

ReadSnapshot::ReadSnapshot(sqlite3* connection)
{
    if (connection && sqlite3_get_autocommit(connection) != 0
        && sqlite3_exec(connection, "begin deferred transaction", nullptr, nullptr, nullptr) == SQLITE_OK)
        connection_ = connection;
}

ReadSnapshot::~ReadSnapshot()
{
    if (!connection_)
        return;
    // Nothing was written: a commit only lets the read lock go. Should it fail, the
    // rollback ends the transaction all the same.
    if (sqlite3_exec(connection_, "commit transaction", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(connection_, "rollback transaction", nullptr, nullptr, nullptr);
}
