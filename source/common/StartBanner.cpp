#include "common/StartBanner.h"

#include "common/TraceLog.h"

#include <string>

void LogStartBanner(std::wstring_view programName)
{
    const std::wstring stars(40, L'*');
    TraceLog& log = GetTraceLog();
    log.Info(stars.c_str());
    log.Info((std::wstring(programName) + L" " + ProductVersion).c_str());
    log.Info(stars.c_str());
}
