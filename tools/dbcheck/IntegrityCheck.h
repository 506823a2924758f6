#pragma once
// SQLite's integrity check of one database file of the system (library, queue or
// cache), read-only and with the system's collations, without which SQLite cannot
// check the collated indexes at all.
#include <string>
#include <vector>

// In order of gravity: the worst verdict of several files is the largest.
enum class IntegrityVerdict { Ok = 0, Problems = 1, Unchecked = 2 };

struct IntegrityAnswer {
    IntegrityVerdict verdict = IntegrityVerdict::Unchecked;
    // SQLite's answer, one line each: "ok" alone, or the problems found.
    std::vector<std::string> lines;
    // Why the file could not be checked (Unchecked only).
    std::string error;
};

// Opens the existing file at `path` read-only: a missing file is not created and
// nothing is written, so a hot journal stays for the next writer to roll back (and
// the file is Unchecked until then). Registers "localecmp" under the locale that the
// file stores and "stringcmp", then runs "pragma integrity_check". Ok when the answer
// is exactly "ok"; Problems when it lists problems or the check stops at a malformed
// page (its message is the last line); Unchecked when the file cannot be opened or
// read as a database.
IntegrityAnswer CheckIntegrity(const std::string& path);
