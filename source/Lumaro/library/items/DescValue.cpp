/*
 * Wraps and unwraps the desc text; nothing is escaped or decoded either way.
 */
#include "Lumaro/library/items/DescValue.h"

namespace {
constexpr std::wstring_view kOpen = L"<desc>";
constexpr std::wstring_view kClose = L"</desc>";
}

std::wstring FormatDescValue(std::wstring_view inner)
{
    std::wstring text(kOpen);
    text += inner;
    text += kClose;
    return text;
}

std::optional<std::wstring> ParseDescValue(std::wstring_view value)
{
    if (value == L"<desc/>")
        return std::wstring();
    // The tags take 6 and 7 characters, so "<desc>ab</desc>" (15) leaves "ab" and "<desc></desc>"
    // leaves an empty text.
    if (value.size() < kOpen.size() + kClose.size() || !value.starts_with(kOpen) || !value.ends_with(kClose))
        return std::nullopt;
    return std::wstring(value.substr(kOpen.size(), value.size() - kOpen.size() - kClose.size()));
}
