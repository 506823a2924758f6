#pragma once
// One run of the install action: the phase its command line names, with the
// resource library of the program folder. Always returns 0: failures are shown
// (when a user is there) or ignored, so that an installation never fails here.
#include <string>

int RunInstallAction(const std::wstring& commandLine);

// The command line as the package passes it: the arguments joined by blanks.
std::wstring JoinArguments(int argc, char** argv);
