#pragma once
// Trimming of tag texts: blanks, tabs, line breaks, vertical tabs and form feeds at
// both ends.
#include <string>

void TrimWhiteSpace(std::wstring& text);
