// The scanner: started by the main program for one import session, whose identifier
// it takes as 32 hexadecimal digits; it drains the file-change queue until the main
// program replaces the session. The exit code is always 0.
#include "LumaroMediaScan/HeapPolicy.h"
#include "LumaroMediaScan/LauncherWatch.h"
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/TraceLog.h"
#include "common/playback/StringToGuid.h"
#include "common/sqlite/SqliteMemory.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"

#include <sys/resource.h>

#include <clocale>

namespace {

// Below every normal program, so that the scan never takes a core from the interface,
// yet not so low that ordinary load starves it (where other media servers run theirs).
constexpr int kScannerNice = 15;

} // namespace

int main(int argc, char** argv)
{
    // First, so that a launcher that dies while the scanner starts is seen to end.
    RememberLauncher();
    // Before any thread starts: each takes the nice value of the thread that makes it.
    setpriority(PRIO_PROCESS, 0, kScannerNice);
    ConfigureSqliteMemory();
    KeepFreedHeapWhileWorking();
    // The user's locale for texts shown to the user; numbers the library stores are
    // written and read locale-independently.
    std::setlocale(LC_ALL, "");
    const GUID session = argc > 1 ? StringToGuid(Utf8ToWide(argv[1])) : GUID{};
    if (session == GUID{})
        return 0;

    static ScanModule module;
    SetMediaHostHooks(&module.Hooks());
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
