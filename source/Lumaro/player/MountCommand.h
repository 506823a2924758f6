#pragma once
// Runs the configured command that mounts or unmounts a disc image: the command line is
// split into arguments without a shell, each "%s" becomes the image path as one
// argument, and the program is waited for up to 10 seconds (a program still running
// then is left to finish and reaped later).
#include "platform/com/HResult.h"

#include <string>

// E_INVALIDARG for an empty command or one with a "%" other than "%s"; E_FAIL when the
// program cannot be started.
HRESULT RunMountCommand(const std::wstring& commandLine, const std::wstring& imagePath);
