#include "common/sqlite/StringCmpCollation.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

unsigned char FoldAsciiCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CollateStringCmp(void*, int leftLength, const void* left, int rightLength, const void* right)
{
    return CompareStringCmp(
        std::string_view(static_cast<const char*>(left), static_cast<size_t>(leftLength)),
        std::string_view(static_cast<const char*>(right), static_cast<size_t>(rightLength)));
}

}

int CompareStringCmp(std::string_view left, std::string_view right)
{
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char a = FoldAsciiCase(static_cast<unsigned char>(left[i]));
        const unsigned char b = FoldAsciiCase(static_cast<unsigned char>(right[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

int RegisterStringCmpCollation(sqlite3* connection)
{
    return sqlite3_create_collation_v2(connection, "stringcmp", SQLITE_UTF8, nullptr,
                                       CollateStringCmp, nullptr);
}
