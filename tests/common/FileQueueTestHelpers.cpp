/*
 * Reads the queue's two files without going through the queue: integers and UTF-16 names from the
 * bytes of the block, rows from the database over a connection of its own. Bad input comes back as
 * a value, such as 0, a fallback or an error text, which then fails the caller's comparison. The
 * mutex name and the sessions are built here too, so that all tests use the same ones.
 */
#include "FileQueueTestHelpers.h"

#include "common/KernelObjects.h"
#include "common/sqlite/StringCmpCollation.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

namespace queue_test {

std::wstring TemporaryFolder::Base(const std::string& name) const
{
    return Utf8ToWide(File(name));
}

// Byte i is shifted up by 8 * i, so 10 27 followed by zeros gives 10000. Bytes past the end count
// as 0, and a block that is too short reads as zero.
LONGLONG Int64At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8 && offset + i < bytes.size(); ++i)
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return static_cast<LONGLONG>(value);
}

// Drops the upper four bytes, which belong to the next field: at offset 16 they are the paused
// flag at 20.
DWORD Int32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return static_cast<DWORD>(Int64At(bytes, offset) & 0xFFFFFFFF);
}

std::u16string UnitsAt(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t count)
{
    std::u16string units;
    for (std::size_t i = 0; i < count && offset + 2 * i + 1 < bytes.size(); ++i) {
        // The low byte comes first: 3D D8 gives 0xD83D. The loop needs both bytes of a unit to be
        // there.
        const auto unit = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
        if (unit == 0)
            break;
        units += unit;
    }
    return units;
}

QueueDatabase::QueueDatabase(const std::string& path)
{
    if (OpenSqliteConnection(path, &connection) == SQLITE_OK) {
        // Lets a statement wait up to ten seconds for a lock the queue holds instead of failing at
        // once.
        sqlite3_busy_timeout(connection.get(), 10000);
        RegisterStringCmpCollation(connection.get());
    }
}

int QueueDatabase::Exec(const std::string& sql)
{
    return sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, nullptr);
}

// A statement that does not compile gives the fallback as well, so choose one that the expected
// result cannot equal. Finalizing a null statement does nothing.
LONGLONG QueueDatabase::Integer(const std::string& sql, LONGLONG fallback)
{
    sqlite3_stmt* statement = nullptr;
    LONGLONG value = fallback;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

std::string QueueDatabase::Rows(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string rows;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return "<" + std::string(sqlite3_errmsg(connection.get())) + ">";
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (column > 0)
                rows += "|";
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // A null column is kept apart from an empty string. The text is copied at once, since
            // SQLite's pointer ends with the next step.
            rows += text != nullptr ? text : "<null>";
        }
        rows += ";";
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string QueueDatabase::Snapshot()
{
    return Rows("select Id, Value from FileProp order by Id") + "/" + Rows("select * from Queue order by Id");
}

std::wstring QueueMutexName(const std::string& blockPath)
{
    // Must be built exactly as the queue does it, from the full path including the .dat name.
    return MakeObjectNameFromPath(L"LumaroSharedMutex", Utf8ToWide(blockPath));
}

GUID Session(std::uint32_t n)
{
    GUID session = MakeGuid("1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F0");
    // Only Data1 changes: Session(1) starts with 1F2E3D4D, Session(2) with 1F2E3D4E.
    session.Data1 += n;
    return session;
}

}
