#include "LumaroMediaScan/ScanTimes.h"

#include "common/LocalTime.h"
#include "common/UpnpValue.h"
#include "platform/fs/FileAttributes.h"

namespace {

std::wstring FormatFileTime(ULONGLONG fileTime)
{
    const FILETIME time = FileTimeFromUInt64(fileTime);
    SYSTEMTIME system{};
    DATE date = 0;
    if (!FileTimeToSystemTime(&time, &system) || !SystemTimeToVariantTime(&system, &date))
        return {};
    return UpnpValue::FormatDateTime(date);
}

} // namespace

std::wstring FormatWriteTime(const timespec& lastWrite)
{
    // Whole seconds: the stored text has no fraction, and a rounded-up second would
    // make the next comparison see a change that never happened.
    return FormatFileTime(FileTimeFromTimespec(timespec{lastWrite.tv_sec, 0}));
}

std::wstring FormatLocalTimeNow()
{
    return FormatFileTime(GetLocalFileTime());
}
