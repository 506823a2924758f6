#pragma once
// A prepared statement kept for the life of its connection and used as
// reset, bind, step, reset. Texts travel as UTF-8 and are copied when bound.
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Returns the SQLite result code; the statement stays empty on failure.
    int Prepare(sqlite3* connection, std::string_view sql);
    void Finalize();
    explicit operator bool() const { return statement != nullptr; }

    int Reset();
    int BindInt(int index, std::int32_t value);
    int BindInt64(int index, std::int64_t value);
    int BindText(int index, std::wstring_view text);
    // The bytes are copied when bound.
    int BindBlob(int index, std::span<const std::uint8_t> bytes);
    int Step();

    std::int32_t ColumnInt(int column) const;
    std::int64_t ColumnInt64(int column) const;
    std::wstring ColumnText(int column) const;
    // The text as SQLite holds it (UTF-8), empty for NULL; valid until the next step,
    // reset or read of the same column.
    std::string_view ColumnUtf8(int column) const;
    // Valid until the next step, reset or read of the same column.
    std::span<const std::uint8_t> ColumnBlob(int column) const;

private:
    sqlite3_stmt* statement = nullptr;
};

// Resets the statement on entry and on every way out, so that no statement keeps a
// read lock or a half-read result between operations.
class StatementScope {
public:
    explicit StatementScope(SqliteStatement& statement) : statement(statement) { statement.Reset(); }
    ~StatementScope() { statement.Reset(); }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    SqliteStatement& statement;
};

// Prepares the statement and steps it once, leaving any row unread: SQLITE_OK, or the
// code of the failing prepare or step. For schema statements run one after another.
int StepOnce(sqlite3* connection, std::string_view sql);
