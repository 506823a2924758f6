#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"

#include <algorithm>
#include <new>
#include <vector>

HRESULT MediaStore::ListsPropertyValue(std::int64_t objectId, std::int64_t nameId, std::wstring_view text, bool exact,
                                       bool* listed)
{
    *listed = false;
    // Outside a transaction, or in one that SQLite rolled back on an error, another
    // writer may have changed the rows.
    const bool cacheHolds = inTransaction && !sqlite3_get_autocommit(connection.get());
    try {
        if (cacheHolds && listedValues.Holds(objectId, nameId, text, exact)) {
            *listed = true;
            return S_OK;
        }
    } catch (const std::bad_alloc&) {
        // Read from the rows instead.
    }
    const HRESULT hr = ReadListsPropertyValue(objectId, nameId, text, exact, listed);
    if (SUCCEEDED(hr) && *listed && cacheHolds) {
        try {
            listedValues.Add(objectId, nameId, text, exact);
        } catch (const std::bad_alloc&) {
            // The listing is only not cached.
        }
    }
    return hr;
}

HRESULT MediaStore::ReadListsPropertyValue(std::int64_t objectId, std::int64_t nameId, std::wstring_view text,
                                           bool exact, bool* listed)
{
    try {
        // The values the text stands for: the collation finds "Rock" and "rock" equal.
        std::vector<std::int64_t> values;
        std::int64_t holders = 0;
        HRESULT hr = ForEachRow(
            Statement(StoreSql::SelectValue),
            [&](SqliteStatement& row) {
                if (exact && row.ColumnText(2) != text)
                    return;
                values.push_back(row.ColumnInt64(0));
                holders += row.ColumnInt64(1);
            },
            nameId, std::int64_t{-1}, text);
        if (FAILED(hr) || values.empty())
            return hr;

        // The shorter side is walked: the object's properties of the name, or the rows
        // that hold the values. A compilation's album may list thousands of artists, and
        // a genre or an artist may be held by thousands of tracks; the object's side is
        // counted only as far as the value's.
        std::int64_t properties = 0;
        {
            SqliteStatement& count = Statement(StoreSql::CountPropertiesUpTo);
            StatementScope scope(count);
            if ((hr = BindAndStep(count, objectId, nameId, holders)) != S_FALSE)
                return FAILED(hr) ? hr : E_UNEXPECTED;
            properties = count.ColumnInt64(0);
        }
        if (properties < holders) {
            return ForEachRowWhile(
                Statement(StoreSql::SelectPropertyValueIds),
                [&](SqliteStatement& row) {
                    *listed = std::find(values.begin(), values.end(), row.ColumnInt64(0)) != values.end();
                    return !*listed;
                },
                objectId, nameId);
        }
        for (const std::int64_t value : values) {
            SqliteStatement& select = Statement(StoreSql::SelectHolderOfValue);
            StatementScope scope(select);
            if (FAILED(hr = BindAndStep(select, value, objectId, nameId)))
                return hr;
            if (hr == S_FALSE) {
                *listed = true;
                return S_OK;
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
