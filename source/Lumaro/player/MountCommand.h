#pragma once
// Runs the configured command that mounts or unmounts a disc image: the command line is
// split into arguments without a shell (blanks separate, double quotes group), each
// "%s" becomes the image path inside its argument, a program name without "/" is
// looked up on PATH, and the program is waited for up to 10 seconds (a program still
// running then is left to finish and reaped when it ends).
#include "platform/com/HResult.h"

#include <string>

// E_INVALIDARG for an empty command or one with a "%" other than "%s" (logged, nothing
// runs); E_FAIL when the program cannot be started (logged); S_OK otherwise, whatever
// the program's outcome.
HRESULT RunMountCommand(const std::wstring& commandLine, const std::wstring& imagePath);
