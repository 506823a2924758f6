#pragma once
// The FileProp table that every database of the system keeps: integer values under
// integer keys (schema state, counters, settings), read and written through the
// database's own prepared statements of these texts.
#include "common/sqlite/SqliteStatement.h"
#include "platform/com/HResult.h"

#include <sqlite3.h>

#include <cstdint>

inline constexpr const char* kSelectFilePropSql = "select Value from FileProp where Id = ?";
inline constexpr const char* kUpdateFilePropSql = "update FileProp set Value = ? where Id = ?";
inline constexpr const char* kInsertFilePropSql = "insert into FileProp (Value, Id) values (?, ?)";

struct FilePropStatements {
    SqliteStatement& select;
    SqliteStatement& update;
    SqliteStatement& insert;
};

// The key's value, 0 when the key is missing; a failed read is returned (value 0).
HRESULT ReadFileProp(SqliteStatement& select, std::int64_t key, std::int64_t* value);
// Updates the key's row, or inserts one when it is missing. The caller chooses the
// transaction: the select and the write are not atomic by themselves.
HRESULT WriteFileProp(const FilePropStatements& statements, std::int64_t key, std::int64_t value);
// Reads a key through a statement of its own, before the database's statements are
// prepared: a file without a FileProp table (a new, empty database) reads as 0 with
// S_OK; a read that fails otherwise (locked, damaged) returns its failure.
HRESULT ReadFilePropUnprepared(sqlite3* connection, std::int64_t key, std::int64_t* value);
