#pragma once
// The statements built for Search and Browse requests, kept by their SQL text on the
// connection that prepared them, so that a text is compiled once and not once per
// request (the scanner searches the library for each imported file's album). Values
// are bound, so one text serves every request of its shape. A statement is out of
// the keep while a request steps it: a request nested inside another with the same
// text prepares its own. At most kKept texts are kept, the least recently used
// going first.
#include "common/sqlite/SqliteStatement.h"

#include <cstddef>
#include <list>
#include <string>
#include <utility>

class RequestStatements {
public:
    static constexpr std::size_t kKept = 16;

    // The kept statement of that text, reset; an empty one (to prepare) when none is kept.
    SqliteStatement Take(const std::string& sql);
    // Keeps a prepared statement, reset, for the next request of its text.
    void GiveBack(const std::string& sql, SqliteStatement statement);
    // Finalizes every kept statement; called before the connection closes.
    void Clear() { kept_.clear(); }

private:
    // Most recently given back first.
    std::list<std::pair<std::string, SqliteStatement>> kept_;
};

// One request's statement: taken from the keep and given back when the request is
// done, whatever way it ends.
class RequestStatementLease {
public:
    RequestStatementLease(RequestStatements& keep, const std::string& sql)
            : keep_(keep),
              sql_(sql),
              statement_(keep.Take(sql))
    {}
    ~RequestStatementLease()
    {
        if (statement_)
            keep_.GiveBack(sql_, std::move(statement_));
    }
    RequestStatementLease(const RequestStatementLease&) = delete;
    RequestStatementLease& operator=(const RequestStatementLease&) = delete;

    SqliteStatement& Statement() { return statement_; }

private:
    RequestStatements& keep_;
    const std::string sql_;
    SqliteStatement statement_;
};
