#pragma once
// Shared pieces of the store tests: temporary folders, a second SQLite connection to
// a library file, and file snapshots.
#include "common/sqlite/SqliteConnection.h"
#include "medialib/store/MediaStore.h"
#include "platform/com/HResult.h"
#include "support/TemporaryFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace store_test {

// A fresh folder under the temporary folder, removed with its content.
class TemporaryFolder : public test_support::TemporaryFolder {
public:
    TemporaryFolder() : test_support::TemporaryFolder("lumaro-store") {}

    // The folder as the store takes it, with a trailing "/".
    std::wstring DataFolder() const;
    std::wstring Library(const std::string& name = "MediaLibrary.db") const;
    // The names in the folder, sorted.
    std::vector<std::string> List() const;
};

using test_support::ReadBytes;
using test_support::WriteBytes;

// Creates a store and opens the library in the folder (1033, 5000 ms unless given).
HRESULT OpenStore(const TemporaryFolder& folder, std::unique_ptr<MediaStore>* store, bool allowRebuild = false,
                  DWORD busyTimeout = 5000, const std::string& name = "MediaLibrary.db");

// A connection of its own to a library file, with the "localecmp" collation of the
// file's stored locale, as another program would have it.
class LibraryDatabase {
public:
    explicit LibraryDatabase(const std::string& path);
    bool IsOpen() const { return connection != nullptr; }
    sqlite3* Get() const { return connection.get(); }
    int Exec(const std::string& sql);
    // The first column of the first row; fallback without a row.
    std::int64_t Integer(const std::string& sql, std::int64_t fallback = -1);
    std::string Text(const std::string& sql);
    // The first column of every row.
    std::vector<std::int64_t> Integers(const std::string& sql);
    std::vector<std::string> Texts(const std::string& sql);

private:
    SqliteConnection connection;
};

// Replaces the library's trigger Edge_Delete by the one that earlier versions made,
// which counts the holders of a deleted row's values through the values' index, as
// a library made before the upgrade holds it. SQLITE_OK or the failing code.
int InstallEarlierTrigger(LibraryDatabase& db);

// Runs lumaro-dbcheck on the files, as a program of its own, and expects it to find
// every one intact: "ok" for each (after its name when there are several), exit status 0.
void ExpectIntact(const std::vector<std::string>& paths);
}
