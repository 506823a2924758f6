/*
 * Sets up tracing, the script engine and the resource library, parses the command line and hands
 * the resulting context to one phase. Tracing starts first and is closed last, so the phases can
 * log throughout.
 */
#include "LumaroInstallAction/InstallActionProgram.h"

#include "LumaroInstallAction/CommitPhase.h"
#include "LumaroInstallAction/InstallPhase.h"
#include "LumaroInstallAction/UninstallPhase.h"
#include "common/Folders.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/TraceLog.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"

int RunInstallAction(const std::wstring& commandLine)
{
    StartTracing(ProgramName::InstallActions);
    LogStartBanner(ProgramName::InstallActions);
    RegisterScriptEngine();
    const std::unique_ptr<ResourceLibrary> resources =
        ResourceLibrary::Load(WideToUtf8(GetInstallPath()) + "LumaroResource.txt");
    // The context only borrows the library's raw pointer, so the owner above must outlive the
    // phase call.
    const InstallContext context{ParseCommandLine(commandLine), resources.get()};
    switch (context.command.phase) {
    case InstallPhase::Install:
        RunInstallPhase(context);
        break;
    case InstallPhase::Commit:
        RunCommitPhase(context);
        break;
    case InstallPhase::Uninstall:
    case InstallPhase::Rollback:
        // Both phases share one routine; the flag is true for an uninstall and false for a
        // rollback.
        RunUninstallPhase(context, context.command.phase == InstallPhase::Uninstall);
        break;
    case InstallPhase::None:
        // Nothing to do, but a packaging mistake should show.
        GetTraceLog().Info2(L"Unknown command line: ", commandLine.c_str());
        break;
    }
    GetTraceLog().Close();
    return 0;
}

std::wstring JoinArguments(int argc, char** argv)
{
    std::wstring line;
    // Starts at 1 because the parser expects the command word at the very beginning. A folder
    // argument with blanks survives the joining, since the parser takes everything after the
    // level's blank as the folder.
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? L" " : L"") + Utf8ToWide(argv[i]);
    return line;
}
