#pragma once
// Hexadecimal digits as the GUID, byte-pattern and script-text readers take them.
#include <cstdint>
#include <string_view>

// 0 to 15 for 0-9, a-f and A-F; -1 for any other character.
int HexDigitValue(wchar_t c);

// Reads up to width digits from the front of text (which it advances past them) into
// value, as a "%<width>x" conversion does; false when the text starts with no digit.
bool ReadHexField(std::wstring_view& text, size_t width, std::uint32_t* value);
