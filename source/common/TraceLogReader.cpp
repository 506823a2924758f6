/*
 * Turns a log file back into entries. Open takes the file without the writer's lock, ReadLine cuts
 * its bytes into lines through a buffer refilled in chunks, and ReadEntry splits each line into
 * kind, time and text. buffer_ and position_ hold what has been read but not yet returned, so
 * opening another file has to clear them.
 */
#include "common/TraceLogReader.h"

#include "common/TraceLog.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwchar>

bool TraceLogReader::Open()
{
    const TraceSwitch* traceSwitch = GetTraceSwitch();
    if (!traceSwitch) {
        file_.Reset();
        return false;
    }
    return Open(traceSwitch->Name());
}

bool TraceLogReader::Open(std::wstring_view programName)
{
    file_.Reset(::open(GetTraceLogPath(programName).c_str(), O_RDONLY | O_CLOEXEC));
    buffer_.clear();
    position_ = 0;
    return static_cast<bool>(file_);
}

bool TraceLogReader::ReadLine(std::string* line)
{
    line->clear();
    while (true) {
        size_t end = buffer_.find('\n', position_);
        if (end != std::string::npos) {
            line->append(buffer_, position_, end + 1 - position_);
            position_ = end + 1;
            return true;
        }
        line->append(buffer_, position_, std::string::npos);
        buffer_.clear();
        position_ = 0;
        char chunk[8192];
        ssize_t read = ::read(file_.Get(), chunk, sizeof(chunk));
        // Bytes left without a line feed still count as a last line. The file offset stays, so a
        // later call returns lines added since.
        if (read <= 0)
            return !line->empty();
        buffer_.assign(chunk, static_cast<size_t>(read));
    }
}

bool TraceLogReader::ReadEntry(TraceLogEntry* entry)
{
    std::string bytes;
    if (!file_ || !ReadLine(&bytes))
        return false;
    std::wstring line = Utf8ToWide(bytes);

    wchar_t kind = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A line that breaks the pattern leaves the remaining fields at 0.
    std::swscanf(line.c_str(), L"%lc:%d-%d-%dT%d:%d:%d", &kind, &year, &month, &day, &hour, &minute, &second);
    entry->isError = kind == L'E' ? TRUE : FALSE;

    // Checked before the casts to WORD, which would turn a month of 65543 into 7.
    bool inRange = true;
    for (int field : {year, month, day, hour, minute, second})
        inRange = inRange && field >= 0 && field <= 0xFFFF;
    SYSTEMTIME stamp{};
    stamp.wYear = static_cast<WORD>(year);
    stamp.wMonth = static_cast<WORD>(month);
    stamp.wDay = static_cast<WORD>(day);
    stamp.wHour = static_cast<WORD>(hour);
    stamp.wMinute = static_cast<WORD>(minute);
    stamp.wSecond = static_cast<WORD>(second);
    DATE time = 0;
    if (inRange && SystemTimeToVariantTime(&stamp, &time))
        entry->time = time;

    size_t blank = line.find(L' ');
    entry->text = blank == std::wstring::npos ? std::wstring() : line.substr(blank);
    return true;
}
