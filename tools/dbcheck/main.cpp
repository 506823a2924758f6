// lumaro-dbcheck FILE...: SQLite's integrity check of library, queue and cache
// databases, which the sqlite3 shell cannot run on them for want of the system's
// collations. Prints each file's answer (after the file's name when several are
// given); exits 0 when every answer is "ok", 1 when one reports problems, 2 on a
// usage error or when a file cannot be checked.
#include "dbcheck/IntegrityCheck.h"

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: lumaro-dbcheck FILE...\n", stderr);
        return static_cast<int>(IntegrityVerdict::Unchecked);
    }
    const bool named = argc > 2;
    IntegrityVerdict worst = IntegrityVerdict::Ok;
    for (int index = 1; index < argc; ++index) {
        const std::string path = argv[index];
        const IntegrityAnswer answer = CheckIntegrity(path);
        if (answer.verdict == IntegrityVerdict::Unchecked)
            std::fprintf(stderr, "lumaro-dbcheck: %s: %s\n", path.c_str(), answer.error.c_str());
        for (const std::string& line : answer.lines)
            std::printf("%s%s%s\n", named ? path.c_str() : "", named ? ": " : "", line.c_str());
        worst = std::max(worst, answer.verdict);
    }
    return static_cast<int>(worst);
}
