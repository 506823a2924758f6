#pragma once
// The pieces of statement text that Search and Browse share: text with its bound
// parameters, and the joins and order terms of their sort keys. Only fixed fragments
// and key indexes enter the text; every id and value is a parameter.
#include "common/sqlite/SqliteStatement.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using SqlParameter = std::variant<std::int64_t, std::wstring>;

// The Name id of a qualified name in any namespace, -1 when the library never saw it.
using NameIdLookup = std::function<HRESULT(std::wstring_view name, std::int64_t* id)>;

// A piece of statement text with the parameters of its "?" marks, in order.
struct SqlText {
    std::string text;
    std::vector<SqlParameter> parameters;

    SqlText& operator+=(std::string_view fragment)
    {
        text += fragment;
        return *this;
    }
    SqlText& Add(std::string_view fragment, SqlParameter parameter)
    {
        text += fragment;
        parameters.push_back(std::move(parameter));
        return *this;
    }
    SqlText& operator+=(const SqlText& other)
    {
        text += other.text;
        parameters.insert(parameters.end(), other.parameters.begin(), other.parameters.end());
        return *this;
    }
};

// The fragment with every "%d" replaced by the key's index.
std::string Keyed(std::string_view pattern, int index);

// How a key on a property orders: by the value's text, or by its place in the text
// order (ValueRanks), which needs no read of the text.
enum class ValueOrder { Text, Place };

// The left joins of a key on a property of object e: es%d, an element of the object of
// that property; esv%d, that element's attribute (or text, for the attribute id -1)
// row; for the order by text vs%d, its value. Binds the property id, then the
// attribute id. An object that holds the property twice comes once per element: it is
// sorted by its first element (the lowest id), and the reader of the rows keeps only
// that row (KeptOrder::KeepFirstElementRows).
void AddPropertySortJoins(SqlText& from, int index, std::int64_t propertyId, std::int64_t attributeId,
                          ValueOrder order);

// The joins of a key on the class of object e: cs%d is its class.
std::string ClassSortJoins(int index);

// The order term of a key: "cs%d.FullName", "vs%d.Value" or the place of the value of
// "esv%d.ValueId", then " asc" or " desc".
std::string SortKeyOrder(int index, bool byClass, bool ascending, ValueOrder order);

// A key on a property that the store orders by itself after reading the rows, by the
// places of their values (ValueRanks): the statement then has no "order by", which
// spares SQLite a call of valuerank and a sorter entry per row. column is the first of
// the key's two result columns: whether the object has no such value, then the value id.
struct PlaceSortColumn {
    int column = -1;
    bool ascending = true;

    bool operator==(const PlaceSortColumn&) const = default;
};

// The two result columns of a key that the store orders itself.
std::string PlaceSortSelect(int index);

// Binds the parameters to the statement's "?" marks in order; the first SQLite
// failure is returned.
int BindSqlParameters(SqliteStatement& statement, const std::vector<SqlParameter>& parameters);
