/*
 * Runs a search in a container and delivers one page of it as DIDL text or as objects to a sink.
 * RunSearch sets up output, filter and addresses, builds the SQL, takes the row order from
 * searchOrders or has ComputeSearchOrder compute it, then walks the whole order and loads the
 * objects of the page. A stored order is found again by change counter, SQL, parameters and place
 * sort, not by page, so another page of the same search can reuse it. Search wraps this and clears
 * the output state left on the store.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/ReadSnapshot.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/query/CancelCallback.h"
#include "medialib/store/query/LoadRequest.h"
#include "medialib/store/query/PagePropertyRows.h"
#include "medialib/store/query/SearchQuery.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/xml/XmlSax.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace {

// The ids of the objects that a page of the rows loads, in order.
std::vector<std::int64_t> SearchPageIds(const SearchOrder& order, DWORD startingIndex, DWORD requestedCount)
{
    std::vector<std::int64_t> ids;
    // With ten rows, a start of 4 and a count of 3, end is 7 and rows 4 to 6 are looked at; a row
    // that is no object uses up the count without adding an id. A count of 0 takes the rest, and a
    // start past the end gives no ids. The inPage test of RunSearch has to pick the same rows.
    const std::size_t end = requestedCount == 0
        ? order.rows.size()
        : std::min<std::size_t>(order.rows.size(), std::size_t{startingIndex} + requestedCount);
    for (std::size_t i = startingIndex; i < end; ++i) {
        if (order.rows[i].IsObject())
            ids.push_back(order.rows[i].id);
    }
    return ids;
}
}

HRESULT MediaStore::LookupNameId(std::wstring_view name, std::int64_t* id)
{
    // The success codes of FindNameId are merged into S_OK, so BuildSearchQuery, which is handed
    // this method, learns from the result only whether the lookup failed.
    const HRESULT hr = FindNameId(name, id);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::PrepareBound(const std::string& sql, const std::vector<SqlParameter>& parameters,
                                 SqliteStatement* statement)
{
    // A leased statement may come back already prepared and is then not compiled again, while the
    // parameters are bound on each call. The SQL is not compared here, so the statement must have
    // been leased for the same text.
    int result = *statement ? SQLITE_OK : statement->Prepare(connection.get(), sql);
    if (result == SQLITE_OK)
        result = BindSqlParameters(*statement, parameters);
    return result == SQLITE_OK ? S_OK : SqliteResultToHResult(result);
}

HRESULT MediaStore::PrepareValuePlaces(const std::vector<std::pair<std::int64_t, std::int64_t>>& properties,
                                       DWORD changeCounter)
{
    for (const auto& [propertyId, attributeId] : properties) {
        const HRESULT hr = valuePlaces.Prepare(connection.get(), lcid, changeCounter, propertyId, attributeId);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::Search(const SearchRequest& request, DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId)
{
    if (!request.sink && !request.output)
        return E_INVALIDARG;
    const HRESULT hr = RunSearch(request, totalMatches, numberReturned, updateId);
    // didlWriter is a plain pointer to a handler that a local ComPtr of RunSearch held, so it must
    // not outlive that call; the reset runs on failure too.
    didlWriter = nullptr;
    resourceUrls = false;
    serverAddresses.clear();
    return hr;
}

HRESULT MediaStore::RunSearch(const SearchRequest& request, DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId)
{
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    HRESULT hr = S_OK;
    if (!request.sink) {
        if (FAILED(hr = DidlWriter::CreateUtf8Writer(request.output, writer, handler)))
            return hr;
        didlWriter = handler.Get();
    }
    resourceUrls = request.serverAddresses != nullptr;
    // The order matters: BuildServerAddresses reads the flags of the filter that SetFilter has
    // just set.
    if (FAILED(hr = SetFilter(request.filter)) || FAILED(hr = BuildServerAddresses(request.serverAddresses)))
        return hr;

    if (FAILED(hr = IsObjectOfClass(request.containerId, wellKnownIds[WellKnownClass::Container], nullptr)))
        return hr;
    // S_FALSE is the answer for a container. On another success code the search ends with S_OK
    // before the document is begun, and the counts keep the caller's values.
    if (hr != S_FALSE)
        return S_OK;
    // Changes of an open transaction are not counted yet: its searches neither use nor
    // keep rows, nor order by the places of values, which would miss them.
    const bool cacheable = orderCachesEnabled && !inTransaction;
    SearchOrderKey key;
    if ((!inTransaction || (updateId && request.containerId == 0))
        && FAILED(hr = AccessSharedBlock([&](SharedBlock& block) { key.changeCounter = block.changeCounter; })))
        return hr;
    // Container 0 reports the shared change counter as its update id, which is why the counter is
    // read for it even inside a transaction; another container's own id replaces it below.
    DWORD containerUpdateId = key.changeCounter;
    if (updateId && request.containerId != 0 && FAILED(hr = GetUpdateId(request.containerId, &containerUpdateId)))
        return hr;

    SearchQueryInput input;
    input.containerId = request.containerId;
    input.allObjects = request.allObjects;
    input.criteria = request.criteria;
    input.sort = request.sort;
    input.allowShortcut = request.allowShortcut;
    input.valueOrder = inTransaction ? ValueOrder::Text : ValueOrder::Place;
    input.keyedTitleId = sortKeysReady ? wellKnownIds[WellKnownName::Title] : -1;
    SearchQuery query;
    if (FAILED(hr = BuildSearchQuery(input, std::bind_front(&MediaStore::LookupNameId, this), &query)))
        return hr;
    // Begun after the counter is read: rows committed between the two are newer than
    // the counter, so rows kept under it are dropped at the next change at worst.
    ReadSnapshot snapshot(connection.get());
    std::shared_ptr<const SearchOrder> order;
    try {
        key.sql = query.sql;
        key.parameters = query.parameters;
        key.placeSort = query.placeSort;
        if (cacheable)
            order = searchOrders.Find(key);
        if (!order) {
            // ComputeSearchOrder fills computed at its very end, so a failed first attempt leaves
            // it empty for the second one by text.
            auto computed = std::make_shared<SearchOrder>();
            if (FAILED(hr = ComputeSearchOrder(query, key.changeCounter, computed.get()))) {
                // A value newer than the places: the same order by the texts, kept under
                // the request's own statement.
                input.valueOrder = ValueOrder::Text;
                SearchQuery byText;
                // The second attempt needs placed properties in the first query and a miss
                // reported by valuePlaces; otherwise hr still holds the first failure and is
                // returned.
                if (query.placedProperties.empty() || !valuePlaces.Missed()
                    || FAILED(hr = BuildSearchQuery(input, std::bind_front(&MediaStore::LookupNameId, this), &byText))
                    || FAILED(hr = ComputeSearchOrder(byText, key.changeCounter, computed.get())))
                    return hr;
            }
            order = computed;
            if (cacheable)
                searchOrders.Store(key, order);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    HRESULT failure = S_OK;
    bool started = false;
    if (handler) {
        failure = WriteDidlRoot(handler.Get());
        started = SUCCEEDED(failure);
    }
    std::vector<std::int64_t> pageIds;
    try {
        pageIds = SearchPageIds(*order, request.startingIndex, request.requestedCount);
    } catch (const std::bad_alloc&) {
        failure = E_OUTOFMEMORY;
    }
    PagePropertyRows pageRows(&pageRowsRoom);
    std::size_t pagePosition = 0;
    DWORD rows = 0;
    DWORD returned = 0;
    // The walk goes past the page to the end of the order, because rows becomes *totalMatches: ten
    // rows with a start of 4 and a count of 3 give 3 returned and 10 matches.
    for (std::size_t i = 0; i < order->rows.size() && SUCCEEDED(failure); ++i) {
        // This is a copy, since the order may be shared with searchOrders and ReadRowPlace writes
        // to the row.
        SearchOrderRow row = order->rows[i];
        const bool inPage =
            rows >= request.startingIndex && (request.requestedCount == 0 || returned < request.requestedCount);
        if (inPage)
            ++returned;
        if (inPage && row.IsObject()) {
            // pagePosition advances for objects alone, just as SearchPageIds collects them, so it
            // stays the index of row.id in pageIds. It has to advance for a vanished object too,
            // or later rows would be off by one.
            ReadPageBlock(pageIds, pagePosition++, &pageRows);
            // A row of the title keys whose object is gone since is not shown.
            const HRESULT placed = row.placeUnread ? ReadRowPlace(&row) : S_FALSE;
            if (FAILED(placed))
                failure = placed;
            if (placed == S_FALSE) {
                try {
                    auto object = std::make_unique<MediaObject>();
                    object->objectId.id = row.id;
                    object->name.id = row.nameId;
                    object->namespaceUri.id = row.uriId;
                    object->parentId.id = row.parentId;
                    object->upnpClass.id = row.classId;
                    const auto sharingMode = static_cast<DWORD>(row.sharingMode);
                    object->flags = (object->flags & ~kObjectSharingMask)
                        | ((sharingMode << kObjectSharingShift) & kObjectSharingMask);
                    if (!request.parentText.empty())
                        object->parentId.SetText(request.parentText);

                    LoadRequest load;
                    load.allChildren = request.allObjects;
                    load.writerOptions = request.writerOptions;
                    load.object = object.get();
                    load.idSuffix = request.parentText;
                    load.leadingElementIds = order->LeadingIds(i);
                    load.pageRows = &pageRows;
                    // E_ABORT ends the search. Another load failure drops just this object, which
                    // stays counted in returned and rows.
                    const HRESULT loaded = LoadObject(load);
                    if (loaded == E_ABORT)
                        failure = E_ABORT;
                    else if (SUCCEEDED(loaded) && request.sink)
                        request.sink->Take(std::move(object));
                } catch (const std::bad_alloc&) {
                    failure = E_OUTOFMEMORY;
                }
            }
        }
        ++rows;
        if (FAILED(failure))
            break;
        if (request.cancel && rows % kCancelPollRows == 0 && request.cancel->ShouldCancel()) {
            failure = STORE_E_CANCELLED;
            break;
        }
    }

    // The closing part is written after a complete walk alone; on failure or cancellation the
    // output ends without it and the counts are not set.
    if (SUCCEEDED(failure) && started)
        failure = WriteDidlEnd(handler.Get());
    if (FAILED(failure))
        return failure;
    *totalMatches = rows;
    *numberReturned = returned;
    if (updateId)
        *updateId = containerUpdateId;
    return S_OK;
}

// Passes on the result of GetNameUriId: S_FALSE for a usable row, S_OK for one to skip, or a
// failure. Both kinds of search statement must therefore have the id in column 0 and the name id
// in column 1.
HRESULT MediaStore::ReadRowName(SqliteStatement& statement, SearchOrderRow* row)
{
    row->id = statement.ColumnInt64(0);
    row->nameId = statement.ColumnInt64(1);
    // An object whose name has no Name row is no result.
    return GetNameUriId(row->nameId, &row->uriId);
}

HRESULT MediaStore::ReadKeyWalkOrder(const SearchQuery& query, SearchOrder* order)
{
    RequestStatementLease lease(requestStatements, query.sql);
    SqliteStatement& statement = lease.Statement();
    HRESULT hr = PrepareBound(query.sql, query.parameters, &statement);
    if (FAILED(hr))
        return hr;
    SearchOrder& reading = searchReading;
    // searchReading is a buffer kept on the store between searches, and order gets a copy of it.
    // One leading id goes with each row, so a row pushed below needs its push to leadingIds.
    reading.Restart(1);
    int result = SQLITE_OK;
    while ((result = statement.Step()) == SQLITE_ROW) {
        SearchOrderRow row;
        if ((hr = ReadRowName(statement, &row)) != S_FALSE) {
            if (FAILED(hr))
                return hr;
            continue;
        }
        row.sharingMode = statement.ColumnInt64(2);
        if (query.keyWalkClass)
            row.classId = statement.ColumnInt64(3);
        // The parent is not among these columns. ReadRowPlace reads it for objects of the
        // requested page alone, which spares the lookup for the rest of the order.
        row.placeUnread = true;
        reading.rows.push_back(row);
        // The title is shown first whatever leads: the key names no element.
        reading.leadingIds.push_back(-1);
    }
    if (result != SQLITE_DONE)
        return SqliteResultToHResult(result);
    order->CopyRowsOf(reading);
    reading.ReleaseIfLarge();
    return S_OK;
}

HRESULT MediaStore::ReadRowPlace(SearchOrderRow* row)
{
    SqliteStatement& select = Statement(StoreSql::SelectObjectRow);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, row->id);
    // S_OK tells the caller that the object's row is gone, S_FALSE that parent and class were
    // filled in. RunSearch loads the object on S_FALSE alone, the value it also assumes for rows
    // whose place is already known.
    if (hr != S_FALSE)
        return FAILED(hr) ? hr : S_OK;
    row->parentId = select.ColumnInt64(4);
    row->classId = select.ColumnInt64(5);
    row->placeUnread = false;
    return S_FALSE;
}

HRESULT MediaStore::ComputeSearchOrder(const SearchQuery& query, DWORD changeCounter, SearchOrder* order)
{
    if (query.keyWalk)
        return ReadKeyWalkOrder(query, order);
    HRESULT hr = PrepareValuePlaces(query.placedProperties, changeCounter);
    if (FAILED(hr))
        return hr;
    RequestStatementLease lease(requestStatements, query.sql);
    SqliteStatement& statement = lease.Statement();
    if (FAILED(hr = PrepareBound(query.sql, query.parameters, &statement)))
        return hr;
    SearchOrder& reading = searchReading;
    reading.Restart(query.sortColumns.size());
    std::vector<std::int64_t> places;
    int result = SQLITE_OK;
    while ((result = statement.Step()) == SQLITE_ROW) {
        SearchOrderRow row;
        // A skipped row has to leave before anything is appended, because rows, places and
        // leadingIds run in parallel: with two sort columns, three rows make six leading ids.
        if ((hr = ReadRowName(statement, &row)) != S_FALSE) {
            if (FAILED(hr))
                return hr;
            continue;
        }
        row.valueId = statement.ColumnInt64(2);
        row.parentId = statement.ColumnInt64(3);
        row.classId = statement.ColumnInt64(4);
        row.sharingMode = statement.ColumnInt64(query.sharingModeColumn);
        // A false result fails the whole computation; if valuePlaces then reports a miss,
        // RunSearch repeats the search by text.
        if (!valuePlaces.AppendSortPlaces(statement, query.placeSort, &places))
            return SqliteResultToHResult(SQLITE_ERROR);
        reading.rows.push_back(row);
        // -1 fills the slot of a column sorted by class, so that the ids per row stay equal in
        // number to the sort columns.
        for (const SearchSortColumn& column : query.sortColumns)
            reading.leadingIds.push_back(column.byClass ? -1 : statement.ColumnInt64(column.column));
    }
    if (result != SQLITE_DONE)
        return SqliteResultToHResult(result);
    // Tested before SortRows, which can reorder the ids. Ascending ids are taken to mean one row
    // per object, so the removal of repeats is left out.
    const bool onePerObject = reading.IdsAscending();
    if (!query.placeSort.empty())
        reading.SortRows(places, query.placeSort.size());
    // Has to follow the sort, so that the row kept is the one that comes first in the final order.
    if (!onePerObject)
        reading.KeepFirstElementRows();
    order->CopyRowsOf(reading);
    reading.ReleaseIfLarge();
    return S_OK;
}
