#include "common/sqlite/StringCmpCollation.h"
#include "common/sqlite/SqliteConnection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

}

TEST(StringCmpCollation, ComparesAsciiWithoutCaseAndShorterFirst)
{
    const struct {
        std::string left;
        std::string right;
        int expected;
    } cases[] = {
        {"C:\\A.MP3", "c:\\a.mp3", 0},
        {"abc", "abcd", -1},
        {"ABCD", "abc", 1},
        {"", "", 0},
        {"", "a", -1},
        {"abd", "ABCZ", 1},
        // Letters fold to lower case, so "_" (0x5F) sorts before every letter.
        {"_", "A", -1},
        // Only ASCII letters fold: "ä" and "Ä" stay different.
        {"\xC3\xA4", "\xC3\x84", 1},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9", 0},
        {"a\xF0\x9F\x98\x80", "A\xF0\x9F\x98\x80", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareStringCmp(c.left, c.right)), c.expected) << c.left << " vs " << c.right;
        EXPECT_EQ(Sign(CompareStringCmp(c.right, c.left)), -c.expected) << c.right << " vs " << c.left;
    }
}

TEST(StringCmpCollation, IsRegisteredForSqlite)
{
    SqliteConnection connection;
    ASSERT_EQ(OpenSqliteConnection(":memory:", &connection), SQLITE_OK);
    ASSERT_EQ(RegisterStringCmpCollation(connection.get()), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(connection.get(),
                           "create table T (Name not NULL collate stringcmp);"
                           "insert into T values ('C:\\A.MP3'), ('abcd'), ('abc'), ('\xC3\x84');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    std::string order;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection.get(), "select Name from T where Name <> 'c:\\a.mp3' order by Name", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        order += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + "|";
    sqlite3_finalize(statement);
    EXPECT_EQ(order, "abc|abcd|\xC3\x84|");
}
