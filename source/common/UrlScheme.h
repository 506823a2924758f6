#pragma once
// Telling URLs from local paths by their scheme.
#include <string_view>

// True when the text begins with a URL scheme of two or more characters: a letter,
// then letters, digits, "+", "-" or ".", then ":". A one-letter scheme is a drive
// letter, not a URL.
bool HasUrlScheme(std::wstring_view text);

// True when the text begins with "http:" or "https:" in any case.
bool HasHttpScheme(std::wstring_view text);

// True when the text has a URL scheme (HasUrlScheme) other than "file" in any case.
bool IsNetworkUrl(std::wstring_view text);
