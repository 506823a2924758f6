/*
 * Gives store tests a library in a temporary folder, a store opened on it, and a separate SQLite
 * connection that looks at the same file from outside the store. The connection sets up its
 * collation once, in its constructor, and its query methods all rest on two loops that prepare,
 * step and finalize one statement. A statement that does not prepare gives an empty result there,
 * not an error. The last two helpers swap a trigger in a library and run a checking program over
 * files.
 */
#include "medialib/store/StoreTestHelpers.h"

#include "medialib/store/LocaleCollation.h"
#include "platform/text/Utf.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace store_test {

std::wstring TemporaryFolder::DataFolder() const
{
    return Utf8ToWide(Path() + "/");
}

std::wstring TemporaryFolder::Library(const std::string& name) const
{
    return Utf8ToWide(File(name));
}

std::vector<std::string> TemporaryFolder::List() const
{
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Path(), error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so only the sorted names can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

HRESULT OpenStore(const TemporaryFolder& folder, std::unique_ptr<MediaStore>* store, bool allowRebuild,
                  DWORD busyTimeout, const std::string& name)
{
    HRESULT hr = MediaStore::Create(store);
    if (FAILED(hr))
        return hr;
    return (*store)->Open(folder.Library(name), folder.DataFolder(), 1033, busyTimeout, allowRebuild);
}

LibraryDatabase::LibraryDatabase(const std::string& path)
{
    if (OpenSqliteConnection(path, &connection) != SQLITE_OK)
        return;
    sqlite3_busy_timeout(connection.get(), 5000);
    // The locale has to be known before the collation is registered. A missing row, a failed query
    // or a value of zero or less ends in 1033.
    const std::int64_t lcid = Integer("select Value from FileProp where Id = 1", 0);
    RegisterLocaleCollation(connection.get(), lcid > 0 ? static_cast<LCID>(lcid) : 1033);
}

int LibraryDatabase::Exec(const std::string& sql)
{
    // Runs every statement in the text up to the first that fails. Earlier ones keep their effect
    // unless the caller opened a transaction.
    return sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, nullptr);
}

std::int64_t LibraryDatabase::Integer(const std::string& sql, std::int64_t fallback)
{
    const auto values = Integers(sql);
    // The fallback also covers SQL that does not prepare, while a NULL in the first row reads as
    // 0.
    return values.empty() ? fallback : values.front();
}

std::string LibraryDatabase::Text(const std::string& sql)
{
    const auto values = Texts(sql);
    return values.empty() ? std::string() : values.front();
}

std::vector<std::int64_t> LibraryDatabase::Integers(const std::string& sql)
{
    std::vector<std::int64_t> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return values;
    // Any result other than a row ends the loop, so an error midway returns the rows read so far.
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return values;
}

std::vector<std::string> LibraryDatabase::Texts(const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // SQLite's text pointer lasts only until the next step, hence the copy. NULL becomes an
        // empty string.
        values.emplace_back(text != nullptr ? text : "");
    }
    sqlite3_finalize(statement);
    return values;
}

int InstallEarlierTrigger(LibraryDatabase& db)
{
    // The counts drop before the rows go, because they are worked out from those rows: the deleted
    // row, then its children, then its grandchildren. If three children hold one value, its cRef
    // falls by 3. Grandchildren are deleted before children, since they are found through them.
    return db.Exec(
        "drop trigger Edge_Delete;"
        "create trigger Edge_Delete before delete on Edge for each row begin "
        "update Value set cRef = cRef - 1 where id in (select e.ValueId from Edge as e where e.Id = old.Id); "
        "update Value set cRef = cRef - (select count(*) from Edge as e where e.ParentId = old.Id and e.ValueId = "
        "Value.Id) "
        "where id in (select e.ValueId from Edge as e where e.ParentId = old.Id); "
        "update Value set cRef = cRef - (select count(*) from Edge as e1, Edge as e2 where e1.Id = e2.ParentId "
        "and e1.ParentId = old.Id and e2.ValueId = Value.Id) "
        "where id in (select e2.ValueId from Edge as e1, Edge as e2 where e1.Id = e2.ParentId and e1.ParentId = "
        "old.Id); "
        "delete from Edge where Id in (select e2.Id from Edge as e1, Edge as e2 where e1.Id = e2.ParentId and "
        "e1.ParentId = old.Id); "
        "delete from Edge where ParentId = old.Id; "
        "delete from Ancestor where Id = old.Id; "
        "insert into ThumbDirty (Id) select Id from ThumbGen where IdRes = old.Id; "
        "delete from ThumbGen where Id = old.Id; "
        "delete from ThumbDirty where Id = old.Id; "
        "end");
}

void ExpectIntact(const std::vector<std::string>& paths)
{
    std::string intact;
    // Two paths a and b expect "a: ok" and "b: ok" on lines of their own, in the order given. A
    // single path expects a bare "ok".
    for (const std::string& path : paths)
        intact += (paths.size() > 1 ? path + ": " : std::string()) + "ok\n";
    const test_support::ProgramOutput check = test_support::RunProgram(LUMARO_DBCHECK_PROGRAM, paths);
    EXPECT_EQ(check.output, intact);
    EXPECT_EQ(check.exitStatus, 0) << check.errors;
}
}
