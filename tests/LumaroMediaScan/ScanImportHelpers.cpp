/*
 * Gives the import tests their access to a scanner's library from outside the scanner. Settings go
 * into the product key under a given registry root, objects are searched through an open
 * MediaStore, and raw rows are read or changed over an SQLite connection that lasts for one call.
 * ObjectOfPath builds on ObjectById, which builds on AllObjects; FinishImport polls
 * PendingFolderArt, which is one QueryInteger.
 */
#include "LumaroMediaScan/ScanImportHelpers.h"

#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "support/MediaTools.h"
#include "support/MonitorFolders.h"

#include <sqlite3.h>

namespace scan_test {

namespace {

// Creates the product key when it is absent. The size is in bytes, not in characters.
void SetValue(HKEY root, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    RegistryKey key;
    if (RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), name, 0, type, data, size);
}

} // namespace

void SetDwordValue(HKEY root, const wchar_t* name, DWORD value)
{
    SetValue(root, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void SetTextValue(HKEY root, const wchar_t* name, const std::wstring& text)
{
    // REG_SZ data includes its terminator: "abc" is stored as (3 + 1) * sizeof(wchar_t) bytes, and
    // an empty text still as one character.
    SetValue(root, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

MediaObjectList AllObjects(MediaStore& store)
{
    MediaObjectList objects;
    SearchObjects(store, 0, nullptr, 0, &objects);
    return objects;
}

MediaObjectList ChildrenOf(MediaStore& store, std::int64_t containerId)
{
    MediaObjectList children;
    ListChildObjects(store, containerId, &children);
    return children;
}

std::unique_ptr<MediaObject> ObjectById(MediaStore& store, std::int64_t id)
{
    // The list is a temporary that lives until the loop ends, so the match is moved out to outlive
    // it.
    for (auto& object : AllObjects(store)) {
        if (object->objectId.id == id)
            return std::move(object);
    }
    return nullptr;
}

std::unique_ptr<MediaObject> ObjectOfPath(MediaStore& store, const std::wstring& path)
{
    // The id counts as found only if the call succeeds and also replaces the -1.
    std::int64_t id = -1;
    if (FAILED(store.FindObjectByValue(path, &id, nullptr)) || id == -1)
        return nullptr;
    return ObjectById(store, id);
}

EdgeSnapshot ReadEdgeSnapshot(const std::string& databasePath)
{
    EdgeSnapshot snapshot;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // total() gives 0 for a table without rows where sum() would give null, so an empty Edge
        // reads as 0 and 0, apart from the -1 pair of a failed read.
        if (sqlite3_prepare_v2(db, "select count(*), total(UpdateId) from Edge", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            snapshot.rows = sqlite3_column_int64(statement, 0);
            snapshot.updateIds = sqlite3_column_int64(statement, 1);
        }
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a handle even when opening fails, so the close stands outside the check;
    // closing null does nothing.
    sqlite3_close(db);
    return snapshot;
}

bool ExecuteSql(const std::string& databasePath, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // Another connection's lock is waited for up to 10 seconds before the statement fails as busy.
    sqlite3_busy_timeout(db, 10000);
    done = done && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

long long QueryInteger(const std::string& databasePath, const std::string& sql)
{
    // Stays -1 when the query yields no row, too; a null in the column reads as 0.
    long long value = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

long long PendingFolderArt(const std::string& libraryPath)
{
    return QueryInteger(libraryPath, "select count(*) from ThumbDirty as td, EdgeClass as ec where ec.Id = td.Id");
}

testing::AssertionResult FinishImport(test_support::ScannerLauncher& launcher)
{
    if (!launcher.WaitUntilEmpty())
        return testing::AssertionFailure() << "the queue did not empty";
    const std::string library = launcher.DataFolder() + "MediaLibrary.db";
    // A failed query gives -1, which is not 0, so the wait goes on instead of taking it for
    // finished art.
    if (!monitor_test::WaitUntil([&] { return PendingFolderArt(library) == 0; }))
        return testing::AssertionFailure() << "folder art is still pending";
    // The session ends at the next pass, after the idle clean-up of this one.
    launcher.ReplaceSession();
    if (const int exitCode = launcher.Wait(); exitCode != 0)
        return testing::AssertionFailure() << "exit code " << exitCode << "\n" << launcher.LogText();
    return testing::AssertionSuccess();
}

bool MakeTaggedMp3(const std::string& path, const std::string& title, const std::string& artist)
{
    return test_support::RunFfmpeg("-f lavfi -i sine=duration=0.2 -c:a libmp3lame -id3v2_version 3 -metadata title='"
                                   + title + "' -metadata artist='" + artist + "' -metadata track=1 '" + path + "'");
}

} // namespace scan_test
