/*
 * Supplies SQLite with a text order that ignores ASCII case, using the same comparison that C++
 * callers reach directly.
 */
#include "common/sqlite/StringCmpCollation.h"

#include <sqlite3.h>

#include "platform/com/AsciiCase.h"

namespace {

int CollateStringCmp(void*, int leftLength, const void* left, int rightLength, const void* right)
{
    // The lengths are passed along because SQLite does not promise a terminating zero on collation
    // texts.
    return CompareStringCmp(std::string_view(static_cast<const char*>(left), static_cast<size_t>(leftLength)),
                            std::string_view(static_cast<const char*>(right), static_cast<size_t>(rightLength)));
}

}

int CompareStringCmp(std::string_view left, std::string_view right)
{
    return CompareIgnoringAsciiCase(left, right);
}

int RegisterStringCmpCollation(sqlite3* connection)
{
    // Collations belong to one connection, so each one that uses "stringcmp" needs its own
    // registration.
    return sqlite3_create_collation_v2(connection, "stringcmp", SQLITE_UTF8, nullptr, CollateStringCmp, nullptr);
}
