/*
 * Judges the text by what precedes its first colon; nothing after it is examined.
 */
#include "common/IsNetworkUrl.h"

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSchemeCharacter(wchar_t c)
{
    return IsAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

bool IsFileScheme(std::wstring_view scheme)
{
    constexpr std::wstring_view kFile = L"file";
    if (scheme.size() != kFile.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        // Setting bit 0x20 lowers ASCII capitals: "F" (0x46) becomes "f" (0x66).
        if ((scheme[i] | 0x20) != kFile[i])
            return false;
    }
    return true;
}

} // namespace

bool IsNetworkUrl(std::wstring_view text)
{
    const size_t colon = text.find(L':');
    // "C:/x" has its colon at index 1 and is rejected here; the length test also ensures text[0]
    // exists.
    if (colon == std::wstring_view::npos || colon < 2 || !IsAsciiLetter(text[0]))
        return false;
    const std::wstring_view scheme = text.substr(0, colon);
    for (wchar_t c : scheme) {
        if (!IsSchemeCharacter(c))
            return false;
    }
    return !IsFileScheme(scheme);
}
