/*
 * Wraps one sqlite3_stmt, which this object alone owns and finalizes. Parameters are numbered from
 * 1 but columns from 0, and columns are readable only after Step has returned SQLITE_ROW. Bound
 * values outlive a Reset, so a reused statement keeps old values wherever nothing new is bound.
 */
#include "common/sqlite/SqliteStatement.h"

#include "platform/text/Utf.h"

#include <new>
#include <utility>

SqliteStatement::~SqliteStatement()
{
    Finalize();
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : statement(std::exchange(other.statement, nullptr))
{}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalize the statement it is meant to keep.
    if (this != &other) {
        Finalize();
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

int SqliteStatement::Prepare(sqlite3* connection, std::string_view sql)
{
    // Preparing again replaces the old statement, which would otherwise leak.
    Finalize();
    return sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
}

void SqliteStatement::Finalize()
{
    // The member is null before the handle is freed, so a repeated call is harmless: SQLite
    // ignores a null statement.
    sqlite3_finalize(std::exchange(statement, nullptr));
}

int SqliteStatement::Reset()
{
    // Returns the error of the last step if that failed, so a nonzero code does not mean the reset
    // itself failed.
    return sqlite3_reset(statement);
}

int SqliteStatement::BindInt(int index, std::int32_t value)
{
    return sqlite3_bind_int(statement, index, value);
}

int SqliteStatement::BindInt64(int index, std::int64_t value)
{
    return sqlite3_bind_int64(statement, index, value);
}

int SqliteStatement::BindText(int index, std::wstring_view text)
{
    std::string utf8;
    try {
        utf8 = WideToUtf8(text);
    } catch (const std::bad_alloc&) {
        // Reports the failed conversion as a result code, like the other bind failures.
        return SQLITE_NOMEM;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed on
    // return.
    return sqlite3_bind_text64(statement, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::BindBlob(int index, std::span<const std::uint8_t> bytes)
{
    // A null pointer would bind NULL; an empty blob is still a blob.
    static const std::uint8_t empty = 0;
    return sqlite3_bind_blob64(statement, index, bytes.empty() ? &empty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

int SqliteStatement::Step()
{
    return sqlite3_step(statement);
}

std::int32_t SqliteStatement::ColumnInt(int column) const
{
    return sqlite3_column_int(statement, column);
}

std::int64_t SqliteStatement::ColumnInt64(int column) const
{
    return sqlite3_column_int64(statement, column);
}

std::wstring SqliteStatement::ColumnText(int column) const
{
    return Utf8ToWide(ColumnUtf8(column));
}

std::string_view SqliteStatement::ColumnUtf8(int column) const
{
    // The text must be fetched before its length: the fetch may convert the value to UTF-8, and
    // the byte count has to describe the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    if (text == nullptr)
        return {};
    return std::string_view(text, static_cast<size_t>(length));
}

std::span<const std::uint8_t> SqliteStatement::ColumnBlob(int column) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    if (bytes == nullptr)
        return {};
    return {bytes, static_cast<size_t>(length)};
}

int StepOnce(sqlite3* connection, std::string_view sql)
{
    SqliteStatement statement;
    const int result = statement.Prepare(connection, sql);
    if (result != SQLITE_OK)
        return result;
    const int stepped = statement.Step();
    return stepped == SQLITE_DONE || stepped == SQLITE_ROW ? SQLITE_OK : stepped;
}
