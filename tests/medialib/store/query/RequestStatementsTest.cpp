// The statements kept for requests: a text gets back its own prepared statement, a
// request nested in one of the same text never shares the statement being stepped,
// and the keep holds a bounded number of texts.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "medialib/store/query/RequestStatements.h"

namespace {

// sqlite3_close refuses with SQLITE_BUSY while a prepared statement of the connection is left, so
// the statements have to be gone before this runs.
struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

class RequestStatementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        connection_.reset(raw);
    }

    // A lease's statement, prepared when the keep had none.
    SqliteStatement& Prepared(RequestStatementLease& lease, const std::string& sql)
    {
        // A lease that found a kept statement comes with it compiled. An empty one is prepared
        // here, and the keep gets that statement when the lease ends.
        if (!lease.Statement()) {
            EXPECT_EQ(lease.Statement().Prepare(connection_.get(), sql), SQLITE_OK);
        }
        return lease.Statement();
    }

    // Members are destroyed in reverse order, so keep_ lets go of its statements before the
    // connection closes. Swapping the two would break that.
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    RequestStatements keep_;
};

TEST_F(RequestStatementsTest, ATextGetsItsOwnStatementBackAndANestedRequestAnotherOne)
{
    const std::string sql = "select ?1 + 1";
    {
        RequestStatementLease lease(keep_, sql);
        EXPECT_FALSE(lease.Statement()) << "nothing kept yet";
        SqliteStatement& outer = Prepared(lease, sql);
        ASSERT_EQ(outer.BindInt(1, 1), SQLITE_OK);
        // The outer statement now stands on its row, which must still read 1 + 1 = 2 after the
        // nested lease has bound 41 and stepped its own.
        ASSERT_EQ(outer.Step(), SQLITE_ROW);
        {
            RequestStatementLease nested(keep_, sql);
            EXPECT_FALSE(nested.Statement()) << "the outer request's statement is still being stepped";
            SqliteStatement& inner = Prepared(nested, sql);
            ASSERT_EQ(inner.BindInt(1, 41), SQLITE_OK);
            ASSERT_EQ(inner.Step(), SQLITE_ROW);
            EXPECT_EQ(inner.ColumnInt(0), 42);
        }
        EXPECT_EQ(outer.ColumnInt(0), 2);
    }
    // Both leases of the block have ended by now, so the text has a statement in the keep again.
    RequestStatementLease again(keep_, sql);
    ASSERT_TRUE(again.Statement()) << "the statement was not kept";
    ASSERT_EQ(again.Statement().BindInt(1, 9), SQLITE_OK);
    ASSERT_EQ(again.Statement().Step(), SQLITE_ROW) << "a kept statement comes back reset";
    EXPECT_EQ(again.Statement().ColumnInt(0), 10);

    RequestStatementLease other(keep_, "select 2");
    EXPECT_FALSE(other.Statement()) << "another text has a statement of its own";
}

TEST_F(RequestStatementsTest, TheLeastRecentlyUsedTextsLeaveTheKeepFirst)
{
    const auto text = [](std::size_t i) { return "select " + std::to_string(i); };
    // The bound is inclusive, so kKept + 1 texts pass through the keep: text 0 is the one too
    // many, and texts 1 to kKept stay.
    for (std::size_t i = 0; i <= RequestStatements::kKept; ++i) {
        RequestStatementLease lease(keep_, text(i));
        Prepared(lease, text(i));
    }
    EXPECT_FALSE(keep_.Take(text(0))) << "more than kKept texts were kept";
    EXPECT_TRUE(keep_.Take(text(1)));
    EXPECT_TRUE(keep_.Take(text(RequestStatements::kKept)));
    keep_.Clear();
    EXPECT_FALSE(keep_.Take(text(2)));
}

} // namespace
