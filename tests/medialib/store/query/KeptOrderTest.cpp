// A sorted statement yields an object once per combination of its elements of the
// keys' properties; the order keeps the object at its row of first elements only. Rows
// that the store sorts itself keep their order among equals.
#include "medialib/store/query/KeptOrderCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TestOrderRow {
    std::int64_t id = -1;
};

// Rows as (object id, leading ids...) with two keys.
KeptOrder<TestOrderRow> TwoKeyOrder(const std::vector<std::vector<std::int64_t>>& rows)
{
    KeptOrder<TestOrderRow> order;
    order.keyCount = 2;
    for (const auto& row : rows) {
        order.rows.push_back({row[0]});
        order.leadingIds.insert(order.leadingIds.end(), row.begin() + 1, row.end());
    }
    return order;
}

std::vector<std::vector<std::int64_t>> RowsOf(const KeptOrder<TestOrderRow>& order)
{
    std::vector<std::vector<std::int64_t>> rows;
    for (std::size_t i = 0; i < order.rows.size(); ++i) {
        const auto ids = order.LeadingIds(i);
        rows.push_back({order.rows[i].id, ids[0], ids[1]});
    }
    return rows;
}

TEST(KeptOrder, AnObjectStaysOnceAtItsRowOfFirstElements)
{
    struct Case {
        std::string name;
        std::vector<std::vector<std::int64_t>> rows;
        std::vector<std::vector<std::int64_t>> kept;
    };
    const std::vector<Case> cases = {
        {"single rows stay as they are",
         {{1, 10, 20}, {2, 11, -1}, {3, -1, -1}},
         {{1, 10, 20}, {2, 11, -1}, {3, -1, -1}}},
        {"two elements of each key: the lowest of both, wherever it lies",
         {{7, 12, 30}, {1, 10, 20}, {7, 11, 31}, {7, 11, 30}, {2, 13, 21}, {7, 12, 31}},
         {{1, 10, 20}, {7, 11, 30}, {2, 13, 21}}},
        {"a missing property on one key", {{4, -1, 6}, {5, 1, 2}, {4, -1, 5}}, {{5, 1, 2}, {4, -1, 5}}},
        {"rows alike keep the earlier", {{8, 3, 4}, {9, 1, 1}, {8, 3, 4}}, {{8, 3, 4}, {9, 1, 1}}},
    };
    for (const Case& c : cases) {
        KeptOrder<TestOrderRow> reading = TwoKeyOrder(c.rows);
        reading.KeepFirstElementRows();
        KeptOrder<TestOrderRow> kept;
        kept.CopyRowsOf(reading);
        EXPECT_EQ(RowsOf(kept), c.kept) << c.name;
    }
}

// Rows read in id order hold each object once; a repeated or lower id may be a second
// row of an object read before.
TEST(KeptOrder, IdsAscendingOnlyWhenEachRowGoesUp)
{
    EXPECT_TRUE(TwoKeyOrder({}).IdsAscending());
    EXPECT_TRUE(TwoKeyOrder({{1, 10, 20}, {2, 11, 21}, {9, 12, 22}}).IdsAscending());
    EXPECT_FALSE(TwoKeyOrder({{1, 10, 20}, {1, 11, 21}, {2, 12, 22}}).IdsAscending());
    EXPECT_FALSE(TwoKeyOrder({{3, 10, 20}, {2, 11, 21}}).IdsAscending());
}

// Rows sorted by their values keep their leading ids, and rows of equal values keep
// the order they were read in, as SQLite's sorter keeps them.
TEST(KeptOrder, SortedRowsAreStableAndCarryTheirLeadingIds)
{
    KeptOrder<TestOrderRow> order = TwoKeyOrder({{1, 10, 20}, {2, 11, 21}, {3, 12, 22}, {4, 13, 23}, {5, 14, 24}});
    // Two values per row: a place up, then a place down (negated); 0 is a missing value.
    const std::vector<std::int64_t> values = {2, -1, 1, -3, 2, -2, 1, -3, 0, 0};
    order.SortRows(values, 2);
    EXPECT_EQ(
        RowsOf(order),
        (std::vector<std::vector<std::int64_t>>{{5, 14, 24}, {2, 11, 21}, {4, 13, 23}, {3, 12, 22}, {1, 10, 20}}));
}

// A single key orders as a stable sort of its values, whether they lie close together
// (counted) or far apart (sorted).
TEST(KeptOrder, ASingleKeyOrdersStablyWhateverTheSpreadOfItsValues)
{
    const std::vector<std::vector<std::int64_t>> cases = {
        {3, -1, 2, 0, 3, -1, 1, 0, 2},
        {-7, -7, -3, -9, -3, -7},
        {1000000, 5, -2000000, 5, 1000000, 0},
        {4},
    };
    for (const auto& values : cases) {
        std::vector<std::vector<std::int64_t>> rows;
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(i) + 100, -1});
        KeptOrder<TestOrderRow> order = TwoKeyOrder(rows);
        order.SortRows(values, 1);

        std::vector<std::size_t> expected(values.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        std::vector<std::vector<std::int64_t>> expectedRows;
        for (const std::size_t i : expected)
            expectedRows.push_back(rows[i]);
        EXPECT_EQ(RowsOf(order), expectedRows);
    }
}

} // namespace
