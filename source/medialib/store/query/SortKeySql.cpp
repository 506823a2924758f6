/*
 * Builds the join, select and order fragments of a sort key by writing its index into the table
 * aliases, so that several keys can join the same tables in one statement, and binds the finished
 * parameter list. An order term names aliases that the key's join fragment brings in, so both must
 * be made with the same index and value order.
 */
#include "medialib/store/query/SortKeySql.h"

#include <type_traits>

std::string Keyed(std::string_view pattern, int index)
{
    const std::string number = std::to_string(index);
    std::string text;
    for (std::size_t position = 0; position < pattern.size(); ++position) {
        // compare clips at the end of the pattern, so a lone "%" there is copied as text. With
        // index 2, "es%d.Id" becomes "es2.Id".
        if (pattern.compare(position, 2, "%d") == 0) {
            text += number;
            ++position;
        } else {
            text += pattern[position];
        }
    }
    return text;
}

void AddPropertySortJoins(SqlText& from, int index, std::int64_t propertyId, std::int64_t attributeId, ValueOrder order)
{
    from.Add(Keyed(" left join Edge as es%d on es%d.ParentId = e.Id and es%d.NameId = ? ", index), propertyId);
    from.Add(Keyed("left join Edge as esv%d on esv%d.ParentId = es%d.Id and esv%d.NameId = ? ", index), attributeId);
    // By place, the value id in esv%d is enough, which spares the join to the text.
    if (order == ValueOrder::Text)
        from += Keyed("left join Value as vs%d on vs%d.Id = esv%d.ValueId ", index);
}

std::string ClassSortJoins(int index)
{
    // Unlike the left joins of a property key, these inner joins drop an object that has no
    // EdgeClass row.
    return Keyed(" inner join EdgeClass as ecs%d on ecs%d.Id = e.Id "
                 "inner join Class as cs%d on ecs%d.ClassId = cs%d.Id ",
                 index);
}

std::string SortKeyOrder(int index, bool byClass, bool ascending, ValueOrder order)
{
    std::string term;
    if (byClass)
        term = Keyed("cs%d.FullName", index);
    else if (order == ValueOrder::Text)
        term = Keyed("vs%d.Value", index);
    else
        term = Keyed("valuerank(esv%d.ValueId)", index);
    term += ascending ? " asc" : " desc";
    return term;
}

std::string PlaceSortSelect(int index)
{
    return Keyed(", esv%d.ValueId isnull, esv%d.ValueId", index);
}

int BindSqlParameters(SqliteStatement& statement, const std::vector<SqlParameter>& parameters)
{
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i) + 1;
        const int result = std::visit(
            [&](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>)
                    return statement.BindInt64(index, value);
                else
                    return statement.BindText(index, value);
            },
            parameters[i]);
        if (result != SQLITE_OK)
            return result;
    }
    return SQLITE_OK;
}
