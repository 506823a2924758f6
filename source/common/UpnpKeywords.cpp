/*
 * Compares keywords without regard to ASCII case and maps them to and from their index in a table.
 */
#include "common/UpnpKeywords.h"

namespace
{
wchar_t FoldAscii(wchar_t c)
{
    // Characters outside A to Z stay as they are, so "É" and "é" differ.
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}
}

bool EqualsUpnpKeyword(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

int ParseUpnpKeyword(std::span<const std::wstring_view> keywords, std::wstring_view text, int fallback)
{
    // With duplicates the first match wins.
    for (std::size_t i = 0; i < keywords.size(); ++i)
        if (EqualsUpnpKeyword(keywords[i], text))
            return static_cast<int>(i);
    return fallback;
}

std::wstring_view UpnpKeywordName(std::span<const std::wstring_view> keywords, int value)
{
    if (value < 0 || static_cast<std::size_t>(value) >= keywords.size())
        return {};
    // The view points into the table's text, which must outlive it.
    return keywords[static_cast<std::size_t>(value)];
}
