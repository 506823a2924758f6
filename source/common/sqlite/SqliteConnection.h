#pragma once
// An owned SQLite connection.
#include <sqlite3.h>

#include <memory>
#include <string>

struct SqliteConnectionCloser {
    // close_v2 lets a statement outlive the close by mistake without leaking the file.
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};

using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

// Opens (creating when missing) the database file at the UTF-8 path for reading and
// writing. Returns the SQLite result code; on failure the connection stays empty.
int OpenSqliteConnection(const std::string& path, SqliteConnection* connection);

// Makes a new, empty database give its free pages back to the file system. The setting
// takes effect only before the first table is created, and in a file that keeps a
// write-ahead log only through a vacuum, which is cheap while the file is empty. Only
// the file's size depends on it: a vacuum that cannot run now (another connection uses
// the file) is skipped.
void EnableAutoVacuum(sqlite3* connection);
