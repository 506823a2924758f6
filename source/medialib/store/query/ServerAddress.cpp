#include "medialib/store/query/ServerAddress.h"

#include <charconv>

namespace {

// Appends the number's decimal digits. A page writes one URL per resource, and the
// standard wide conversion formats through swprintf.
void AppendDecimal(std::wstring& text, unsigned value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

}

std::wstring FormatServerAddress(const ServerAddress& address)
{
    std::wstring text;
    text.reserve(21);
    for (int shift = 0; shift < 32; shift += 8) {
        AppendDecimal(text, (address.address >> shift) & 0xFF);
        text += shift < 24 ? L'.' : L':';
    }
    AppendDecimal(text, address.port);
    return text;
}
