/*
 * Formats sixteen random bytes as a lower-case hexadecimal identity text.
 */
#include "common/MakeRandomUdn.h"

#include "platform/com/Guid.h"

#include <array>
#include <cstdint>
#include <cwchar>

std::wstring MakeRandomUdn()
{
    std::array<std::uint16_t, 8> numbers{};
    if (!FillRandom(numbers.data(), sizeof(numbers)))
        return {};
    // Eight numbers of four digits and two dashes make 34 characters, 35 with the terminator, so
    // 40 is enough.
    wchar_t text[40] = {};
    std::swprintf(text, std::size(text), L"%04x%04x-%04x-%04x%04x%04x%04x%04x", numbers[0], numbers[1], numbers[2],
                  numbers[3], numbers[4], numbers[5], numbers[6], numbers[7]);
    return text;
}
