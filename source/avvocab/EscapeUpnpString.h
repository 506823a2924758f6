#pragma once
#include <string>
#include <string_view>

// The quoting rule of search-criteria values: a backslash before every backslash and
// every double quote.
std::wstring EscapeUpnpString(std::wstring_view text);
