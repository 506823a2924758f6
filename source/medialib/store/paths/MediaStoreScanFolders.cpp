/*
 * Reads and changes the scan-folder table. ReadScanFolder returns S_FALSE for a stored path, and
 * SetScanFolder uses that inside its transaction to choose between update and insert.
 * SetScanFolder and ChangeScanFolderTypes set scanFoldersChanged before they commit, while
 * ReadScanFolders hands out the counter from the shared block together with the rows.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"

#include <new>

namespace {

// Relies on the select statements giving these six columns in this order; Dir is left to the
// caller.
void ReadRecord(const SqliteStatement& row, MediaScanRecord* record)
{
    record->Path = row.ColumnText(0);
    record->AutoType = row.ColumnInt(1);
    record->Type = row.ColumnInt(2);
    record->ScanFormat = row.ColumnText(3);
    record->FileFormat = row.ColumnText(4);
    record->Additional = row.ColumnText(5);
}

}

HRESULT MediaStore::ReadScanFolders(BOOL inUse, std::vector<MediaScanRecord>* folders, DWORD* counter)
{
    // Taken before the rows, so the counter is never read later than the list it comes with.
    HRESULT hr = GetScanFolderCounter(counter);
    if (FAILED(hr))
        return hr;
    HRESULT grown = S_OK;
    hr = ForEachRow(Statement(inUse ? StoreSql::SelectScanFoldersInUse : StoreSql::SelectScanFoldersNotInUse),
                    [&](SqliteStatement& row) {
                        // The callback has no way to stop the iteration, so after the first failed
                        // allocation the remaining rows are skipped here.
                        if (FAILED(grown))
                            return;
                        try {
                            MediaScanRecord record;
                            ReadRecord(row, &record);
                            // Set for both lists rather than read; ReadScanFolder takes the stored
                            // value from column 6.
                            record.Dir = 1;
                            folders->push_back(std::move(record));
                        } catch (const std::bad_alloc&) {
                            grown = E_OUTOFMEMORY;
                        }
                    });
    return FAILED(hr) ? hr : grown;
}

HRESULT MediaStore::ReadScanFolder(std::wstring_view path, MediaScanRecord* record)
{
    SqliteStatement& select = Statement(StoreSql::SelectScanFolder);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, path);
    if (hr == S_FALSE) {
        ReadRecord(select, record);
        record->Dir = select.ColumnInt(6);
    }
    return hr;
}

HRESULT MediaStore::SetScanFolder(const MediaScanRecord& record, BOOL onlyIfNew, BOOL* changed)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    MediaScanRecord stored;
    const HRESULT found = ReadScanFolder(record.Path, &stored);
    if (FAILED(found))
        return found;
    // This way out does not write *changed, so it keeps the value the caller gave it.
    if (found == S_FALSE && onlyIfNew)
        return guard.Commit();
    SqliteStatement& write = Statement(found == S_FALSE ? StoreSql::UpdateScanFolder : StoreSql::InsertScanFolder);
    {
        StatementScope scope(write);
        // A stored AutoType of 2 stays 2 even when the record brings 5.
        const std::int64_t autoType = found == S_FALSE ? stored.AutoType : record.AutoType;
        if (FAILED(hr = BindAndStep(write, autoType, static_cast<std::int64_t>(record.Type), record.ScanFormat,
                                    record.FileFormat, record.Additional, static_cast<std::int64_t>(record.Dir),
                                    record.Path)))
            return hr;
    }
    scanFoldersChanged = true;
    if (FAILED(hr = guard.Commit()))
        return hr;
    *changed = TRUE;
    return S_OK;
}

HRESULT MediaStore::MarkScanFolderRemoved(std::wstring_view path)
{
    return ChangeScanFolderTypes(StoreSql::MarkScanFolderRemoved, path);
}

HRESULT MediaStore::ResetScanFolderTypes()
{
    return ChangeScanFolderTypes(StoreSql::ResetScanFolderTypes, {});
}

HRESULT MediaStore::ChangeScanFolderTypes(StoreSql statement, std::wstring_view path)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    {
        SqliteStatement& update = Statement(statement);
        StatementScope scope(update);
        // Only the removal statement has a path to bind; the reset runs without parameters and its
        // empty path is ignored.
        hr = statement == StoreSql::MarkScanFolderRemoved ? BindAndStep(update, path) : BindAndStep(update);
        if (FAILED(hr))
            return hr;
    }
    // Readers reload their lists even when no row changed.
    scanFoldersChanged = true;
    return guard.Commit();
}

HRESULT MediaStore::GetScanFolderCounter(DWORD* counter)
{
    return AccessSharedBlock([counter](SharedBlock& block) { *counter = block.scanFolderCounter; });
}
