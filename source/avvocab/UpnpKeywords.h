#pragma once
// Keyword vocabularies of enumerated UPnP values: the enum value is the keyword's index.
#include <span>
#include <string_view>

// The index of the keyword equal to the whole text without regard to (ASCII) case, or
// fallback when none is.
int ParseUpnpKeyword(std::span<const std::wstring_view> keywords, std::wstring_view text, int fallback);
// The keyword of a value; the empty string for a value outside the vocabulary.
std::wstring_view UpnpKeywordName(std::span<const std::wstring_view> keywords, int value);
