#pragma once
// One thread's connection to a library database. Every thread of every program
// that uses the library has its own store, reached through GetMediaStore; all
// stores of one file, in any process, share the SQL mutex and the shared block.
#include "common/SqliteConnection.h"
#include "common/SqliteStatement.h"
#include "medialib/NamespaceRegistry.h"
#include "medialib/PredefinedContainers.h"
#include "medialib/SharedBlock.h"
#include "medialib/StoreStatements.h"
#include "medialib/WellKnownIds.h"
#include "platform/com/HResult.h"
#include "platform/text/Locale.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NamedMutex;
class SharedBlockMapping;

class MediaStore {
    // Stores are made through Create only.
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    static HRESULT Create(std::unique_ptr<MediaStore>* store);
    explicit MediaStore(CreateKey);
    ~MediaStore();
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    // Opens the database, creating its schema, its well-known rows and its root
    // container when it is new. allowRebuild permits rebuilding the locale-collated
    // indexes of a file that asks for it; without it such a file stays untouched and
    // the open fails with STORE_E_REBUILD_REQUIRED.
    HRESULT Open(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid, DWORD busyTimeout,
                 bool allowRebuild);
    // Finalizes the statements, closes the connection and unmaps the shared block.
    HRESULT Close();

    // FileProp values; the readers give 0 for a missing key or a failed read.
    DWORD GetFileProp(int key);
    HRESULT SetFileProp(int key, DWORD value);
    std::int64_t GetFilePropInt64(int key);
    HRESULT SetFilePropInt64(int key, std::int64_t value);

    // Takes the next id of a counter of the shared block; ids are never handed out twice,
    // in any process. STORE_E_MUTEX_TIMEOUT when the SQL mutex is not had in 5000 ms.
    HRESULT AllocateId(IdCounter counter, std::int64_t* id);
    // Writes the block's counters to FileProp keys 2 to 8, in the open transaction or
    // in one of its own.
    HRESULT FlushSharedCounters();

    HRESULT BeginTransaction();
    // Writes the counters back when this transaction allocated ids, commits, then
    // publishes the pending update ids to the shared ring.
    HRESULT CommitTransaction();
    HRESULT RollbackTransaction();
    // 1 when the store is open and no transaction is open, else 0.
    BOOL CanBeginTransaction() const;
    // Records a container's new update id for publishing at the next commit.
    void AddPendingUpdate(std::int64_t objectId, DWORD updateId);

    // Interning. The lookups give S_FALSE (1) when the row existed, S_OK when it was
    // created or when it is absent and creation was not asked (the id is then left as
    // the caller set it), a store code on failure.
    HRESULT GetOrCreateName(bool create, std::wstring_view name, std::int64_t uriId, std::int64_t* id);
    // The Name row of a qualified name in any namespace; -1 when absent.
    HRESULT FindNameId(std::wstring_view name, std::int64_t* id);
    // An empty uri stands for the DIDL-Lite default namespace with the empty prefix. A
    // known prefix given another uri keeps its id and takes the new uri.
    HRESULT GetOrCreateUri(bool create, std::wstring_view uri, std::wstring_view prefix, std::int64_t* id);
    // An empty prefix gives the default namespace.
    HRESULT FindUriIdByPrefix(std::wstring_view prefix, std::int64_t* id);
    // Takes the row whose text matches exactly among those the collation finds equal,
    // so texts that differ in case or in leading zeros get rows of their own.
    HRESULT GetOrCreateValue(bool create, std::int64_t propId, std::int64_t attribId, std::wstring_view text,
                             std::int64_t* id);
    HRESULT GetOrCreateClass(bool create, std::wstring_view name, std::int64_t parentId, std::wstring_view fullName,
                             std::int64_t* id);
    // With creation, missing ancestors are created first. A name without "." that is
    // not found, or one of more than 32 segments or 1024 characters, gives E_INVALIDARG.
    HRESULT FindClassByFullName(bool create, std::wstring_view fullName, std::int64_t* id);
    // A class id of -1 stands for "object.container" or "object.item".
    HRESULT SetEdgeClass(std::int64_t objectId, std::int64_t classId, bool isContainer);
    HRESULT RegisterNamespace(std::wstring_view prefix, std::wstring_view uri);
    // The Uri id of a prefix registered with this store; -1 when unknown.
    std::int64_t FindRegisteredNamespace(std::wstring_view prefix) const;
    HRESULT RegisterWellKnownIds(bool create);
    const WellKnownIds& GetWellKnownIds() const { return wellKnownIds; }
    HRESULT CreatePredefinedContainers(bool create);
    // The id of a predefined container, -1 when it was not found.
    std::int64_t GetPredefinedContainerId(int number) const;
    bool IsPredefinedContainer(std::int64_t id) const;
    // Deletes the values that no row uses any more.
    HRESULT CollectUnusedValues();
    // Writes the namespace declarations to the debug output.
    HRESULT DumpNamespaces();

    const std::wstring& GetDatabasePath() const { return databasePath; }
    const std::wstring& GetDataFolder() const { return dataFolder; }
    const std::wstring& GetImageFolder() const { return imageFolder; }
    const std::wstring& GetImageCachePath() const { return imageCachePath; }
    DWORD GetImageCacheBusyTimeout() const { return imageCacheBusyTimeout; }

private:
    HRESULT OpenLocked(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid, DWORD busyTimeout,
                       bool allowRebuild);
    HRESULT OpenConnection(DWORD busyTimeout);
    HRESULT PrepareStatements();
    HRESULT OpenSharedBlock(bool* isNew);
    HRESULT FinishOpen(std::int64_t state, bool isNewBlock, bool storeLcid);
    HRESULT FillSharedBlock();
    HRESULT WriteSharedCounters();
    // A FileProp value, 0 when the key is missing; a failed read is reported.
    HRESULT ReadFileProp(int key, std::int64_t* value);
    HRESULT CreateRootContainer();
    HRESULT WaitSqlMutex();
    void PublishPendingUpdates();
    HRESULT CreateClassAncestors(std::int64_t classId, std::int64_t parentId);
    SqliteStatement& Statement(StoreSql statement) { return statements[static_cast<size_t>(statement)]; }

    SqliteConnection connection;
    LCID lcid = 0;
    std::unique_ptr<NamedMutex> sqlMutex;
    std::unique_ptr<SharedBlockMapping> sharedBlock;
    WellKnownIds wellKnownIds;
    std::vector<SqliteStatement> statements;
    bool inTransaction = false;
    // Set when ids were taken since the counters were last written back.
    bool idsAllocated = false;
    struct PendingUpdate {
        std::int64_t objectId;
        DWORD updateId;
    };
    std::vector<PendingUpdate> pendingUpdates;
    NamespaceRegistry namespaces;
    std::array<std::int64_t, PredefinedContainerCount> predefinedIds;
    std::wstring databasePath;
    std::wstring dataFolder;
    std::wstring imageFolder;
    std::wstring imageCachePath;
    DWORD imageCacheBusyTimeout = 5000;
};
