#pragma once
// The file-change queue that carries work to the scanner across processes: an SQLite
// table of entries (base path + ".db") beside a shared block (base path + ".dat")
// with the next entry number, the monitor mode, the pause flag, the names of the
// files being imported, drive bits and the current import session. The queue mutex
// serialises every operation; one FileQueue serves one thread, and a queue must be
// opened after a fork, never carried across one.
#include "common/SharedMemoryQueue.h"
#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/SqliteStatement.h"
#include "common/sqlite/TransactionGuard.h"
#include "common/sqlite/TransactionState.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum FileChangeType : LONG {
    fctModify = 0,
    fctNew = 1,
    fctDelete = 2,
    fctRename = 3,
    fctImport = 4,
};

enum MonitorMode : LONG {
    mmNone = 0,
    mmFolder = 1,
};

// Entry types: a request of the main program, or a change the monitor service saw.
constexpr LONG FileQueueRequest = 0;
constexpr LONG FileQueueMonitorChange = 1;

struct FileQueueEntry {
    LONGLONG id = 0;
    std::wstring filename;
    std::wstring filenameNew;
    std::wstring filenameCurrent;
    FileChangeType fileChangeType = fctModify;
    LONG type = FileQueueRequest;
    LONG count = 0;
};

struct ImportRequest {
    LONGLONG id = 0;
    std::wstring filename;
};

// How long an operation waits for the queue mutex and for SQLite's locks. Tests
// shorten them; the programs keep the defaults.
struct FileQueueTimeouts {
    DWORD lockWait = 30000;
    int busyTimeout = 10000;
};

class FileQueue;
using FileQueuePtr = std::unique_ptr<FileQueue>;

// Opens the queue at the base path (the data folder + "ImportQueue"), creating both
// files when missing. On failure the queue stays empty and the code tells why.
HRESULT OpenFileQueue(std::wstring_view base, FileQueuePtr* queue, const FileQueueTimeouts& timeouts = {});

class FileQueue : private TransactionHost {
    struct OpenKey {
        explicit OpenKey() = default;
    };

public:
    FileQueue(OpenKey, const FileQueueTimeouts& timeouts);
    virtual ~FileQueue();
    FileQueue(const FileQueue&) = delete;
    FileQueue& operator=(const FileQueue&) = delete;

    // Finalises the statements, closes the database and unmaps the block; the
    // owner's pointer frees the object. Takes no lock.
    virtual void Destroy();
    virtual HRESULT SetMonitorMode(MonitorMode mode);
    virtual HRESULT GetMonitorMode(MonitorMode* mode);
    virtual HRESULT SetImportPaused(BOOL paused);
    virtual HRESULT IsImportPaused(BOOL* paused);
    virtual HRESULT Clear();
    virtual HRESULT SetImportingFilename(std::wstring_view filename);
    virtual HRESULT GetImportingFilename(std::wstring* filename);
    virtual HRESULT SetImportedFilename(std::wstring_view filename);
    virtual HRESULT GetImportedFilename(std::wstring* filename);
    // allClear tells whether none of the bits was set before; the bits stay set.
    virtual HRESULT TestAndSetFlags(DWORD bits, BOOL* allClear);
    virtual HRESULT Add(std::wstring_view filename, std::wstring_view filenameNew, FileChangeType fileChangeType,
                        LONG type);
    virtual HRESULT SetSession(REFGUID session);
    // The current session: the one the last SetSession or ReplaceSession stored.
    virtual HRESULT GetSession(GUID* session);
    // E_INVALIDARG, changing nothing, unless the current session is expected.
    virtual HRESULT ReplaceSession(REFGUID expected, REFGUID replacement);

    // The operations below that take a session answer E_INVALIDARG when it is not
    // the current one, except GetCount, which then reports an empty queue.
    virtual HRESULT GetCount(REFGUID session, LONG* count);
    virtual HRESULT ListImportRequests(std::vector<ImportRequest>* list);
    virtual HRESULT Remove(LONGLONG id);
    // S_OK with the entry of the lowest Id, S_FALSE when the queue is empty.
    virtual HRESULT GetFirst(REFGUID session, FileQueueEntry* entry);
    virtual HRESULT UpdateEntry(REFGUID session, LONGLONG id, std::wstring_view filenameCurrent, LONG count);
    // S_FALSE when the entry is there, S_OK when it is not.
    virtual HRESULT Exists(REFGUID session, LONGLONG id, BOOL* exists);
    virtual HRESULT RemoveForSession(REFGUID session, LONGLONG id);
    virtual HRESULT CheckSession(REFGUID session);
    // Drops every monitor change once 1048576 or more of them wait.
    virtual HRESULT TrimMonitorEntries();

private:
    enum Statement {
        stBeginTransaction,
        stCommitTransaction,
        stRollbackTransaction,
        stSelectProperty,
        stUpdateProperty,
        stInsertProperty,
        stDeleteMonitorChanges,
        stCount,
        stCountMonitorChanges,
        stListImportRequests,
        stRemove,
        stGetFirst,
        stUpdateEntry,
        stExists,
        stAdd,
        stClear,
        StatementCount
    };

    friend HRESULT OpenFileQueue(std::wstring_view, FileQueuePtr*, const FileQueueTimeouts&);

    HRESULT OpenDatabase(const std::string& path);
    HRESULT OpenConnection();
    HRESULT ReadSchemaState(LONGLONG* state);
    void CreateSchema();
    HRESULT PrepareStatements();
    void Close();

    BOOL CanBeginTransaction() const override;
    HRESULT BeginTransaction() override;
    HRESULT CommitTransaction() override;
    HRESULT RollbackTransaction() override;
    // Runs the operation under the queue mutex; the wait's failure when the mutex is
    // not had in time, E_UNEXPECTED when the queue is closed.
    template <typename Operation>
    HRESULT Locked(Operation operation);
    LONGLONG GetProperty(LONGLONG id);
    HRESULT SetProperty(LONGLONG id, LONGLONG value);
    bool IsCurrentSession(REFGUID session) const;

    FileQueueTimeouts timeouts;
    SharedMemoryQueue shared;
    SqliteConnection connection;
    TransactionState transaction;
    std::array<SqliteStatement, StatementCount> statements;
    std::string databasePath;
};
