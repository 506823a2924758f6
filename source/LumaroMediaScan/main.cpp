// The scanner: started by the main program for one import session, whose identifier
// it takes as 32 hexadecimal digits; it drains the file-change queue until the main
// program replaces the session. The exit code is always 0.
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/TraceLog.h"
#include "common/playback/StringToGuid.h"
#include "common/sqlite/SqlitePageMemory.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"

#include <sys/resource.h>

#include <clocale>

int main(int argc, char** argv)
{
    TakeSqlitePagesOnDemand();
    // The user's locale for texts shown to the user; numbers the library stores are
    // written and read locale-independently.
    std::setlocale(LC_ALL, "");
    const GUID session = argc > 1 ? StringToGuid(Utf8ToWide(argv[1])) : GUID{};
    if (session == GUID{})
        return 0;

    static ScanModule module;
    SetMediaHostHooks(&module.Hooks());
    setpriority(PRIO_PROCESS, 0, 19);
    RegisterScriptEngine();
    RegisterLumaroUIExtTypeLibrary();
    StartTracing(ProgramName::Scanner);
    LogStartBanner(ProgramName::Scanner);
    {
        ScanSession scanSession(module);
        scanSession.Run(session);
    }
    GetTraceLog().Close();
    SetMediaHostHooks(nullptr);
    return 0;
}
