#pragma once
// Conversions between the wide string (wchar_t, UTF-32 here), UTF-8 and UTF-16.
// Lengths come from the views, so embedded NULs survive. Input that is not
// well-formed becomes U+FFFD, one per maximal ill-formed subpart: overlong
// forms, encoded surrogates, values above U+10FFFF, truncated sequences and
// lone surrogates (in UTF-16 or in a wchar_t) each give their own U+FFFD.
#include <string>
#include <string_view>

std::string WideToUtf8(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view text8);
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view text16);
std::u16string Utf8ToUtf16(std::string_view text8);
std::string Utf16ToUtf8(std::u16string_view text16);

// Same as WideToUtf16, written into `out`, whose storage is reused: for hot
// paths that convert many short texts.
void WideToUtf16(std::wstring_view wide, std::u16string& out);

// Write one Unicode scalar value (not a surrogate, at most U+10FFFF) at out and return
// the end of what was written: 1 to 4 bytes, or 1 or 2 UTF-16 units.
char* PutUtf8(char* out, char32_t c);
char16_t* PutUtf16(char16_t* out, char32_t c);
