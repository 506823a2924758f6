#pragma once
// Reads a trace log back line by line, while its writer may still be writing.
#include "platform/com/Date.h"
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

#include <string>
#include <string_view>

struct TraceLogEntry {
    BOOL isError = FALSE;
    // Local time, whole seconds.
    DATE time = 0;
    // The line from its first blank (kept) to its CR LF (kept); empty without a blank.
    std::wstring text;
};

class TraceLogReader {
public:
    // The calling program's log (its trace switch's name); false when it cannot be opened.
    bool Open();
    bool Open(std::wstring_view programName);

    // The next line: false at the end of the file or when nothing is open. A line
    // whose stamp does not convert leaves entry->time as it was.
    bool ReadEntry(TraceLogEntry* entry);

private:
    bool ReadLine(std::string* line);

    UniqueFd file_;
    std::string buffer_;
    size_t position_ = 0;
};
