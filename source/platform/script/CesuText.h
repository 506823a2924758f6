#pragma once
// Text as the script engine holds it: CESU-8, where a character outside the BMP is a
// surrogate pair and each surrogate is encoded on its own, so that a script sees
// ECMAScript's UTF-16 lengths. Embedded NULs pass whole.
#include <string>
#include <string_view>

std::string WideToCesu8(std::wstring_view wide);
// Joins surrogate pairs again; a lone surrogate or a malformed byte becomes U+FFFD.
std::wstring Cesu8ToWide(std::string_view cesu8);
