/*
 * Answers a Browse request, for one object or for a container's children, in the library database
 * or on the file system. Browse checks and packs the arguments, RunBrowse sets up the writer,
 * filter and server addresses that the rest reads from members, and one of four methods does the
 * work. Children of a library container take two stages: the order of the whole container is
 * computed or found in the cache, then the objects of the asked page are loaded by it. Results
 * leave through the writer, the sink or both, and the counts reach the caller only on success.
 */
#include "medialib/store/MediaStore.h"

#include "avvocab/UpnpSortCriteria.h"
#include "common/MediaFileTypes.h"
#include "common/sqlite/ReadSnapshot.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/ObjectId.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/paths/FolderPath.h"
#include "medialib/store/paths/StoragePath.h"
#include "medialib/store/query/BrowseOrderCache.h"
#include "medialib/store/query/BrowseQuery.h"
#include "medialib/store/query/CancelCallback.h"
#include "medialib/store/query/LoadRequest.h"
#include "medialib/store/query/PagePropertyRows.h"
#include "medialib/store/query/StorageListing.h"
#include "medialib/store/query/StorageObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlSax.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr std::wstring_view kStorageFolderClass = L"object.container.storageFolder";
constexpr std::wstring_view kStorageVolumeClass = L"object.container.storageVolume";

// The page as counts of places: the request's values read as the unsigned counts
// that ContentDirectory clients send.
bool PageIsFull(DWORD places, DWORD requestedCount)
{
    // A requested count of 0 sets no limit. A negative one was cast to a huge unsigned count, so
    // -1 acts as 4294967295.
    return requestedCount != 0 && places >= requestedCount;
}

// The ids of the rows that a page of the order loads, in order: its visible rows. A
// row that turns out gone while the page loads still takes its place, so the page's
// rows are known before any is loaded.
std::vector<std::int64_t> BrowsePageIds(const BrowseOrder& order, DWORD startingIndex, DWORD requestedCount)
{
    // Only visible rows count towards startingIndex, but once it is reached hidden rows take
    // places too. With rows A, hidden B, C and D, a start of 1 and a count of 2, A is skipped, B
    // and C take the two places, and the result is C alone. BrowseLibraryChildren walks the order
    // by the same rule and must stay in step with this.
    std::vector<std::int64_t> ids;
    DWORD matches = 0;
    DWORD places = 0;
    for (const BrowseOrderRow& row : order.rows) {
        if (PageIsFull(places, requestedCount))
            break;
        if (matches >= startingIndex) {
            ++places;
            if (row.visible)
                ids.push_back(row.id);
        }
        if (row.visible)
            ++matches;
    }
    return ids;
}
}

// The request in checked form, handed unchanged to each step. The pointers are borrowed from the
// caller of Browse and must outlive the call.
struct MediaStore::BrowseArgs {
    std::int64_t id = 0;
    // The part of a textual id that ParseObjectId split off; it is put on the shown id and on the
    // parent id again.
    std::wstring idSuffix;
    // Set when the id is a file-system path.
    bool isPath = false;
    std::wstring path;
    bool localAccess = false;
    DWORD writerOptions = 0;
    bool browseChildren = false;
    bool skipStubCheck = false;
    const std::vector<SortCriterion>* sortCriteria = nullptr;
    DWORD startingIndex = 0;
    DWORD requestedCount = 0;
    DidlObjectSink* sink = nullptr;
    CancelCallback* cancel = nullptr;
};

// Collected apart from the caller's variables, so that a request failing halfway leaves those
// untouched.
struct MediaStore::BrowseCounts {
    DWORD totalMatches = 0;
    DWORD numberReturned = 0;
    // Stays 0 for file-system paths and for library objects that are no containers.
    DWORD updateId = 0;
    bool rootStarted = false;
};

// A numeric objectId wins over objectIdText, which is parsed only when there is none. Either a
// sink or an output has to be given, or both.
HRESULT MediaStore::Browse(const ServerAddressRecord* serverAddressRecord, const std::int64_t* objectId,
                           const wchar_t* objectIdText, BOOL localAccess, DWORD writerOptions, BOOL browseChildren,
                           BOOL skipStubCheck, const std::vector<UpnpFilterEntry>* filter,
                           const std::vector<SortCriterion>* sortCriteria, LONG startingIndex, LONG requestedCount,
                           DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId, DidlObjectSink* sink,
                           ISequentialStream* output, CancelCallback* cancel)
{
    if (!totalMatches || !numberReturned)
        return E_INVALIDARG;
    BrowseArgs args;
    args.localAccess = localAccess != FALSE;
    args.writerOptions = writerOptions;
    args.browseChildren = browseChildren != FALSE;
    args.skipStubCheck = skipStubCheck != FALSE;
    args.sortCriteria = sortCriteria;
    args.startingIndex = static_cast<DWORD>(startingIndex);
    args.requestedCount = static_cast<DWORD>(requestedCount);
    args.sink = sink;
    args.cancel = cancel;
    HRESULT hr = S_OK;
    try {
        if (objectId) {
            args.id = *objectId;
        } else {
            if (!objectIdText)
                return E_INVALIDARG;
            bool nonNumeric = false;
            if (FAILED(hr = ParseObjectId(objectIdText, args.localAccess, &args.id, &nonNumeric, &args.idSuffix)))
                return hr;
            // Only absolute paths name files; any other text is no id.
            if (nonNumeric && objectIdText[0] != L'/')
                return E_INVALIDARG;
            args.isPath = nonNumeric;
            if (nonNumeric)
                args.path = objectIdText;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!sink && !output)
        return E_INVALIDARG;

    BrowseCounts counts;
    hr = RunBrowse(args, serverAddressRecord, filter, output, &counts);
    // Cleared before the result is looked at, so that a failed request does not leave its writer
    // or addresses to the next one. RunBrowse's own references to the writer have ended by now.
    didlWriter = nullptr;
    resourceUrls = false;
    serverAddresses.clear();
    if (FAILED(hr))
        return hr;
    *totalMatches = counts.totalMatches;
    *numberReturned = counts.numberReturned;
    if (updateId)
        *updateId = counts.updateId;
    return S_OK;
}

HRESULT MediaStore::RunBrowse(const BrowseArgs& args, const ServerAddressRecord* serverAddressRecord,
                              const std::vector<UpnpFilterEntry>* filter, ISequentialStream* output,
                              BrowseCounts* counts)
{
    // Both references are held here until the document is finished, while the other methods reach
    // the handler through didlWriter.
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    HRESULT hr = S_OK;
    if (output) {
        if (FAILED(hr = DidlWriter::CreateUtf8Writer(output, writer, handler)))
            return hr;
        didlWriter = handler.Get();
    }
    resourceUrls = serverAddressRecord != nullptr;
    // The filter has to be set before any object is built, since the storage methods read
    // filterFlags while they fill theirs.
    if (FAILED(hr = SetFilter(filter)) || FAILED(hr = BuildServerAddresses(serverAddressRecord)))
        return hr;

    if (args.isPath)
        hr = args.browseChildren ? BrowseStorageChildren(args, counts) : BrowseStorageObject(args, counts);
    else
        hr = args.browseChildren ? BrowseLibraryChildren(args, counts) : BrowseLibraryObject(args, counts);
    // A request that failed gets no closing element, and neither does one that never began the
    // root.
    if (SUCCEEDED(hr) && counts->rootStarted)
        hr = WriteDidlEnd(handler.Get());
    return hr;
}

HRESULT MediaStore::StartBrowseRoot(BrowseCounts* counts)
{
    // The browse methods call this only after their first checks and, for children, after the
    // order or listing is complete, so a request refused before that has written no root.
    if (counts->rootStarted)
        return S_OK;
    const HRESULT hr = WriteDidlRoot(didlWriter);
    counts->rootStarted = SUCCEEDED(hr);
    return hr;
}

HRESULT MediaStore::HandOverBrowsed(const BrowseArgs& args, std::unique_ptr<MediaObject> object)
{
    // The object is passed by value, so without a sink it is destroyed on return.
    return args.sink ? args.sink->Take(std::move(object)) : S_OK;
}

HRESULT MediaStore::EmitStorageObject(const BrowseArgs& args, std::unique_ptr<MediaObject> object)
{
    // Library objects are written while LoadObject loads them; a storage object is already filled
    // and is written here. This has to come before the hand-over, which gives the object away.
    if (didlWriter) {
        const HRESULT hr =
            DidlWriter::WriteObject(*object, args.writerOptions != 0, didlWriter, AdmittedContainerAttributes());
        if (FAILED(hr))
            return hr;
    }
    return HandOverBrowsed(args, std::move(object));
}

HRESULT MediaStore::BrowseUpdateId(std::int64_t containerId, DWORD* updateId)
{
    // The root container goes by the change counter of the whole library in place of an update id
    // of its own.
    if (containerId == 0)
        return AccessSharedBlock([&](SharedBlock& block) { *updateId = block.changeCounter; });
    const HRESULT hr = GetUpdateId(containerId, updateId);
    return FAILED(hr) ? hr : S_OK;
}

void MediaStore::EnableOrderCaches(bool enable)
{
    orderCachesEnabled = enable;
    // Both caches are emptied, so that enabling them again later cannot bring back orders from
    // before.
    if (!enable) {
        browseOrders.Clear();
        searchOrders.Clear();
    }
}

HRESULT MediaStore::IsContainerObject(std::int64_t objectId, int* sharingMode)
{
    // The callers read S_FALSE as yes and any other success as no. They may pass null for
    // sharingMode.
    return IsObjectOfClass(objectId, wellKnownIds[WellKnownClass::Container], sharingMode);
}

// Tells whether the caller may see the object; true at once for a class other than the stub's. A
// stub is followed in two steps, from its id to a stored path and from the path to the library
// object whose resource it names. With an object given, its id, element name, namespace and class
// become the target's, while parent and sharing mode stay the stub's. Database errors and lack of
// memory count as not visible and do not fail the request.
bool MediaStore::ResolvePlaylistStub(bool localAccess, std::int64_t objectId, std::int64_t classId, MediaObject* object)
{
    if (classId != wellKnownIds[WellKnownClass::PlaylistItemStub])
        return true;
    try {
        std::wstring path;
        {
            SqliteStatement& select = Statement(StoreSql::SelectStubPath);
            StatementScope scope(select);
            if (BindAndStep(select, objectId, wellKnownIds[WellKnownName::Stub]) != S_FALSE)
                return false;
            // The path is taken over before the scope ends, because column text in SQLite lasts
            // only until the statement is stepped or reset.
            path = LexicalCanonicalPath(select.ColumnText(0));
        }
        SqliteStatement& select = Statement(StoreSql::SelectStubTarget);
        StatementScope scope(select);
        if (BindAndStep(select, wellKnownIds[WellKnownName::Res], path) != S_FALSE)
            return false;
        // The target has to be shared too: a shared stub does not open an unshared object to a
        // caller without local access.
        if (!localAccess && select.ColumnInt64(4) == 0)
            return false;
        if (object) {
            object->objectId.id = select.ColumnInt64(0);
            object->name.id = select.ColumnInt64(1);
            object->namespaceUri.id = select.ColumnInt64(2);
            object->upnpClass.id = select.ColumnInt64(3);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT MediaStore::BrowseLibraryChildren(const BrowseArgs& args, BrowseCounts* counts)
{
    int sharingMode = 0;
    HRESULT hr = IsContainerObject(args.id, &sharingMode);
    if (FAILED(hr))
        return hr;
    // An unshared container gets the same answer as a missing one, so the caller cannot tell the
    // two apart.
    if (hr != S_FALSE || (!args.localAccess && sharingMode == 0))
        return STORE_E_NO_SUCH_CONTAINER;

    BrowseOrderKey key;
    key.containerId = args.id;
    key.localAccess = args.localAccess;
    key.skipStubCheck = args.skipStubCheck;
    std::shared_ptr<const BrowseOrder> order;
    // Begun after the counters are read: rows committed between the two are newer than
    // the counters, so an order kept under them is dropped at the next change at worst.
    std::optional<ReadSnapshot> snapshot;
    try {
        if (args.sortCriteria)
            key.sort = UpnpSortCriteria::Format(*args.sortCriteria);
        if (FAILED(hr = AccessSharedBlock([&](SharedBlock& block) { key.changeCounter = block.changeCounter; })))
            return hr;
        // The root takes the counter already read and not a second reading through BrowseUpdateId,
        // so the key and the reported update id agree.
        key.containerUpdateId = key.changeCounter;
        if (args.id != 0 && FAILED(hr = GetUpdateId(args.id, &key.containerUpdateId)))
            return hr;
        counts->updateId = key.containerUpdateId;
        // The snapshot is declared outside the try block and lasts until the method returns, so
        // the order and the page's objects are read under the same one.
        snapshot.emplace(connection.get());
        // Changes of an open transaction are not counted yet: its requests neither use
        // nor keep an order.
        const bool cacheable = orderCachesEnabled && !inTransaction;
        if (cacheable)
            order = browseOrders.Find(key);
        if (!order) {
            auto computed = std::make_shared<BrowseOrder>();
            if (FAILED(hr = ComputeBrowseOrder(args, key.changeCounter, computed.get())))
                return hr;
            // The cache and this request share the finished order, which stays valid here even if
            // the cache drops its entry. A failed computation has returned above, so no partial
            // order is stored.
            order = computed;
            if (cacheable)
                browseOrders.Store(key, order);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    if (FAILED(hr = StartBrowseRoot(counts)))
        return hr;
    std::vector<std::int64_t> pageIds;
    try {
        pageIds = BrowsePageIds(*order, args.startingIndex, args.requestedCount);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    PagePropertyRows pageRows(&pageRowsRoom);
    std::size_t pagePosition = 0;
    DWORD matches = 0;
    DWORD places = 0;
    DWORD produced = 0;
    DWORD rows = 0;
    // The loop goes on after the page is full, since totalMatches needs the visible rows of the
    // whole container. Rows outside the page are only counted, not loaded.
    for (std::size_t i = 0; i < order->rows.size(); ++i) {
        const BrowseOrderRow& row = order->rows[i];
        const DWORD before = matches++;
        const bool inPage = before >= args.startingIndex && !PageIsFull(places, args.requestedCount);
        if (inPage)
            ++places;
        if (!row.visible) {
            --matches;
        } else if (inPage) {
            bool shown = false;
            // The position moves on only for visible rows in the page, which are exactly the rows
            // in pageIds, so the two stay aligned.
            ReadPageBlock(pageIds, pagePosition++, &pageRows);
            if (FAILED(hr = LoadBrowsedChild(args, row, order->LeadingIds(i), &pageRows, &shown)))
                return hr;
            // A row that is gone gives back its match but keeps its place. As matches had already
            // reached startingIndex before it, the next rows still count as in the page, just as
            // BrowsePageIds assumed.
            if (shown)
                ++produced;
            else
                --matches;
        }
        ++rows;
        if (args.cancel && rows % kCancelPollRows == 0 && args.cancel->ShouldCancel())
            return STORE_E_CANCELLED;
    }

    // Only local callers browsing the root see the drives. They follow the library's children and
    // share the page's remaining places.
    if (args.id == 0 && args.localAccess && FAILED(hr = BrowseDrives(args, matches, &places, &produced)))
        return hr;
    counts->totalMatches = matches;
    counts->numberReturned = produced;
    return S_OK;
}

// Tries the cheaper order by value places first and falls back to comparing texts. Places are used
// only outside a transaction; a sort with no placed property is read once and done.
HRESULT MediaStore::ComputeBrowseOrder(const BrowseArgs& args, DWORD changeCounter, BrowseOrder* order)
{
    const NameIdLookup lookupName = std::bind_front(&MediaStore::LookupNameId, this);
    // Changes of an open transaction are not counted yet: the places would miss them.
    BrowseQuery query;
    const std::int64_t keyedTitleId = sortKeysReady ? wellKnownIds[WellKnownName::Title] : -1;
    HRESULT hr =
        BuildBrowseQuery(args.id, args.localAccess, args.sortCriteria,
                         inTransaction ? ValueOrder::Text : ValueOrder::Place, keyedTitleId, lookupName, &query);
    if (FAILED(hr))
        return hr;
    if (query.placedProperties.empty())
        return ReadBrowseOrder(args, query, order);
    // Goes on to the texts only when the reading failed because a value had no place; success and
    // other failures return here. The failed attempt has left nothing in the order, as
    // ReadBrowseOrder fills it at its very end.
    if (FAILED(hr = PrepareValuePlaces(query.placedProperties, changeCounter))
        || SUCCEEDED(hr = ReadBrowseOrder(args, query, order)) || !valuePlaces.Missed())
        return hr;
    // A value newer than the places: by the texts.
    if (FAILED(hr = BuildBrowseQuery(args.id, args.localAccess, args.sortCriteria, ValueOrder::Text, keyedTitleId,
                                     lookupName, &query)))
        return hr;
    return ReadBrowseOrder(args, query, order);
}

// Reads the statement into a buffer shared between requests, sorts and thins the rows there, and
// copies them to the order last.
HRESULT MediaStore::ReadBrowseOrder(const BrowseArgs& args, const BrowseQuery& query, BrowseOrder* order)
{
    HRESULT hr = S_OK;
    RequestStatementLease lease(requestStatements, query.sql);
    SqliteStatement& statement = lease.Statement();
    if (FAILED(hr = PrepareBound(query.sql, query.parameters, &statement)))
        return hr;
    BrowseOrder& reading = browseReading;
    // Also clears what a reading that failed halfway left behind. The key count includes keys not
    // in use, which add -1 to each row.
    reading.Restart(query.keys.size());
    std::vector<std::int64_t> sortValues;
    int result = SQLITE_OK;
    while ((result = statement.Step()) == SQLITE_ROW) {
        BrowseOrderRow row;
        row.id = statement.ColumnInt64(0);
        row.classId = statement.ColumnInt64(1);
        if (row.id == -1)
            continue;
        if (!query.placeSort.empty()) {
            if (!valuePlaces.AppendSortPlaces(statement, query.placeSort, &sortValues))
                return SqliteResultToHResult(SQLITE_ERROR);
            // The id is the last sort value and settles equal places. Ids 4, 7 and 9 with places
            // 3, 3 and 1 give the values 3, 4, 3, 7, 1, 9 at a width of 2, and the rows come out
            // as 9, 4, 7.
            sortValues.push_back(row.id);
        }
        // A hidden row is kept and marked, not left out, since it can take a place in a page. The
        // mark depends on localAccess and skipStubCheck, which is why both belong to the cache
        // key.
        row.visible = args.skipStubCheck || ResolvePlaylistStub(args.localAccess, row.id, row.classId, nullptr);
        reading.rows.push_back(row);
        // Each row must add exactly one id per key, because LeadingIds finds a row's ids by
        // multiplying its index by the key count.
        for (const BrowseSortKey& key : query.keys)
            reading.leadingIds.push_back(key.edgeColumn == -1 ? -1 : statement.ColumnInt64(key.edgeColumn));
    }
    if (result != SQLITE_DONE)
        return SqliteResultToHResult(result);
    // Has to be asked before the sort, which puts the ids out of sequence.
    const bool onePerObject = reading.IdsAscending();
    if (!query.placeSort.empty())
        reading.SortRows(sortValues, query.placeSort.size() + 1);
    if (!onePerObject)
        reading.KeepFirstElementRows();
    order->CopyRowsOf(reading);
    reading.ReleaseIfLarge();
    return S_OK;
}

HRESULT MediaStore::LoadBrowsedChild(const BrowseArgs& args, const BrowseOrderRow& row,
                                     std::span<const std::int64_t> leading, const PagePropertyRows* pageRows,
                                     bool* shown)
{
    *shown = false;
    auto object = std::make_unique<MediaObject>();
    HRESULT hr = ReadBrowsedObject(args, row.id, object.get());
    // Gone since the order was read: not shown.
    if (hr != S_FALSE)
        return FAILED(hr) ? hr : S_OK;
    // The stub is resolved again although the order marked it visible: this time the object takes
    // over the target's identity, and in an order from the cache the target may have gone since.
    // The row's own id is still the one shown, so stub 40 with target 12 loads the elements of 12
    // under the id 40.
    if (!args.skipStubCheck && !ResolvePlaylistStub(args.localAccess, row.id, row.classId, object.get()))
        return S_OK;
    if (FAILED(hr = LoadPresented(args, *object, row.id, leading, pageRows)))
        return hr;
    *shown = true;
    return HandOverBrowsed(args, std::move(object));
}

// Fills the fields that LoadRequest expects to be set on entry. Returns S_FALSE when the object
// was found and S_OK when there is no such object, which each caller turns into its own answer.
HRESULT MediaStore::ReadBrowsedObject(const BrowseArgs& args, std::int64_t id, MediaObject* object)
{
    SqliteStatement& select = Statement(StoreSql::SelectObjectRow);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, id);
    if (hr != S_FALSE || select.ColumnInt64(1) == -1 || select.ColumnInt64(2) != -1)
        return FAILED(hr) ? hr : S_OK;
    object->objectId.id = id;
    object->name.id = select.ColumnInt64(1);
    object->namespaceUri.id = select.ColumnInt64(3);
    object->parentId.id = select.ColumnInt64(4);
    object->upnpClass.id = select.ColumnInt64(5);
    const auto mode = static_cast<DWORD>(select.ColumnInt64(6));
    // The sharing mode is packed into its own bits of the flags; the mask keeps the other flags as
    // they were and cuts off a mode too large for its field.
    object->flags = (object->flags & ~kObjectSharingMask) | ((mode << kObjectSharingShift) & kObjectSharingMask);
    if (!args.idSuffix.empty())
        object->parentId.SetText(args.idSuffix);
    return S_FALSE;
}

// The request only borrows the object, the suffix and the leading ids, so they have to stay alive
// until LoadObject returns. The presented id may differ from the object's own when a stub was
// resolved.
HRESULT MediaStore::LoadPresented(const BrowseArgs& args, MediaObject& object, std::int64_t presentedId,
                                  std::span<const std::int64_t> leading, const PagePropertyRows* pageRows)
{
    LoadRequest load;
    load.allChildren = args.localAccess;
    load.writerOptions = args.writerOptions;
    load.object = &object;
    load.presentedId = presentedId;
    load.idSuffix = args.idSuffix;
    load.leadingElementIds = leading;
    load.pageRows = pageRows;
    return LoadObject(load);
}

HRESULT MediaStore::BrowseDrives(const BrowseArgs& args, DWORD libraryCount, DWORD* places, DWORD* produced)
{
    std::vector<StorageEntry> entries;
    try {
        for (const Drive& drive : ListStorageDrives()) {
            StorageEntry entry;
            entry.isFolder = true;
            entry.path = Utf8ToWide(drive.mountPoint);
            entry.displayName = StorageVolumeDisplayName(entry.path, drive.label);
            entries.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The drives are listed anew for each request, so paging relies on this sort to bring them in
    // the same order each time.
    SortStorageEntries(&entries);
    // Turns an index into the combined list into one into the drives. With 10 library children, a
    // start of 12 begins at drive 2. With a start of 5 and a count of 8, the library fills 5
    // places and the first 3 drives take the rest.
    const std::size_t first = args.startingIndex > libraryCount ? args.startingIndex - libraryCount : 0;
    for (std::size_t i = first; i < entries.size() && !PageIsFull(*places, args.requestedCount); ++i) {
        // Asked before every drive and not only after a number of rows.
        if (args.cancel && args.cancel->ShouldCancel())
            return STORE_E_CANCELLED;
        HRESULT hr = S_OK;
        try {
            auto object = std::make_unique<MediaObject>();
            const BOOL filterOn = filterFlags.filterSet;
            FillStorageObject(*object, entries[i], filterOn != FALSE, filterFlags.childCount != FALSE, nullptr);
            object->objectId.SetText(entries[i].path);
            object->name.SetText(L"container");
            object->namespaceUri.SetText({});
            object->parentId.SetText(L"0");
            object->upnpClass.SetText(kStorageVolumeClass);
            ++*places;
            ++*produced;
            hr = EmitStorageObject(args, std::move(object));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::BrowseLibraryObject(const BrowseArgs& args, BrowseCounts* counts)
{
    int sharingMode = 0;
    HRESULT hr = IsLibraryObject(args.id, &sharingMode);
    if (FAILED(hr))
        return hr;
    // Missing and unshared objects give the same error, as for containers.
    if (hr != S_FALSE || (!args.localAccess && sharingMode == 0))
        return STORE_E_NO_SUCH_OBJECT;
    if (FAILED(hr = IsContainerObject(args.id, nullptr)))
        return hr;
    // Only a container has an update id to report.
    if (hr == S_FALSE && FAILED(hr = BrowseUpdateId(args.id, &counts->updateId)))
        return hr;

    try {
        auto object = std::make_unique<MediaObject>();
        if ((hr = ReadBrowsedObject(args, args.id, object.get())) != S_FALSE)
            return FAILED(hr) ? hr : STORE_E_NO_SUCH_OBJECT;
        if (FAILED(hr = StartBrowseRoot(counts)))
            return hr;
        // A stub asked for by its id does not exist for the caller when its target cannot be found
        // or seen.
        if (!args.skipStubCheck && !ResolvePlaylistStub(args.localAccess, args.id, object->upnpClass.id, object.get()))
            return STORE_E_NO_SUCH_OBJECT;
        // A single object has no sort keys and no page, so it gets no leading elements and reads
        // its own property rows.
        if (FAILED(hr = LoadPresented(args, *object, args.id, {}, nullptr))
            || FAILED(hr = HandOverBrowsed(args, std::move(object))))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    counts->totalMatches = 1;
    counts->numberReturned = 1;
    return S_OK;
}

HRESULT MediaStore::BrowseStorageChildren(const BrowseArgs& args, BrowseCounts* counts)
{
    if (!IsBrowsableStoragePath(args.path))
        return STORE_E_NO_SUCH_CONTAINER;
    std::vector<StorageEntry> entries;
    HRESULT hr = ListStorageFolder(args.path, args.cancel, &entries);
    if (FAILED(hr))
        return hr;
    // The sort criteria play no part for folders; this fixed order is what makes an index mean the
    // same entry from page to page, as long as the folder does not change.
    SortStorageEntries(&entries);
    if (FAILED(hr = StartBrowseRoot(counts)))
        return hr;
    // The files' side-car pictures are looked up in one listing of the folder.
    const CompanionListingHold companionListing;
    DWORD produced = 0;
    // No entry is hidden here, so the objects produced are also the places taken. With 25 entries,
    // a start of 20 and a count of 10, the page has 5 objects and the total is 25. A start past
    // the end gives an empty page and no error.
    for (std::size_t i = args.startingIndex; i < entries.size() && !PageIsFull(produced, args.requestedCount); ++i) {
        const StorageEntry& entry = entries[i];
        try {
            auto object = std::make_unique<MediaObject>();
            FillStorageObject(*object, entry, filterFlags.filterSet != FALSE, filterFlags.childCount != FALSE,
                              entry.isFolder ? nullptr : ImageCache::ForCurrentThread());
            object->objectId.SetText(entry.path);
            object->name.SetText(entry.isFolder ? L"container" : L"item");
            object->namespaceUri.SetText({});
            object->parentId.SetText(args.path);
            object->upnpClass.SetText(entry.isFolder ? kStorageFolderClass : ClassForMediaType(entry.mediaType));
            ++produced;
            hr = EmitStorageObject(args, std::move(object));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
        if (args.cancel && produced % kCancelPollRows == 0 && args.cancel->ShouldCancel())
            return STORE_E_CANCELLED;
    }
    counts->totalMatches = static_cast<DWORD>(entries.size());
    counts->numberReturned = produced;
    return S_OK;
}

HRESULT MediaStore::BrowseStorageObject(const BrowseArgs& args, BrowseCounts* counts)
{
    HRESULT hr = S_OK;
    try {
        StorageEntry entry;
        entry.path = args.path;
        std::wstring parent;
        BOOL isTop = FALSE;
        SplitStorageParent(args.path, &parent, &isTop, nullptr);
        if (isTop) {
            entry.isFolder = true;
            // Mount points are UTF-8 and are compared without a trailing slash. If no drive
            // matches, the label stays empty and the display name has to do without it.
            const std::string mountPoint = WideToUtf8(TrimTrailingSlash(args.path));
            std::wstring label;
            for (const Drive& drive : ListStorageDrives()) {
                if (drive.mountPoint == mountPoint)
                    label = drive.label;
            }
            entry.displayName = StorageVolumeDisplayName(args.path, label);
        } else {
            struct stat info {};
            // stat follows symbolic links, so a link counts as the folder or file it points to.
            if (::stat(WideToUtf8(args.path).c_str(), &info) == 0) {
                // Devices, sockets and pipes are not shown as objects.
                if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
                    return STORE_E_NO_SUCH_OBJECT;
                entry.isFolder = S_ISDIR(info.st_mode);
            } else if (MayBeOnShareThatIsDown(args.path)) {
                // A folder all the same, as a disconnected network drive keeps its place:
                // a page asks through its object whether the share is down and has it
                // mounted again.
                entry.isFolder = true;
            } else {
                return STORE_E_NO_SUCH_OBJECT;
            }
            entry.displayName = LastPathComponent(TrimTrailingSlash(args.path));
            if (!entry.isFolder)
                entry.mediaType = MediaFileTypes::Lookup(FileExtension(entry.displayName));
        }
        auto object = std::make_unique<MediaObject>();
        FillStorageObject(*object, entry, filterFlags.filterSet != FALSE, filterFlags.childCount != FALSE,
                          entry.isFolder ? nullptr : ImageCache::ForCurrentThread());
        object->objectId.SetText(args.path);
        object->name.SetText(entry.isFolder ? L"container" : L"item");
        object->namespaceUri.SetText({});
        object->parentId.SetText(parent);
        object->upnpClass.SetText(entry.isFolder ? kStorageFolderClass : ClassForMediaType(entry.mediaType));
        // The root is begun only once the object is filled, so a path that was not found has put
        // nothing into the document.
        if (FAILED(hr = StartBrowseRoot(counts)) || FAILED(hr = EmitStorageObject(args, std::move(object))))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    counts->totalMatches = 1;
    counts->numberReturned = 1;
    return S_OK;
}
