/*
 * Reduces a database path to one canonical spelling and builds the kernel object names from it, so
 * openers meet on the same objects.
 */
#include "medialib/store/StoreObjectNames.h"

#include "common/KernelObjects.h"
#include "platform/text/Utf.h"

#include <filesystem>
#include <system_error>

std::wstring CanonicalDatabasePath(std::wstring_view databasePath)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(WideToUtf8(databasePath), error);
    if (error)
        return std::wstring(databasePath);
    path = path.lexically_normal();
    // Resolving the folder alone lets this work before the database file exists, since canonical
    // fails on a missing path.
    std::filesystem::path folder = std::filesystem::canonical(path.parent_path(), error);
    if (error)
        folder = path.parent_path();
    return Utf8ToWide((folder / path.filename()).string());
}

std::wstring MakeSqlMutexName(std::wstring_view databasePath)
{
    return MakeObjectNameFromPath(L"LumaroSqlMutex", CanonicalDatabasePath(databasePath));
}

std::wstring MakeSqlSharedMemoryName(std::wstring_view databasePath)
{
    return MakeObjectNameFromPath(L"LumaroSqlSharedMemory", CanonicalDatabasePath(databasePath));
}
