// The file change monitor service: runs in the foreground under the daemon host
// until the stop control. LUMARO_MONITOR_RETRY_MS shortens the wait before a root
// that could not be watched is tried again (tests).
#include "LumaroFileChangeMonitor/MonitorService.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/TraceLog.h"
#include "common/sqlite/SqliteMemory.h"
#include "platform/kernel/Time.h"

#include <sys/resource.h>

#include <clocale>
#include <cstdlib>
#include <string>

int main()
{
    ConfigureSqliteMemory();
    std::setlocale(LC_ALL, "");
    setpriority(PRIO_PROCESS, 0, 19);
    StartTracing(ProgramName::FileChangeMonitor);
    LogStartBanner(ProgramName::FileChangeMonitor);
    std::srand(GetTickCount());
    FileChangeMonitor::Options options;
    if (const char* retry = std::getenv("LUMARO_MONITOR_RETRY_MS"); retry != nullptr && *retry != '\0') {
        options.retryMilliseconds = static_cast<UINT>(std::strtoul(retry, nullptr, 10));
    }
    int exitCode = 0;
    {
        MonitorService service(options);
        exitCode = service.Run();
    }
    GetTraceLog().Close();
    return exitCode;
}
