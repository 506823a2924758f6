#pragma once
// Text helpers of skin and page attributes: trimming and the comma and semicolon lists
// (ids of buddies and radio groups, style lists, effect sequences).
#include <string>
#include <vector>

// Cuts leading and trailing blanks, tabs and line feeds in place.
std::wstring& TrimBlanks(std::wstring& text);

// The pieces of text between ',' (';'), each trimmed; pieces of only blanks are dropped.
std::vector<std::wstring> SplitCommaList(const std::wstring& text);
std::vector<std::wstring> SplitSemicolonList(const std::wstring& text);
