/*
 * Reads the rows of a run of objects with one bound statement and files them in two places: a map
 * from object to its rows, and one flat list of element rows that elements_ cuts into ranges. Read
 * clears the old rows, then ReadRows steps the statement; the value views and the id order are set
 * only after the last row. Properties and Contents answer from memory, so what they return lasts
 * only until the next Read or the end of the object. The flat lists may be lent by a room, which
 * must outlive the object.
 */
#include "medialib/store/query/PagePropertyRows.h"

#include "common/sqlite/SqliteResult.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>

namespace {

// Binds the run's ids to the statement's parameters, the last one repeated into the
// unused ones (an id listed twice matches no row twice).
int BindObjectIds(SqliteStatement& statement, std::span<const std::int64_t> objectIds)
{
    for (std::size_t i = 0; i < PagePropertyRows::kIdsPerStatement; ++i) {
        // With three ids, parameters 1 to 3 take them and 4 to 32 take the third. The run must not
        // be empty, or size() - 1 would wrap; Read has checked that.
        const std::int64_t id = objectIds[std::min(i, objectIds.size() - 1)];
        const int result = statement.BindInt64(static_cast<int>(i + 1), id);
        if (result != SQLITE_OK)
            return result;
    }
    return SQLITE_OK;
}

// Steps the bound statement to its end, calling onRow for each row; the first failure
// of onRow ends the steps.
template <typename OnRow>
HRESULT StepRows(SqliteStatement& statement, std::span<const std::int64_t> objectIds, OnRow onRow)
{
    StatementScope scope(statement);
    int result = BindObjectIds(statement, objectIds);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    while ((result = statement.Step()) == SQLITE_ROW) {
        const HRESULT hr = onRow(statement);
        if (FAILED(hr))
            return hr;
    }
    return SqliteResultToHResult(result);
}

}

PagePropertyRows::PagePropertyRows(PagePropertyRowsRoom* room) : room_(room)
{
    if (!room_)
        return;
    // Swapping takes over the capacity without copying; the room holds empty lists until the
    // destructor.
    contents_.swap(room_->contents);
    textStarts_.swap(room_->textStarts);
    texts_.swap(room_->texts);
    elements_.swap(room_->elements);
}

PagePropertyRows::~PagePropertyRows()
{
    if (!room_)
        return;
    // Cleared before the swap, since the rows hold views into texts_, and a short string's
    // characters can move when it is swapped. Clearing keeps the capacity for the next page.
    Clear();
    room_->contents.swap(contents_);
    room_->textStarts.swap(textStarts_);
    room_->texts.swap(texts_);
    room_->elements.swap(elements_);
}

void PagePropertyRows::Clear()
{
    properties_.clear();
    contents_.clear();
    textStarts_.clear();
    texts_.clear();
    elements_.clear();
}

HRESULT PagePropertyRows::Read(SqliteStatement& statement, std::span<const std::int64_t> objectIds,
                               const NameUriLookup& uriOfName)
{
    Clear();
    if (objectIds.empty() || objectIds.size() > kIdsPerStatement)
        return E_INVALIDARG;
    const HRESULT hr = ReadRows(statement, objectIds, uriOfName);
    // Drops the rows filed before the failure, whose value views were not set yet.
    if (FAILED(hr))
        Clear();
    return hr;
}

HRESULT PagePropertyRows::ReadRows(SqliteStatement& statement, std::span<const std::int64_t> objectIds,
                                   const NameUriLookup& uriOfName)
{
    try {
        // An object without rows still gets an entry, so Properties returns an empty list for it,
        // not null.
        for (const std::int64_t id : objectIds)
            properties_.try_emplace(id);
        bool first = true;
        std::int64_t lastId = 0;
        bool lastKept = false;
        std::int64_t lastObjectId = 0;
        std::vector<PropertyRow>* objectRows = nullptr;
        const HRESULT hr = StepRows(statement, objectIds, [&](SqliteStatement& row) -> HRESULT {
            const std::int64_t id = row.ColumnInt64(1);
            // The statement repeats an element's own columns on each of its content rows: element
            // 7 with two attributes comes as two rows, giving one PropertyRow and two content
            // rows. The flag is needed because an id may equal the initial lastId.
            if (first || id != lastId) {
                first = false;
                lastId = id;
                std::int64_t uriId = -1;
                const HRESULT named = uriOfName(row.ColumnInt64(2), &uriId);
                if (FAILED(named))
                    return named;
                lastKept = named == S_FALSE;
                if (lastKept) {
                    const std::int64_t objectId = row.ColumnInt64(0);
                    if (!objectRows || objectId != lastObjectId) {
                        // The pointer outlives later insertions, as an unordered_map does not move
                        // its elements when it rehashes.
                        objectRows = &properties_[objectId];
                        lastObjectId = objectId;
                    }
                    objectRows->push_back(
                        {id, row.ColumnInt64(2), row.ColumnInt64(3), uriId, static_cast<DWORD>(row.ColumnInt64(4))});
                }
            }
            // An element left out for its name loses its content rows too.
            if (!lastKept || row.ColumnInt64(5) == 0)
                return S_OK;
            std::int64_t uriId = -1;
            const HRESULT named = uriOfName(row.ColumnInt64(7), &uriId);
            if (FAILED(named))
                return named;
            // Comparing with the last entry is enough only while an element's rows come together.
            if (elements_.empty() || elements_.back().elementId != id)
                elements_.push_back({id, contents_.size(), contents_.size()});
            // The value stays empty for now: texts_ may still reallocate as it grows, which would
            // leave a view dangling.
            contents_.push_back(
                {row.ColumnInt64(6), row.ColumnInt64(7), row.ColumnInt64(8), named == S_FALSE ? uriId : 0, {}});
            ++elements_.back().end;
            textStarts_.push_back(texts_.size());
            texts_ += row.ColumnUtf8(9);
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
        for (std::size_t i = 0; i < contents_.size(); ++i) {
            // Texts "ab", "" and "cde" start at 0, 2 and 2 in a string of 5, which gives lengths
            // 2, 0 and 3.
            const std::size_t end = i + 1 < textStarts_.size() ? textStarts_[i + 1] : texts_.size();
            contents_[i].value = std::string_view(texts_).substr(textStarts_[i], end - textStarts_[i]);
        }
        // Contents searches by halves and needs this order. The ranges are indexes into contents_,
        // so moving the entries does not disturb them.
        std::sort(elements_.begin(), elements_.end(),
                  [](const PageElementRows& a, const PageElementRows& b) { return a.elementId < b.elementId; });
        // The object's rows in id order, as the element order is built from them.
        for (auto& [objectId, rows] : properties_)
            std::sort(rows.begin(), rows.end(), [](const PropertyRow& a, const PropertyRow& b) { return a.id < b.id; });
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

const std::vector<PropertyRow>* PagePropertyRows::Properties(std::int64_t objectId) const
{
    const auto found = properties_.find(objectId);
    return found == properties_.end() ? nullptr : &found->second;
}

std::span<const PropertyContentRow> PagePropertyRows::Contents(std::int64_t elementId) const
{
    const auto found =
        std::lower_bound(elements_.begin(), elements_.end(), elementId,
                         [](const PageElementRows& rows, std::int64_t id) { return rows.elementId < id; });
    if (found == elements_.end() || found->elementId != elementId)
        return {};
    return std::span<const PropertyContentRow>(contents_).subspan(found->begin, found->end - found->begin);
}
