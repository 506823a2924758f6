#include "common/UrlScheme.h"

#include "platform/com/AsciiCase.h"

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSchemeCharacter(wchar_t c)
{
    return IsAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

// The scheme before the first ":"; empty when the text has none.
std::wstring_view SchemeOf(std::wstring_view text)
{
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos || colon < 2 || !IsAsciiLetter(text[0]))
        return {};
    const std::wstring_view scheme = text.substr(0, colon);
    for (wchar_t c : scheme) {
        if (!IsSchemeCharacter(c))
            return {};
    }
    return scheme;
}

} // namespace

bool HasUrlScheme(std::wstring_view text)
{
    return !SchemeOf(text).empty();
}

bool HasHttpScheme(std::wstring_view text)
{
    const std::wstring_view scheme = SchemeOf(text);
    return EqualsIgnoringAsciiCase<wchar_t>(scheme, L"http") || EqualsIgnoringAsciiCase<wchar_t>(scheme, L"https");
}

bool IsNetworkUrl(std::wstring_view text)
{
    const std::wstring_view scheme = SchemeOf(text);
    return !scheme.empty() && !EqualsIgnoringAsciiCase<wchar_t>(scheme, L"file");
}
