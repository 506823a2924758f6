#pragma once
// The install action's command line: the command word with its trailing blank
// (compared with case), the UI level read from just after it (its leading digits,
// 0 without any) and the program folder: everything after the first blank that
// follows the command word, blanks included.
#include <string>

enum class InstallPhase {
    None,
    Install,
    Commit,
    Uninstall,
    Rollback,
};

struct InstallCommand {
    InstallPhase phase = InstallPhase::None;
    int uiLevel = 0;
    // Ends in "/" as the package passes it; may be empty.
    std::wstring folder;
};

InstallCommand ParseCommandLine(const std::wstring& commandLine);

// At levels above 2 the user is there: dialogs and the DirectX web set-up are offered.
inline bool HasUserInterface(const InstallCommand& command)
{
    return command.uiLevel >= 3;
}
