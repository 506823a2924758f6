#include "medialib/store/MediaStore.h"

#include "common/KernelObjects.h"
#include "common/TraceLog.h"
#include "common/sqlite/StatementBinding.h"

#include <unordered_map>
#include <utility>

namespace {

HRESULT RunOnce(SqliteStatement& statement)
{
    StatementScope scope(statement);
    return BindAndStep(statement);
}

}

HRESULT MediaStore::BeginTransaction()
{
    if (inTransaction || statements.empty())
        return E_UNEXPECTED;
    pendingUpdates.clear();
    scanFoldersChanged = false;
    joinedScopeFailed = false;
    filedPathTrail.clear();
    transactionValues.Clear();
    listedValues.Clear();
    pendingValueReferences.clear();
    const HRESULT hr = RunOnce(Statement(StoreSql::BeginTransaction));
    if (SUCCEEDED(hr))
        inTransaction = true;
    return hr;
}

HRESULT MediaStore::CommitTransaction()
{
    if (!inTransaction)
        return E_UNEXPECTED;
    HRESULT hr = FlushValueReferences();
    if (FAILED(hr))
        return hr;
    // Every committed row id must lie below the persisted counters, or a cold start
    // would hand it out again.
    if (idsAllocated && FAILED(hr = WriteSharedCounters()))
        return hr;
    if (FAILED(hr = RunOnce(Statement(StoreSql::CommitTransaction))))
        return hr;
    inTransaction = false;
    filedPathTrail.clear();
    transactionValues.Clear();
    listedValues.Clear();
    PublishPendingUpdates();
    return S_OK;
}

HRESULT MediaStore::RollbackTransaction()
{
    if (!inTransaction)
        return E_UNEXPECTED;
    inTransaction = false;
    // Names, classes, values and path rows created in the transaction are gone with it.
    importNames.Clear();
    nameUris.clear();
    containerClasses.clear();
    filedPathTrail.clear();
    transactionValues.Clear();
    listedValues.Clear();
    pendingValueReferences.clear();
    return RunOnce(Statement(StoreSql::RollbackTransaction));
}

void MediaStore::JoinedScopeFailed()
{
    joinedScopeFailed = true;
}

BOOL MediaStore::CanBeginTransaction() const
{
    return connection && !statements.empty() && !inTransaction ? TRUE : FALSE;
}

void MediaStore::AddPendingUpdate(std::int64_t objectId, DWORD updateId)
{
    pendingUpdates.push_back({objectId, updateId});
}

void MediaStore::PublishPendingUpdates()
{
    // One record per object, the later update id winning, in order of first mention.
    std::vector<PendingUpdate> records;
    std::unordered_map<std::int64_t, size_t> positions;
    for (const auto& update : pendingUpdates) {
        const auto [entry, added] = positions.try_emplace(update.objectId, records.size());
        if (added)
            records.push_back(update);
        else
            records[entry->second].updateId = update.updateId;
    }
    pendingUpdates.clear();
    const bool scanFolders = std::exchange(scanFoldersChanged, false);
    if (records.empty() && !scanFolders)
        return;

    // Publishing follows the commit and never waits for SQLite under the mutex.
    if (FAILED(WaitSqlMutex())) {
        GetTraceLog().Info(L"Update ids not published: the SQL mutex was not obtained");
        return;
    }
    MutexGuard guard(sqlMutex.get());
    SharedBlock* block = sharedBlock->Get();
    // Raised after the commit, so that a reader who sees it also sees the rows.
    if (scanFolders)
        ++block->scanFolderCounter;
    if (records.empty())
        return;
    ++block->changeCounter;
    std::uint32_t position = block->ringPosition % kUpdateRingSize;
    for (const auto& record : records) {
        block->ring[position] = {record.objectId, record.updateId, 0};
        position = (position + 1) % kUpdateRingSize;
    }
    block->ringPosition = position;
}
