/*
 * Packs change records into a caller's fixed buffer: used_ is where the next record starts and
 * last_ where the newest one does.
 */
#include "platform/fs/NotifyRecords.h"

#include <cstring>

namespace {
constexpr std::size_t kHeaderSize = offsetof(FILE_NOTIFY_INFORMATION, FileName);
}

std::size_t NotifyRecordSize(std::size_t characters)
{
    // Rounds up to a multiple of four: 21 becomes 24, and 24 stays 24.
    return (kHeaderSize + characters * sizeof(wchar_t) + 3) & ~std::size_t{3};
}

bool NotifyRecordWriter::Append(DWORD action, std::wstring_view name)
{
    const std::size_t recordSize = NotifyRecordSize(name.size());
    // used_ never exceeds size_, so the subtraction cannot wrap.
    if (recordSize > size_ - used_) {
        return false;
    }
    if (used_ != 0) {
        // The previous record was written with offset 0, as the last one; it is linked only once a
        // successor is known to fit.
        const auto offset = static_cast<DWORD>(used_ - last_);
        std::memcpy(buffer_ + last_ + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), &offset, sizeof offset);
    }
    const DWORD header[3] = {0, action, static_cast<DWORD>(name.size() * sizeof(wchar_t))};
    std::memcpy(buffer_ + used_, header, sizeof header);
    std::memcpy(buffer_ + used_ + kHeaderSize, name.data(), name.size() * sizeof(wchar_t));
    std::memset(buffer_ + used_ + kHeaderSize + name.size() * sizeof(wchar_t), 0,
                recordSize - kHeaderSize - name.size() * sizeof(wchar_t));
    last_ = used_;
    used_ += recordSize;
    return true;
}
