#pragma once
// Telling a network URL from a local path.
#include <string_view>

// True when the text begins with a URL scheme of two or more characters (a letter,
// then letters, digits, "+", "-" or ".", then ":") other than "file" in any case.
// A one-letter scheme is a drive letter, not a URL.
bool IsNetworkUrl(std::wstring_view text);
