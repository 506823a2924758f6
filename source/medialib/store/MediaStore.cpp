#include "medialib/store/MediaStore.h"

#include "common/KernelObjects.h"
#include "common/TraceLog.h"
#include "common/sqlite/FileProp.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/LibrarySchema.h"
#include "medialib/store/LocaleCollation.h"
#include "medialib/store/SortKeySchema.h"
#include "medialib/store/StoreObjectNames.h"
#include "medialib/store/StoreResult.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <cstring>
#include <new>

namespace {

constexpr DWORD kImageCacheBusyTimeout = 5000;

// The page cache of a store's connection, in KiB. SQLite's default of 2 MiB holds
// little of a large library, so every sorted page of a big container would read the
// object rows back from the file.
constexpr const char* kCacheSizePragma = "pragma cache_size = -32768";

// Brings a library made by an earlier version up to date once it is open. The SQL
// mutex is not held: the upgrade may wait for SQLite's write lock. A busy or
// read-only file stays as it is and is used so: its answers are the same, only
// some edits take longer and sorted pages are ordered without the title keys.
// Returns whether the title keys are current and may be used.
bool UpgradeOpenedLibrary(sqlite3* connection, const std::wstring& databasePath, std::int64_t titleNameId)
{
    int result = UpgradeLibrarySchema(connection, titleNameId);
    if (result != SQLITE_OK)
        GetTraceLog().Error1(SqliteResultToHResult(result), L"Failed to upgrade media library schema",
                             databasePath.c_str());
    bool current = false;
    if ((result = SortKeysCurrent(connection, titleNameId, &current)) != SQLITE_OK)
        GetTraceLog().Error1(SqliteResultToHResult(result), L"Failed to read media library schema",
                             databasePath.c_str());
    return current;
}

// The id counters and their FileProp keys, in block order.
constexpr int FilePropKeyOf(IdCounter counter)
{
    return FilePropNextObjectId + static_cast<int>(counter);
}

}

MediaStore::MediaStore(CreateKey)
{
    predefinedIds.fill(-1);
}

MediaStore::~MediaStore()
{
    Close();
}

HRESULT MediaStore::Create(std::unique_ptr<MediaStore>* store)
{
    try {
        *store = std::make_unique<MediaStore>(CreateKey());
        return S_OK;
    } catch (const std::bad_alloc&) {
        store->reset();
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaStore::WaitSqlMutex()
{
    const HRESULT hr = sqlMutex->Wait(sqlMutexWait);
    return hr == E_PENDING ? STORE_E_MUTEX_TIMEOUT : hr;
}

HRESULT MediaStore::Open(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid, DWORD busyTimeout,
                         bool allowRebuild)
{
    Close();
    imageCachePath = std::wstring(dataFolder) + L"Thumbnail.db";
    SetImageCacheDbPath(imageCachePath, kImageCacheBusyTimeout);
    sqlMutex = std::make_unique<NamedMutex>(MakeSqlMutexName(databasePath));
    HRESULT hr = WaitSqlMutex();
    if (SUCCEEDED(hr)) {
        MutexGuard guard(sqlMutex.get());
        hr = OpenLocked(databasePath, dataFolder, lcid, busyTimeout, allowRebuild);
        if (FAILED(hr))
            Close();
    }
    if (SUCCEEDED(hr))
        sortKeysReady = UpgradeOpenedLibrary(connection.get(), this->databasePath, wellKnownIds[WellKnownName::Title]);
    if (FAILED(hr))
        GetTraceLog().Error1(hr, L"Failed to open media library", std::wstring(databasePath).c_str());
    return hr;
}

HRESULT MediaStore::OpenLocked(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid,
                               DWORD busyTimeout, bool allowRebuild)
{
    this->databasePath = databasePath;
    this->dataFolder = dataFolder;
    imageFolder = this->dataFolder + L"Images/";
    wellKnownIds.Clear();
    namespaces.Clear();
    predefinedIds.fill(-1);

    this->lcid = 0;
    HRESULT hr = OpenConnection(busyTimeout);
    if (FAILED(hr))
        return hr;

    std::int64_t storedLcid = 0;
    if (FAILED(ReadFilePropUnprepared(connection.get(), FilePropLcid, &storedLcid)))
        return E_UNEXPECTED;
    // A new file stores a concrete locale, so that its indexes sort the same in every
    // process, whatever the opener's own locale.
    const bool storeLcid = storedLcid == 0;
    this->lcid = storeLcid ? ConvertDefaultLocale(lcid) : static_cast<LCID>(storedLcid);
    hr = SqliteResultToHResult(RegisterLocaleCollation(connection.get(), this->lcid));
    if (FAILED(hr))
        return hr;

    std::int64_t state = 0;
    if (FAILED(ReadFilePropUnprepared(connection.get(), FilePropSchemaState, &state)))
        return E_UNEXPECTED;
    if (state != SchemaStateReady) {
        if (state == SchemaStateNone) {
            CreateLibrarySchema(connection.get());
        } else if (state == SchemaStateRebuildIndexes) {
            if (!allowRebuild) {
                connection.reset();
                return STORE_E_REBUILD_REQUIRED;
            }
            RebuildLocaleIndexes(connection.get());
        }
        connection.reset();
        hr = OpenConnection(busyTimeout);
        if (FAILED(hr))
            return hr;
    }

    hr = PrepareStatements();
    if (FAILED(hr))
        return hr;

    bool isNewBlock = false;
    sharedBlock = std::make_unique<SharedBlockMapping>();
    if (FAILED(sharedBlock->Open(MakeSqlSharedMemoryName(databasePath), &isNewBlock)))
        return E_OUTOFMEMORY;
    return FinishOpen(state, isNewBlock, storeLcid);
}

HRESULT MediaStore::OpenConnection(DWORD busyTimeout)
{
    const int result = OpenSqliteConnection(WideToUtf8(databasePath), &connection);
    if (result != SQLITE_OK)
        return SqliteResultToHResult(result);
    sqlite3_busy_timeout(connection.get(), static_cast<int>(busyTimeout));
    // Only a hint: a file that cannot be read fails at its first query, as before.
    sqlite3_exec(connection.get(), kCacheSizePragma, nullptr, nullptr, nullptr);
    valuePlaces.Clear();
    if (const int registered = ValueRanks::RegisterFunction(connection.get(), &valuePlaces); registered != SQLITE_OK)
        return SqliteResultToHResult(registered);
    if (lcid == 0)
        return S_OK;
    return SqliteResultToHResult(RegisterLocaleCollation(connection.get(), lcid));
}

void MediaStore::ReleaseCachedPages()
{
    pageRowsRoom = {};
    if (connection)
        sqlite3_db_release_memory(connection.get());
}

void MediaStore::MapFileForReading(std::int64_t bytes)
{
    if (connection) {
        const std::string pragma = "pragma mmap_size = " + std::to_string(bytes);
        sqlite3_exec(connection.get(), pragma.c_str(), nullptr, nullptr, nullptr);
    }
}

HRESULT MediaStore::PrepareStatements()
{
    statements.resize(static_cast<size_t>(StoreSql::Count));
    for (size_t i = 0; i < statements.size(); ++i) {
        const int result = statements[i].Prepare(connection.get(), StoreSqlText(static_cast<StoreSql>(i)));
        if (result != SQLITE_OK)
            return result == SQLITE_NOMEM ? E_OUTOFMEMORY : E_FAIL;
    }
    return S_OK;
}

HRESULT MediaStore::FinishOpen(std::int64_t state, bool isNewBlock, bool storeLcid)
{
    HRESULT hr = S_OK;
    if (state == SchemaStateReady) {
        if (isNewBlock && FAILED(hr = FillSharedBlock()))
            return hr;
        if (FAILED(hr = RegisterWellKnownIds(false)) || FAILED(hr = RegisterNamespace(L"upnp", kUpnpNamespace))
            || FAILED(hr = RegisterNamespace(L"dc", kDcNamespace)))
            return hr;
        if (storeLcid && FAILED(hr = SetFileProp(FilePropLcid, lcid)))
            return hr;
        return CreatePredefinedContainers(false);
    }

    // The state turns ready in the same transaction that creates what "ready"
    // promises, so an open that is interrupted leaves the file to be finished by the
    // next one.
    TransactionGuard guard(this);
    if (FAILED(hr = guard.Begin()))
        return hr;
    // A new file's counters start from its own: a block that another process still
    // holds counts for a file that was there before under the same name.
    if ((isNewBlock || state == SchemaStateNone) && FAILED(hr = FillSharedBlock()))
        return hr;
    if (FAILED(hr = RegisterWellKnownIds(true)) || FAILED(hr = RegisterNamespace(L"upnp", kUpnpNamespace))
        || FAILED(hr = RegisterNamespace(L"dc", kDcNamespace)))
        return hr;
    if (FAILED(hr = CreateRootContainer()) || FAILED(hr = CreatePredefinedContainers(true)))
        return hr;
    if (FAILED(hr = SetFileProp(FilePropSchemaState, SchemaStateReady)))
        return hr;
    if (storeLcid && FAILED(hr = SetFileProp(FilePropLcid, lcid)))
        return hr;
    if (FAILED(hr = WriteSharedCounters()))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::FillSharedBlock()
{
    // Called by Open, which holds the SQL mutex. A counter that cannot be read fails
    // the open: counting from 0 again would hand out ids that are in use.
    SharedBlock* block = sharedBlock->Get();
    std::memset(block, 0, sizeof(SharedBlock));
    HRESULT hr = S_OK;
    for (int counter = 0; counter < static_cast<int>(IdCounter::Count); ++counter) {
        if (FAILED(hr = ReadFileProp(FilePropKeyOf(static_cast<IdCounter>(counter)), &block->nextId[counter])))
            return hr;
    }
    std::int64_t changeCounter = 0;
    if (FAILED(hr = ReadFileProp(FilePropChangeCounter, &changeCounter)))
        return hr;
    block->changeCounter = static_cast<std::uint32_t>(changeCounter);
    return S_OK;
}

HRESULT MediaStore::CreateRootContainer()
{
    // Open holds the SQL mutex: the block can be read directly.
    if (sharedBlock->Get()->nextId[static_cast<int>(IdCounter::Object)] != 0)
        return S_OK;
    std::int64_t rootId = -1;
    HRESULT hr = AllocateId(IdCounter::Object, &rootId);
    if (FAILED(hr))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertEdge);
    StatementScope scope(insert);
    const std::int64_t noParent = -1;
    const std::int64_t noValue = -1;
    const std::int64_t flags = 0;
    const std::int64_t partlyShared = 2;
    if (FAILED(hr = BindAndStep(insert, rootId, noParent, wellKnownIds[WellKnownName::Container], noValue, flags,
                                partlyShared)))
        return hr;
    return SetEdgeClass(rootId, wellKnownIds[WellKnownClass::Container], true);
}

HRESULT MediaStore::Close()
{
    statements.clear();
    edgeInserts.Clear();
    requestStatements.Clear();
    importNames.Clear();
    ClearIdCaches();
    valuePlaces.Clear();
    sortKeysReady = false;
    HRESULT hr = S_OK;
    if (sqlite3* raw = connection.release()) {
        const int result = sqlite3_close(raw);
        if (result != SQLITE_OK)
            sqlite3_close_v2(raw);
        hr = SqliteResultToHResult(result);
    }
    sharedBlock.reset();
    inTransaction = false;
    idsAllocated = false;
    pendingUpdates.clear();
    return hr;
}

DWORD MediaStore::GetFileProp(int key)
{
    return static_cast<DWORD>(GetFilePropInt64(key));
}

std::int64_t MediaStore::GetFilePropInt64(int key)
{
    std::int64_t value = 0;
    return SUCCEEDED(ReadFileProp(key, &value)) ? value : 0;
}

HRESULT MediaStore::ReadFileProp(int key, std::int64_t* value)
{
    return ::ReadFileProp(Statement(StoreSql::SelectFileProp), key, value);
}

HRESULT MediaStore::SetFileProp(int key, DWORD value)
{
    return SetFilePropInt64(key, value);
}

HRESULT MediaStore::SetFilePropInt64(int key, std::int64_t value)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // A failure here must reach the caller: counters that silently failed to persist
    // would be handed out again after a restart.
    const FilePropStatements fileProp{Statement(StoreSql::SelectFileProp), Statement(StoreSql::UpdateFileProp),
                                      Statement(StoreSql::InsertFileProp)};
    if (FAILED(hr = WriteFileProp(fileProp, key, value)))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::AllocateId(IdCounter counter, std::int64_t* id)
{
    const HRESULT hr = AccessSharedBlock([&](SharedBlock& block) { *id = block.nextId[static_cast<int>(counter)]++; });
    if (SUCCEEDED(hr))
        idsAllocated = true;
    return hr;
}

HRESULT MediaStore::FlushSharedCounters()
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr) || FAILED(hr = WriteSharedCounters()))
        return hr;
    return guard.Commit();
}

HRESULT MediaStore::WriteSharedCounters()
{
    if (!sharedBlock)
        return E_UNEXPECTED;
    // Copy under the mutex (another process may be allocating), write without it:
    // the mutex is never held while SQLite may wait. The caller's transaction holds
    // SQLite's write lock, so the values written only ever grow.
    HRESULT hr = WaitSqlMutex();
    if (FAILED(hr))
        return hr;
    const SharedBlock* block = sharedBlock->Get();
    std::int64_t nextIds[static_cast<int>(IdCounter::Count)];
    std::memcpy(nextIds, block->nextId, sizeof(nextIds));
    const DWORD changeCounter = block->changeCounter;
    sqlMutex->Release();

    for (int counter = 0; counter < static_cast<int>(IdCounter::Count); ++counter) {
        if (FAILED(hr = SetFilePropInt64(FilePropKeyOf(static_cast<IdCounter>(counter)), nextIds[counter])))
            return hr;
    }
    if (FAILED(hr = SetFileProp(FilePropChangeCounter, changeCounter)))
        return hr;
    idsAllocated = false;
    return S_OK;
}
