#include "dbcheck/IntegrityCheck.h"

#include "common/sqlite/FileProp.h"
#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/SqliteStatement.h"
#include "common/sqlite/StringCmpCollation.h"
#include "medialib/store/LibrarySchema.h"
#include "medialib/store/LocaleCollation.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace {

// The library's connections wait this long for a writer; a check of a file in use does too.
constexpr int kBusyTimeoutMs = 10000;

// A relative name gets "./" so that SQLite takes every argument for a file: "" and
// ":memory:" would otherwise check a new, empty database of its own.
std::string FileName(const std::string& path)
{
    return path.starts_with('/') ? path : "./" + path;
}

IntegrityAnswer Unchecked(std::string error)
{
    IntegrityAnswer answer;
    answer.error = std::move(error);
    return answer;
}

// A row of the answer may hold several lines ("*** in database main ***" and the first
// problem).
void AppendLines(const std::string& row, std::vector<std::string>* lines)
{
    for (size_t start = 0;;) {
        const size_t end = row.find('\n', start);
        lines->push_back(row.substr(start, end - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

int OpenReadOnly(const std::string& path, SqliteConnection* connection, std::string* error)
{
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(FileName(path).c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // SQLite hands out a handle even when the open fails; it must be closed either way.
    SqliteConnection owned(opened);
    if (result != SQLITE_OK) {
        *error = std::string("cannot open: ") + sqlite3_errstr(result);
        if (const int systemError = opened != nullptr ? sqlite3_system_errno(opened) : 0)
            *error += std::string(" (") + std::strerror(systemError) + ")";
        return result;
    }
    *connection = std::move(owned);
    return SQLITE_OK;
}

// "localecmp" must compare as it did when the library's indexes were written: under the
// locale that the file stores, or the one a new library would store. Only the library
// uses it; in the other databases FileProp key 1 holds a counter that nothing compares
// with. A key that cannot be read reads as 0 and leaves the damage to the check to report.
int RegisterCollations(sqlite3* connection)
{
    std::int64_t storedLcid = 0;
    ReadFilePropUnprepared(connection, FilePropLcid, &storedLcid);
    const LCID lcid = storedLcid > 0 ? static_cast<LCID>(storedLcid) : ConvertDefaultLocale(LOCALE_USER_DEFAULT);
    const int result = RegisterLocaleCollation(connection, lcid);
    return result == SQLITE_OK ? RegisterStringCmpCollation(connection) : result;
}

}

IntegrityAnswer CheckIntegrity(const std::string& path)
{
    SqliteConnection connection;
    std::string error;
    if (OpenReadOnly(path, &connection, &error) != SQLITE_OK)
        return Unchecked(error);
    sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
    if (RegisterCollations(connection.get()) != SQLITE_OK)
        return Unchecked(std::string("cannot check: ") + sqlite3_errmsg(connection.get()));

    IntegrityAnswer answer;
    SqliteStatement check;
    int result = check.Prepare(connection.get(), "pragma integrity_check");
    if (result == SQLITE_OK) {
        while ((result = check.Step()) == SQLITE_ROW)
            AppendLines(WideToUtf8(check.ColumnText(0)), &answer.lines);
    }
    if (result != SQLITE_DONE) {
        // SQLite's own words for a hot journal speak of writing, which would puzzle here.
        if (sqlite3_extended_errcode(connection.get()) == SQLITE_READONLY_ROLLBACK)
            return Unchecked("cannot check: an interrupted write awaits its rollback by the next program that opens "
                             "the file for writing");
        // A page so malformed that the check cannot go on is the gravest of problems;
        // anything else (not a database, locked, unreadable) leaves the file unchecked.
        if ((result & 0xFF) != SQLITE_CORRUPT)
            return Unchecked(std::string("cannot check: ") + sqlite3_errmsg(connection.get()));
        answer.lines.push_back(sqlite3_errmsg(connection.get()));
    }
    const bool ok = answer.lines.size() == 1 && answer.lines.front() == "ok";
    answer.verdict = ok ? IntegrityVerdict::Ok : IntegrityVerdict::Problems;
    return answer;
}
