/*
 * Lends statements out of a list searched by SQL text from the newest entry on.
 */
#include "medialib/store/query/RequestStatements.h"

SqliteStatement RequestStatements::Take(const std::string& sql)
{
    for (auto entry = kept_.begin(); entry != kept_.end(); ++entry) {
        if (entry->first == sql) {
            SqliteStatement statement = std::move(entry->second);
            kept_.erase(entry);
            return statement;
        }
    }
    return {};
}

// Nested requests of one text can leave two entries, and each counts towards kKept.
void RequestStatements::GiveBack(const std::string& sql, SqliteStatement statement)
{
    statement.Reset();
    kept_.emplace_front(sql, std::move(statement));
    if (kept_.size() > kKept)
        kept_.pop_back();
}
