#pragma once
// The Western ANSI code page, Windows-1252: the "system code page" of the machines
// that wrote narrow tag texts (ID3v1, ID3v2 encoding 0). It is a superset of
// ISO-8859-1; its five unassigned bytes map to the C1 controls of the same value,
// as Windows maps them.
#include <string>
#include <string_view>

std::wstring Windows1252ToWide(std::string_view text);
