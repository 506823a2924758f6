#include "common/LocalTime.h"

#include "platform/text/Utf.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

namespace {

constexpr ULONGLONG UnixEpochAsFileTime = 116444736000000000ull;
constexpr ULONGLONG FileTicksPerSecond = 10000000;

// The second in which the zone file was last read; -1 after a read from TZ.
std::atomic<time_t> zoneFileReadAt{-1};

// localtime_r alone keeps the zone it first read; tzset picks up a changed zone. With
// TZ set, tzset only compares its text; without it, tzset looks at the zone file on
// every call, so that file is looked at once a second at most, not once a time stamp.
void ReadZone(time_t now)
{
    if (std::getenv("TZ")) {
        zoneFileReadAt.store(-1, std::memory_order_relaxed);
        tzset();
        return;
    }
    if (zoneFileReadAt.exchange(now, std::memory_order_relaxed) != now)
        tzset();
}
}

ULONGLONG GetLocalFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ReadZone(now.tv_sec);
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
