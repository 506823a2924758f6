#include "common/StartStages.h"

#include "common/TraceLog.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The process's start in clock ticks since boot: the 22nd field of /proc/self/stat,
// counted after the command name, which may hold blanks and parentheses.
long long ProcessStartTicks()
{
    std::ifstream file("/proc/self/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22)
            return std::atoll(field.c_str());
    }
    return -1;
}

} // namespace

LONG MillisecondsSinceProcessStart()
{
    static const long long startTicks = ProcessStartTicks();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks < 0 || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const long long nowMilliseconds = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<LONG>(nowMilliseconds - startTicks * 1000 / ticksPerSecond);
}

void LogStartStage(const wchar_t* stage)
{
    LogStartStage(stage, MillisecondsSinceProcessStart());
}

void LogStartStage(const wchar_t* stage, LONG milliseconds)
{
    GetTraceLog().InfoInt((std::wstring(L"Start stage: ") + stage).c_str(), milliseconds);
}
