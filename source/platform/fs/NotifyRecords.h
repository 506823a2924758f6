#pragma once
// Change records as the directory watch delivers them, laid out like the Windows ones:
// a next-entry offset (0 on the last record), an action, the name's length in bytes
// and the name in wide characters without a terminator; each record starts on a
// 4-byte boundary. The name is the full path of what changed.
#include "platform/com/HResult.h"

#include <cstddef>
#include <string_view>

struct FILE_NOTIFY_INFORMATION {
    DWORD NextEntryOffset;
    DWORD Action;
    DWORD FileNameLength;
    wchar_t FileName[1];
};

constexpr DWORD FILE_ACTION_ADDED = 1;
constexpr DWORD FILE_ACTION_REMOVED = 2;
constexpr DWORD FILE_ACTION_MODIFIED = 3;
constexpr DWORD FILE_ACTION_RENAMED_OLD_NAME = 4;
constexpr DWORD FILE_ACTION_RENAMED_NEW_NAME = 5;

constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;

// Bytes a record with a name of `characters` wide characters takes, alignment included.
std::size_t NotifyRecordSize(std::size_t characters);

// Writes records one after another into a caller's buffer and links each to the next.
class NotifyRecordWriter {
public:
    NotifyRecordWriter(BYTE* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    // False, writing nothing, when the record does not fit in what is left.
    bool Append(DWORD action, std::wstring_view name);
    // Bytes written so far: the byte count of the completed read.
    std::size_t Used() const { return used_; }

private:
    BYTE* buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    std::size_t last_ = 0;
};
