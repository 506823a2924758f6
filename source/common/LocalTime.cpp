#include "common/LocalTime.h"

#include "platform/text/Utf.h"

#include <ctime>

#include <sys/stat.h>

namespace {

constexpr ULONGLONG UnixEpochAsFileTime = 116444736000000000ull;
constexpr ULONGLONG FileTicksPerSecond = 10000000;

}

ULONGLONG GetLocalFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r alone keeps the zone it first read; tzset picks up a changed TZ.
    tzset();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const long long localSeconds = static_cast<long long>(now.tv_sec) + local.tm_gmtoff;
    return UnixEpochAsFileTime + static_cast<ULONGLONG>(localSeconds) * FileTicksPerSecond
        + static_cast<ULONGLONG>(now.tv_nsec) / 100;
}

DATE GetLocalVariantTime()
{
    const ULONGLONG now = GetLocalFileTime();
    const FILETIME fileTime{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
    SYSTEMTIME systemTime{};
    DATE date = 0;
    if (!FileTimeToSystemTime(&fileTime, &systemTime) || !SystemTimeToVariantTime(&systemTime, &date))
        return 0;
    // SystemTimeToVariantTime drops the milliseconds; they belong to the time stamp.
    return date + systemTime.wMilliseconds / (24.0 * 60 * 60 * 1000);
}

BOOL FileExists(std::wstring_view path)
{
    if (path.find(L'\0') != std::wstring_view::npos)
        return FALSE;
    struct stat status {};
    return stat(WideToUtf8(path).c_str(), &status) == 0 ? TRUE : FALSE;
}
