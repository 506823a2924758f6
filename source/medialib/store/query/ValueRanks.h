#pragma once
// The places of a property's values in the collation order of the library's texts,
// so that a sorted Browse or Search orders its rows by integers instead of comparing
// texts under the locale. The value index of a property lists its values in that
// order already: one pass over it, comparing each text with the one before, gives
// every value its place, collation-equal texts sharing one. The sorter then sees the
// same comparisons as with the texts, and equal titles come out as before.
//
// Places are kept while the library's change counter stays as it was. They are read
// inside the request's snapshot, which holds at least every change counted up to
// the counter; a value newer than them has no place, and the statement (or the reader
// that sorts its rows) that meets it fails so that the request runs again by the texts.
#include "medialib/store/query/SortKeySql.h"
#include "platform/com/HResult.h"
#include "platform/text/Locale.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
class SqliteStatement;

class ValueRanks {
public:
    // The places of the values of (propertyId, attributeId) as of changeCounter: kept
    // ones, or read now (places kept under another counter are dropped first).
    HRESULT Prepare(sqlite3* connection, LCID lcid, DWORD changeCounter, std::int64_t propertyId,
                    std::int64_t attributeId);
    void Clear();

    // The value's place; false (and Missed from then on) for a value without one.
    bool Find(std::int64_t valueId, std::int64_t* place);
    // Appends the sort values of the row's keys (PlaceSortColumn), which order ascending
    // as "order by" orders the places: for a key up its place, for a key down its place
    // negated, and 0 for a null (first up, last down). False (and Missed from then on)
    // for a value without a place.
    bool AppendSortPlaces(const SqliteStatement& row, std::span<const PlaceSortColumn> columns,
                          std::vector<std::int64_t>* values);
    // Set when a statement asked for a value without a place since the last Prepare.
    bool Missed() const { return missed_; }

    // Registers "valuerank(value id)" on the connection: the value's place, null for
    // null, an error for a value without a place. Returns the SQLite result code.
    static int RegisterFunction(sqlite3* connection, ValueRanks* ranks);

private:
    HRESULT Read(sqlite3* connection, LCID lcid, std::int64_t propertyId, std::int64_t attributeId);
    // Lays the places out by id when the ids lie close enough together, else sorts them
    // by id.
    void Index();

    bool valid_ = false;
    bool missed_ = false;
    DWORD changeCounter_ = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> properties_;
    // (value id, place) of every value read, by id unless laid out; places of different
    // properties never meet in one comparison.
    std::vector<std::pair<std::int64_t, std::uint32_t>> places_;
    // The places by id from denseFirst_ (0 for none), read once per row of a statement.
    std::vector<std::uint32_t> dense_;
    std::int64_t denseFirst_ = 0;
};
