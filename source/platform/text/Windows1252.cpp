/*
 * Converts byte by byte, from the table for 0x80 to 0x9F and by plain value elsewhere, so the
 * result has as many characters as the input has bytes.
 */
#include "platform/text/Windows1252.h"

#include <array>

namespace {

// Bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<wchar_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::wstring Windows1252ToWide(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Byte 0x80 takes entry 0, U+20AC; 0xE9 lies outside the table and stays U+00E9.
        wide.push_back(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : static_cast<wchar_t>(byte));
    }
    return wide;
}
