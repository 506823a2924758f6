// The places of a property's values in the collation order: texts that the collation
// finds equal share a place, the places follow the changes of the library, and a
// statement that meets a value without a place fails instead of misplacing it.
#include "medialib/store/query/ValueRanks.h"

#include "common/sqlite/SqliteStatement.h"
#include "medialib/store/LocaleCollation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>

namespace {

constexpr LCID kEnglish = 1033;
constexpr std::int64_t kTitle = 5;
constexpr std::int64_t kArtist = 6;

int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Value id to place, for the values of the title, by the function as a statement calls it.
std::map<std::int64_t, std::int64_t> TitlePlaces(sqlite3* db)
{
    std::map<std::int64_t, std::int64_t> places;
    SqliteStatement select;
    EXPECT_EQ(select.Prepare(db, "select Id, valuerank(Id) from Value where PropId = 5"), SQLITE_OK);
    while (select.Step() == SQLITE_ROW)
        places[select.ColumnInt64(0)] = select.ColumnInt64(1);
    return places;
}

TEST(ValueRanks, PlacesFollowTheCollationAndAValueWithoutOneFailsTheStatement)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    ASSERT_EQ(RegisterLocaleCollation(raw, kEnglish), SQLITE_OK);
    ValueRanks ranks;
    ASSERT_EQ(ValueRanks::RegisterFunction(raw, &ranks), SQLITE_OK);
    ASSERT_EQ(Exec(raw,
                   "create table Value (Id INTEGER NOT NULL PRIMARY KEY, Value NOT NULL collate localecmp, "
                   "PropId int NOT NULL, AttribId int NOT NULL, cRef int NOT NULL);"
                   "create index Value_PropId_AttribId_Value_idx on Value (PropId, AttribId, Value);"
                   "insert into Value values (1, 'b', 5, -1, 1), (2, 'B', 5, -1, 1), (3, 'a', 5, -1, 1), "
                   "(4, '10', 5, -1, 1), (5, '9', 5, -1, 1), (6, 'a', 6, -1, 1)"),
              SQLITE_OK);

    // Numbers by value before words, words without regard to case.
    ASSERT_EQ(ranks.Prepare(raw, kEnglish, 1, kTitle, -1), S_OK);
    EXPECT_EQ(TitlePlaces(raw), (std::map<std::int64_t, std::int64_t>{{1, 4}, {2, 4}, {3, 3}, {4, 2}, {5, 1}}));
    EXPECT_FALSE(ranks.Missed());

    // A null has no place to look for; a value of a property whose places were not read
    // fails the statement.
    SqliteStatement select;
    ASSERT_EQ(select.Prepare(raw, "select valuerank(null)"), SQLITE_OK);
    EXPECT_EQ(select.Step(), SQLITE_ROW);
    ASSERT_EQ(select.Prepare(raw, "select valuerank(6)"), SQLITE_OK);
    EXPECT_EQ(select.Step(), SQLITE_ERROR);
    EXPECT_TRUE(ranks.Missed());
    ASSERT_EQ(ranks.Prepare(raw, kEnglish, 1, kArtist, -1), S_OK);
    EXPECT_FALSE(ranks.Missed());
    ASSERT_EQ(select.Prepare(raw, "select valuerank(6)"), SQLITE_OK);
    EXPECT_EQ(select.Step(), SQLITE_ROW);
    EXPECT_EQ(select.ColumnInt64(0), 1);

    // A value added since the places were read has none until the counter moves on.
    ASSERT_EQ(Exec(raw, "insert into Value values (7, 'A', 5, -1, 1), (8, '0', 5, -1, 1)"), SQLITE_OK);
    ASSERT_EQ(ranks.Prepare(raw, kEnglish, 1, kTitle, -1), S_OK);
    ASSERT_EQ(select.Prepare(raw, "select count(*) from Value where valuerank(Id) > 0 and PropId = 5"), SQLITE_OK);
    EXPECT_EQ(select.Step(), SQLITE_ERROR);
    ASSERT_EQ(ranks.Prepare(raw, kEnglish, 2, kTitle, -1), S_OK);
    EXPECT_EQ(TitlePlaces(raw),
              (std::map<std::int64_t, std::int64_t>{{1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {7, 4}, {8, 1}}));

    // Ids far apart keep their places too.
    ASSERT_EQ(Exec(raw, "insert into Value values (9000000000, 'c', 5, -1, 1)"), SQLITE_OK);
    ASSERT_EQ(ranks.Prepare(raw, kEnglish, 3, kTitle, -1), S_OK);
    EXPECT_EQ(TitlePlaces(raw)[9000000000], 6);
    EXPECT_EQ(TitlePlaces(raw)[1], 5);
}

}
