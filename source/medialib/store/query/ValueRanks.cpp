/*
 * Gives the values of a property place numbers that follow their text order, so rows can be sorted
 * by integers instead of text. Prepare reads a property's values and has Index arrange them for
 * lookup; Find then answers by value id, both for the SQL function valuerank and for
 * AppendSortPlaces. Prepare must therefore have run for a property before its values are looked
 * up. Places of several properties share one table, and place 0 means that none is known.
 */
#include "medialib/store/query/ValueRanks.h"

#include "common/TextEncoders.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

// In the order of the value index, which sorts by the column's own collation.
constexpr std::string_view kSelectValuesInOrder =
    "select Id, Value from Value where PropId = ? and AttribId = ? order by Value";

// The places are laid out by id while the ids spread over at most this many times
// their number (plus as many).
constexpr std::uint64_t kMaxDenseSpread = 8;

std::string_view TextOf(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void RankOf(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // An object without the property reaches here as null through the left joins; null passes
    // through and SQLite sorts it before any place.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto* ranks = static_cast<ValueRanks*>(sqlite3_user_data(context));
    std::int64_t place = 0;
    // An unknown id fails the statement rather than sorting the row at a made-up place.
    if (!ranks->Find(sqlite3_value_int64(arguments[0]), &place)) {
        sqlite3_result_error(context, "a value without a place", -1);
        return;
    }
    sqlite3_result_int64(context, place);
}

}

HRESULT ValueRanks::Prepare(sqlite3* connection, LCID lcid, DWORD changeCounter, std::int64_t propertyId,
                            std::int64_t attributeId)
{
    missed_ = false;
    // A changed counter discards the places of all properties, not just of the one asked for.
    if (!valid_ || changeCounter_ != changeCounter) {
        Clear();
        changeCounter_ = changeCounter;
        valid_ = true;
    }
    const std::pair<std::int64_t, std::int64_t> property{propertyId, attributeId};
    if (std::find(properties_.begin(), properties_.end(), property) != properties_.end())
        return S_OK;
    const HRESULT hr = Read(connection, lcid, propertyId, attributeId);
    if (FAILED(hr)) {
        // Read may have appended part of the values already, so everything is dropped and the next
        // Prepare starts afresh.
        Clear();
        return hr;
    }
    try {
        properties_.push_back(property);
        Index();
    } catch (const std::bad_alloc&) {
        Clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ValueRanks::Read(sqlite3* connection, LCID lcid, std::int64_t propertyId, std::int64_t attributeId)
{
    SqliteStatement select;
    int result = select.Prepare(connection, kSelectValuesInOrder);
    if (result == SQLITE_OK && (result = select.BindInt64(1, propertyId)) == SQLITE_OK)
        result = select.BindInt64(2, attributeId);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    try {
        std::string previous;
        std::uint32_t place = 0;
        while ((result = select.Step()) == SQLITE_ROW) {
            const std::string_view text = TextOf(select.ColumnBlob(1));
            // Values that compare equal share a place: if the first two of three are equal, the
            // places are 1, 1, 2. The test for 0 makes the first row start at 1 even when its text
            // is empty and so equal to the initial previous.
            if (place == 0 || LocaleCompareStringUtf8(lcid, previous, text) != 0)
                ++place;
            places_.emplace_back(select.ColumnInt64(0), place);
            // The text is copied because the next Step invalidates the column's buffer.
            previous.assign(text);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return result == SQLITE_DONE ? S_OK : SqliteResultToHResult(result);
}

void ValueRanks::Index()
{
    dense_.clear();
    if (places_.empty())
        return;
    const auto [low, high] = std::minmax_element(places_.begin(), places_.end());
    const std::uint64_t span = static_cast<std::uint64_t>(high->first) - static_cast<std::uint64_t>(low->first) + 1;
    // With 10 values the limit is 8 * 10 + 8 = 88: ids 5 to 92 span 88 and get the dense table,
    // ids 5 to 93 span 89 and are sorted for binary search.
    if (span > kMaxDenseSpread * places_.size() + kMaxDenseSpread) {
        std::sort(places_.begin(), places_.end());
        return;
    }
    denseFirst_ = low->first;
    dense_.assign(span, 0);
    for (const auto& [id, place] : places_)
        dense_[static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(denseFirst_)] = place;
}

bool ValueRanks::Find(std::int64_t valueId, std::int64_t* place)
{
    *place = 0;
    if (!dense_.empty()) {
        // An id below denseFirst_ wraps to a huge unsigned index, so the one size check rejects
        // ids on both sides.
        const std::uint64_t index = static_cast<std::uint64_t>(valueId) - static_cast<std::uint64_t>(denseFirst_);
        if (index < dense_.size())
            *place = dense_[index];
    } else {
        // Stored places start at 1, so the pair with place 0 sorts just before the id's own entry
        // and lower_bound lands on it.
        const auto found = std::lower_bound(places_.begin(), places_.end(), std::make_pair(valueId, std::uint32_t{0}));
        if (found != places_.end() && found->first == valueId)
            *place = found->second;
    }
    if (*place == 0)
        missed_ = true;
    return *place != 0;
}

bool ValueRanks::AppendSortPlaces(const SqliteStatement& row, std::span<const PlaceSortColumn> columns,
                                  std::vector<std::int64_t>* values)
{
    for (const PlaceSortColumn& column : columns) {
        std::int64_t place = 0;
        // An object without the value keeps place 0 and skips Find, so it does not count as
        // missed.
        if (row.ColumnInt64(column.column) == 0 && !Find(row.ColumnInt64(column.column + 1), &place))
            return false;
        // Negation lets one ascending sort serve both directions: places 1, 2, 3 become -1, -2,
        // -3. Place 0 then comes first ascending and last descending, as nulls do in SQLite.
        values->push_back(column.ascending ? place : -place);
    }
    return true;
}

void ValueRanks::Clear()
{
    valid_ = false;
    missed_ = false;
    properties_.clear();
    places_.clear();
    dense_.clear();
}

int ValueRanks::RegisterFunction(sqlite3* connection, ValueRanks* ranks)
{
    // SQLite keeps the bare ranks pointer with no destructor, so the object must outlive the
    // function's use on this connection.
    return sqlite3_create_function_v2(connection, "valuerank", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, ranks, RankOf,
                                      nullptr, nullptr, nullptr);
}
