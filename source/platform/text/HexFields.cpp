/*
 * Turns hexadecimal text into numbers digit by digit, taking what it reads off the front of the
 * caller's view so that successive fields can be read in turn.
 */
#include "platform/text/HexFields.h"

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool ReadHexField(std::wstring_view& text, size_t width, std::uint32_t* value)
{
    size_t digits = 0;
    std::uint32_t read = 0;
    while (digits < width && digits < text.size()) {
        const int digit = HexDigitValue(text[digits]);
        if (digit < 0)
            break;
        // Each digit adds four low bits: with width 4, "1aG" gives 0x1A and leaves "G".
        read = read << 4 | static_cast<std::uint32_t>(digit);
        ++digits;
    }
    text.remove_prefix(digits);
    *value = read;
    return digits > 0;
}
