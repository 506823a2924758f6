#pragma once
// Starting helper programs: a file as the shell's "open" verb would, and the desktop's
// opener for an address. Both start without a shell, with standard streams on
// /dev/null, so nothing the user types reaches a shell; a program with its arguments
// starts through StartedProcess.
#include "platform/com/HResult.h"
#include "platform/shell/StartedProcess.h"

#include <memory>
#include <string>
#include <vector>

// The first executable "name" in the folders of PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// Opens the address with "xdg-open", found on PATH; FALSE when it cannot be started.
// The opener is not waited for.
BOOL ShellOpen(const std::wstring& target);

// Starts a file as the shell's "open" verb would, never through a shell, with standard
// streams on /dev/null: an executable file (or a name without "/" found on PATH) with the
// parameters split as a command line (blanks separate, double quotes group); any other
// file through "xdg-open". Null when nothing could be started.
std::unique_ptr<StartedProcess> OpenWithParameters(const std::wstring& file, const std::wstring& parameters);
