#pragma once
// The three lines every program logs when it starts: forty "*", the program's name
// with the product version, forty "*".
#include <string_view>

inline constexpr wchar_t ProductVersion[] = L"4.2.0505";

void LogStartBanner(std::wstring_view programName);
