/*
 * Maps keywords to their index and back by a plain scan, so the vocabulary's order fixes the
 * numbers.
 */
#include "avvocab/UpnpKeywords.h"

#include "platform/com/AsciiCase.h"

int ParseUpnpKeyword(std::span<const std::wstring_view> keywords, std::wstring_view text, int fallback)
{
    for (std::size_t i = 0; i < keywords.size(); ++i)
        if (EqualsIgnoringAsciiCase(keywords[i], text))
            return static_cast<int>(i);
    return fallback;
}

std::wstring_view UpnpKeywordName(std::span<const std::wstring_view> keywords, int value)
{
    // The sign is tested before the cast, which would turn a negative value into a huge index.
    if (value < 0 || static_cast<std::size_t>(value) >= keywords.size())
        return {};
    return keywords[static_cast<std::size_t>(value)];
}
