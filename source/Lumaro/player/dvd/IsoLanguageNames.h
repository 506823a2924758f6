#pragma once
// The names of the two-letter language codes that DVD devices report ("de" German).
#include <string>

// The name of the code (either case); null when the table lacks it.
const wchar_t* IsoLanguageName(const std::wstring& code);
