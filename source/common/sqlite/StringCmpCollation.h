#pragma once
// The "stringcmp" collation of the queue and cache tables: texts compare without
// regard to the case of ASCII letters; all other bytes compare as they are.
#include <string_view>

struct sqlite3;

// Compares over the shorter text; when that much is equal, the shorter text sorts
// first. Returns <0, 0 or >0. The process locale plays no part: an index that several
// processes share must sort the same everywhere.
int CompareStringCmp(std::string_view left, std::string_view right);

// Registers "stringcmp" for UTF-8 on the connection; returns the SQLite result code.
int RegisterStringCmpCollation(sqlite3* connection);
