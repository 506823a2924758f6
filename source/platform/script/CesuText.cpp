/*
 * Converts between wide strings and CESU-8 by way of UTF-16 units: one direction encodes each unit
 * on its own, the other decodes bytes to units and leaves joining the surrogates to the UTF-16
 * conversion.
 */
#include "platform/script/CesuText.h"

#include "platform/text/Utf.h"

namespace {
constexpr char16_t kReplacement = 0xFFFD;

// One unit needs at most three bytes; the surrogate 0xD83D becomes ED A0 BD.
void AppendUnit(std::string& out, char32_t unit)
{
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
}

std::string WideToCesu8(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (char16_t unit : WideToUtf16(wide))
        AppendUnit(out, unit);
    return out;
}

std::wstring Cesu8ToWide(std::string_view cesu8)
{
    std::u16string units;
    units.reserve(cesu8.size());
    size_t i = 0;
    while (i < cesu8.size()) {
        auto byte = static_cast<unsigned char>(cesu8[i]);
        // Length 0 marks a stray continuation byte or a lead byte from 0xF8 up.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool complete = length > 0 && i + length <= cesu8.size();
        for (size_t k = 1; complete && k < length; ++k)
            complete = IsContinuation(static_cast<unsigned char>(cesu8[i + k]));
        if (!complete) {
            // Only one byte is skipped, so an intact character right after a damaged one is still
            // read.
            units.push_back(kReplacement);
            ++i;
            continue;
        }
        // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4.
        char32_t value = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            value = (value << 6) | (static_cast<unsigned char>(cesu8[i + k]) & 0x3F);
        // Four-byte UTF-8 is taken too: U+1F600 becomes D83D DE00.
        if (value >= 0x10000 && value <= 0x10FFFF) {
            value -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            units.push_back(value > 0x10FFFF ? kReplacement : static_cast<char16_t>(value));
        }
        i += length;
    }
    return Utf16ToWide(units);
}
