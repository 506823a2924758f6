#pragma once
// Whether a wide text survives the trip to UTF-8 unchanged.
#include <string_view>

// True when every character is a Unicode scalar value (no surrogate, nothing above
// U+10FFFF), so that WideToUtf8 keeps the text exactly.
bool IsWellFormedWide(std::wstring_view wide);
