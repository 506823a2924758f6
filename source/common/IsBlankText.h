#pragma once
#include <string_view>

// True when the text holds nothing but blanks, tabs and line feeds (also when it is
// empty); a carriage return counts as content.
bool IsBlankText(std::wstring_view text);
