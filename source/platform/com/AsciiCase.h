#pragma once
// ASCII case for names, keywords and file names that compare without case whatever
// the locale: only 'A'..'Z' fold to 'a'..'z'; every other character, each byte of a
// UTF-8 sequence included, stays as it is. Header-only and in the lowest layer because
// the dispatch tables here need it as much as every layer above.
#include <algorithm>
#include <string>
#include <string_view>

template <typename Char>
constexpr Char LowerAscii(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

inline std::string LowerAsciiText(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii<char>);
    return lower;
}

template <typename Char>
bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) { return LowerAscii(x) == LowerAscii(y); });
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase<char>(a, b);
}

inline bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b)
{
    return EqualsIgnoringAsciiCase<wchar_t>(a, b);
}

template <typename Char>
bool StartsWithIgnoringAsciiCase(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return StartsWithIgnoringAsciiCase<char>(text, prefix);
}

inline bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix)
{
    return StartsWithIgnoringAsciiCase<wchar_t>(text, prefix);
}

// Byte order after folding, bytes read unsigned, and a prefix before the longer text:
// negative, zero or positive as a comes before, equals or follows b.
inline int CompareIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = LowerAscii(static_cast<unsigned char>(a[i]));
        const auto y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
