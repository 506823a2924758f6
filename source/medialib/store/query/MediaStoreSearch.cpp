#include "medialib/store/MediaStore.h"

#include "common/sqlite/SqliteResult.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/query/CancelCallback.h"
#include "medialib/store/query/LoadRequest.h"
#include "medialib/store/query/SearchQuery.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/xml/XmlSax.h"

#include <functional>
#include <new>

namespace {

// The cancel callback is asked after every this many rows.
constexpr DWORD kCancelPollRows = 100;

}

HRESULT MediaStore::LookupNameId(std::wstring_view name, std::int64_t* id)
{
    const HRESULT hr = FindNameId(name, id);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT MediaStore::PrepareBound(const std::string& sql, const std::vector<SqlParameter>& parameters,
                                 SqliteStatement* statement)
{
    int result = statement->Prepare(connection.get(), sql);
    if (result == SQLITE_OK)
        result = BindSqlParameters(*statement, parameters);
    return result == SQLITE_OK ? S_OK : SqliteResultToHResult(result);
}

HRESULT MediaStore::Search(const SearchRequest& request, DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId)
{
    if (!request.sink && !request.output)
        return E_INVALIDARG;
    const HRESULT hr = RunSearch(request, totalMatches, numberReturned, updateId);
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
    if (FAILED(hr = SetFilter(request.filter)) || FAILED(hr = BuildServerAddresses(request.serverAddresses)))
        return hr;

    if (FAILED(hr = IsObjectOfClass(request.containerId, wellKnownIds[WellKnownClass::Container], nullptr)))
        return hr;
    if (hr != S_FALSE)
        return S_OK;
    DWORD containerUpdateId = 0;
    if (updateId) {
        if (request.containerId == 0)
            hr = AccessSharedBlock([&](SharedBlock& block) { containerUpdateId = block.changeCounter; });
        else
            hr = GetUpdateId(request.containerId, &containerUpdateId);
        if (FAILED(hr))
            return hr;
    }

    SearchQueryInput input;
    input.containerId = request.containerId;
    input.allObjects = request.allObjects;
    input.criteria = request.criteria;
    input.sort = request.sort;
    input.allowShortcut = request.allowShortcut;
    SearchQuery query;
    hr = BuildSearchQuery(input, std::bind_front(&MediaStore::LookupNameId, this), &query);
    SqliteStatement statement;
    if (FAILED(hr) || FAILED(hr = PrepareBound(query.sql, query.parameters, &statement)))
        return hr;
    HRESULT failure = S_OK;
    bool started = false;
    int result = statement.Step();
    if (handler && (result == SQLITE_ROW || result == SQLITE_DONE)) {
        failure = WriteDidlRoot(handler.Get());
        started = SUCCEEDED(failure);
    }
    DWORD rows = 0;
    DWORD returned = 0;
    std::vector<std::int64_t> leading;
    while (result == SQLITE_ROW && SUCCEEDED(failure)) {
        const bool inPage =
            rows >= request.startingIndex && (request.requestedCount == 0 || returned < request.requestedCount);
        const bool isObject = statement.ColumnInt64(1) != -1 && statement.ColumnInt64(2) == -1;
        if (inPage)
            ++returned;
        if (inPage && isObject) {
            try {
                auto object = std::make_unique<MediaObject>();
                object->objectId.id = statement.ColumnInt64(0);
                object->name.id = statement.ColumnInt64(1);
                object->namespaceUri.id = statement.ColumnInt64(3);
                object->parentId.id = statement.ColumnInt64(4);
                object->upnpClass.id = statement.ColumnInt64(5);
                const auto sharingMode = static_cast<DWORD>(statement.ColumnInt64(query.sharingModeColumn));
                object->flags =
                    (object->flags & ~kObjectSharingMask) | ((sharingMode << kObjectSharingShift) & kObjectSharingMask);
                if (!request.parentText.empty())
                    object->parentId.SetText(request.parentText);
                leading.clear();
                for (const SearchSortColumn& key : query.sortColumns)
                    leading.push_back(key.byClass ? -1 : statement.ColumnInt64(key.column));

                LoadRequest load;
                load.allChildren = request.allObjects;
                load.writerOptions = request.writerOptions;
                load.object = object.get();
                load.idSuffix = request.parentText;
                load.leadingElementIds = leading;
                const HRESULT loaded = LoadObject(load);
                if (loaded == E_ABORT)
                    failure = E_ABORT;
                else if (SUCCEEDED(loaded) && request.sink)
                    request.sink->Take(std::move(object));
            } catch (const std::bad_alloc&) {
                failure = E_OUTOFMEMORY;
            }
        }
        ++rows;
        if (FAILED(failure))
            break;
        if (request.cancel && rows % kCancelPollRows == 0 && request.cancel->ShouldCancel()) {
            failure = STORE_E_CANCELLED;
            break;
        }
        result = statement.Step();
    }
    if (SUCCEEDED(failure) && result != SQLITE_ROW && result != SQLITE_DONE)
        failure = SqliteResultToHResult(result);
    statement.Finalize();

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
