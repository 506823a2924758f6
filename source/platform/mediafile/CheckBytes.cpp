/*
 * Turns check-byte text into groups of equally sized mask, value and read buffers. ParseCheckBytes
 * splits at commas and, at every fourth field, reads the numbers with ParseDecimal and the
 * patterns with HexToBytes. Groups are appended, so several texts can build up one rule.
 */
#include "platform/mediafile/CheckBytes.h"

#include "platform/text/HexFields.h"

#include <algorithm>
#include <cstdint>

namespace {
// Decimal as atol reads it: leading blanks, a sign, digits up to the first other
// character; no digits give 0. Values beyond 32 bits saturate.
LONG ParseDecimal(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    std::int64_t value = 0;
    // Capping at 2^32 in each step keeps the next multiplication by ten well inside 64 bits, yet
    // leaves the value beyond the LONG range, so the clamp below saturates it.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - L'0'), std::int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsBlank(std::wstring_view text)
{
    return text.find_first_not_of(L' ') == std::wstring_view::npos;
}
}

void HexToBytes(const wchar_t* text, size_t length, BYTE* bytes, size_t count)
{
    std::fill(bytes, bytes + count, BYTE{0});
    while (length > 0 && text[length - 1] == L' ')
        --length;
    size_t digit = 0;
    // Walks backwards, filling the low half of each byte first: "1A2" into 2 bytes puts 2 and then
    // A0 in the last byte and 1 in the first, giving 01 A2.
    for (size_t i = length; i > 0 && digit / 2 < count; --i, ++digit) {
        const int value = std::max(HexDigitValue(text[i - 1]), 0);
        BYTE& byte = bytes[count - 1 - digit / 2];
        byte = static_cast<BYTE>(byte | (digit % 2 == 0 ? value : value << 4));
    }
}

void ParseCheckBytes(std::wstring_view text, CheckByteRule* rule)
{
    std::wstring_view fields[4];
    size_t field = 0;
    for (;;) {
        const size_t comma = text.find(L',');
        fields[field] = text.substr(0, comma);
        if (++field == 4) {
            field = 0;
            const LONG length = ParseDecimal(fields[1]);
            if (length >= 1 && length <= kMaxCheckByteLength) {
                CheckByteGroup& group = rule->groups.emplace_back();
                group.offset = ParseDecimal(fields[0]);
                group.length = length;
                group.mask.assign(static_cast<size_t>(length), 0xFF);
                group.value.resize(static_cast<size_t>(length));
                group.read.resize(static_cast<size_t>(length));
                // HexToBytes would zero the mask for a blank field, and a zero mask ignores every
                // bit; skipping the call keeps the FF bytes filled in above.
                if (!IsBlank(fields[2]))
                    HexToBytes(fields[2].data(), fields[2].size(), group.mask.data(), group.mask.size());
                HexToBytes(fields[3].data(), fields[3].size(), group.value.data(), group.value.size());
            }
        }
        if (comma == std::wstring_view::npos)
            return;
        text.remove_prefix(comma + 1);
    }
}
