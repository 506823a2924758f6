#pragma once
// Text for a developer watching the program: written to standard error.
#include <string_view>

void WriteDebugOutput(std::wstring_view text);
