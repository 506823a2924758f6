#pragma once
// The plumbing that the usage database and the image cache share: one connection per
// object, its statements prepared once at open, FileProp access, the "stringcmp"
// collation, the transaction host for TransactionGuard, and an open that creates the schema under a named
// mutex named after the file. Each object is used by one thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/KernelObjects.h"
#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/SqliteStatement.h"
#include "common/sqlite/TransactionGuard.h"
#include "common/sqlite/TransactionState.h"
#include "platform/kernel/CriticalSection.h"

struct SmallDatabaseSchema {
    // Prefix of the open mutex; the canonical database path follows it.
    std::wstring_view mutexPrefix;
    // The schema after "pragma auto_vacuum = 1", run in one transaction.
    std::span<const char* const> createStatements;
    // The statements after the shared ones, in their index order.
    std::span<const char* const> statements;
};

class SmallDatabase : public TransactionHost {
public:
    // The statements every small database prepares first, in this order.
    enum SharedStatement : int {
        BeginStatement,
        CommitStatement,
        RollbackStatement,
        SelectFilePropStatement,
        UpdateFilePropStatement,
        InsertFilePropStatement,
        SharedStatementCount
    };
    static constexpr DWORD kMutexWait = 5000;

    virtual ~SmallDatabase();
    SmallDatabase(const SmallDatabase&) = delete;
    SmallDatabase& operator=(const SmallDatabase&) = delete;

    // Finalizes the statements and closes the connection; the mutex stays.
    virtual HRESULT Close();
    bool IsOpen() const { return connection_ != nullptr; }

    BOOL CanBeginTransaction() const override;
    HRESULT BeginTransaction() override;
    // E_UNEXPECTED when no transaction is open.
    HRESULT CommitTransaction() override;
    // S_OK when there is nothing to roll back.
    HRESULT RollbackTransaction() override;

    // Gives back the pages the connection's cache holds; they are read back from the
    // file when needed. For a thread that waits for work.
    void ReleaseCachedPages();

    // Tests shorten the waits for the named mutex.
    void SetMutexWait(DWORD milliseconds) { mutexWait_ = milliseconds; }

protected:
    explicit SmallDatabase(const SmallDatabaseSchema& schema) : schema_(schema) {}

    // Opens the file under the mutex (E_FAIL when it is not had in time), creates the
    // schema of a new file and prepares the statements (E_FAIL when one fails); every
    // failure after the file was opened closes it again.
    HRESULT OpenDatabase(std::wstring_view path, DWORD busyTimeout);
    // The last step of a successful open, still under the mutex.
    virtual HRESULT OnOpened() { return S_OK; }

    SqliteStatement& Statement(int index) { return statements_[static_cast<size_t>(index)]; }
    // FileProp values: 0 for a missing key. Writing selects, then updates or inserts.
    HRESULT ReadFileProp(int key, std::int64_t* value);
    HRESULT WriteFileProp(int key, std::int64_t value);

    NamedMutex& Mutex() { return *mutex_; }
    DWORD MutexWait() const { return mutexWait_; }
    const std::wstring& CanonicalPath() const { return canonicalPath_; }

private:
    HRESULT OpenLocked(DWORD busyTimeout);
    HRESULT Connect(DWORD busyTimeout);
    HRESULT ReadSchemaState(std::int64_t* state);
    HRESULT CreateSchema();
    HRESULT PrepareStatements();

    SmallDatabaseSchema schema_;
    std::string path_;
    std::wstring canonicalPath_;
    SqliteConnection connection_;
    std::unique_ptr<NamedMutex> mutex_;
    std::vector<SqliteStatement> statements_;
    TransactionState transaction_;
    DWORD mutexWait_ = kMutexWait;
};

// The process-wide path of one kind of small database and each thread's own object
// on it, opened on first use and closed when the thread ends.
template <class Database>
class PerThreadDatabase {
public:
    void SetPath(std::wstring_view path, DWORD busyTimeout)
    {
        CriticalSectionLock lock(lock_);
        path_ = path;
        busyTimeout_ = busyTimeout;
    }

    bool HasPath()
    {
        CriticalSectionLock lock(lock_);
        return !path_.empty();
    }

    // Null when no path is set or the open fails; the next call tries again.
    Database* ForCurrentThread()
    {
        CriticalSectionLock lock(lock_);
        ThreadSlot& slot = Slot();
        if (slot.database)
            return slot.database.get();
        if (path_.empty())
            return nullptr;
        auto database = std::make_unique<Database>();
        if (FAILED(database->Open(path_, busyTimeout_)))
            return nullptr;
        slot.owner = this;
        slot.database = std::move(database);
        return slot.database.get();
    }

private:
    struct ThreadSlot {
        PerThreadDatabase* owner = nullptr;
        std::unique_ptr<Database> database;
        ~ThreadSlot()
        {
            if (database) {
                CriticalSectionLock lock(owner->lock_);
                database.reset();
            }
        }
    };

    static ThreadSlot& Slot()
    {
        thread_local ThreadSlot slot;
        return slot;
    }

    CriticalSection lock_;
    std::wstring path_;
    DWORD busyTimeout_ = 5000;
};
