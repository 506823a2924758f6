// The media server service: runs in the foreground under the daemon host until the
// stop control.
#include "LumaroDMS/DmsService.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/TraceLog.h"
#include "common/sqlite/SqliteMemory.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <clocale>

int main()
{
    ConfigureSqliteMemory();
    std::setlocale(LC_ALL, "");
    // Wire texts are formatted with printf and must never carry a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    // Also loads the UPnP settings of the machine hive, once.
    StartTracing(ProgramName::MediaServer);
    LogStartBanner(ProgramName::MediaServer);
    GetUpnpAddressFilter();
    int exitCode = 0;
    {
        DmsService service;
        exitCode = service.Run();
    }
    GetTraceLog().Close();
    return exitCode;
}
