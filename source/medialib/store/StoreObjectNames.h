#pragma once
// The names of the SQL mutex and the shared block of a library database. They are
// formed from the file's canonical path, so that every spelling of one file (through
// a symbolic link, relative, with a doubled "/") names the same objects.
#include <string>
#include <string_view>

// The real path of the file's folder followed by the file name; a folder that does
// not exist keeps the absolute, lexically normalised form.
std::wstring CanonicalDatabasePath(std::wstring_view databasePath);

// "LumaroSqlMutex" + the canonical path with every "/" replaced by "_".
std::wstring MakeSqlMutexName(std::wstring_view databasePath);
// "LumaroSqlSharedMemory" + the same.
std::wstring MakeSqlSharedMemoryName(std::wstring_view databasePath);
