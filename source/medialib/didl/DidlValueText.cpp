/*
 * Reads attribute values without an error result: unrecognised text gives false or 0, and a number
 * ends at the first character that is no digit, so "12abc" gives 12.
 */
#include "medialib/didl/DidlValueText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

bool ParseDidlBool(std::wstring_view text)
{
    return text == L"1" || text == L"yes" || text == L"true";
}

int ParseDidlInt(std::wstring_view text)
{
    size_t position = 0;
    while (position < text.size() && (text[position] == L' ' || (text[position] >= L'\t' && text[position] <= L'\r')))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == L'+' || text[position] == L'-'))
        negative = text[position++] == L'-';
    // Accumulate the magnitude up to one past INT_MAX, which is where both signs stop.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    std::int64_t magnitude = 0;
    // Clamping after each digit keeps the 64-bit product small however long the text is:
    // "-99999999999" stops at 2147483648 and gives INT_MIN, "99999999999" gives 2147483647.
    for (; position < text.size() && text[position] >= L'0' && text[position] <= L'9'; ++position)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[position] - L'0'), limit);
    return static_cast<int>(negative ? -magnitude : magnitude);
}
