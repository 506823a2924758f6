/*
 * Converts GUIDs to and from text and generates random ones. Formatting goes through PutHex and
 * parsing through ParseHex, both working on fixed-width groups, while CoCreateGuid draws its bytes
 * from FillRandom. Parsing and generation build a local result and store it only on success, so a
 * failed call leaves the caller's GUID unchanged.
 */
#include "platform/com/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cwchar>

namespace {
constexpr wchar_t HexDigits[] = L"0123456789ABCDEF";

// Writes exactly the given number of digits, zero-padded and highest first, and returns the next
// free place. It adds no NUL: 0x1F with 4 digits gives 001F.
wchar_t* PutHex(wchar_t* out, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        *out++ = HexDigits[(value >> (4 * i)) & 0xF];
    return out;
}

bool ParseHex(std::wstring_view text, std::uint32_t* value)
{
    std::uint32_t result = 0;
    for (wchar_t c : text) {
        int digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        // Callers pass at most 8 digits, which just fit 32 bits. For "1aF" the result goes 1, 26,
        // 431.
        result = result * 16 + static_cast<std::uint32_t>(digit);
    }
    *value = result;
    return true;
}

}

bool FillRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the
        // loop. After a failure the buffer may be partly filled.
        ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size)
{
    // The size counts characters, not bytes, and must be at least 39.
    if (!buffer || size < GuidStringLength + 1)
        return 0;
    wchar_t* out = buffer;
    *out++ = L'{';
    out = PutHex(out, guid.Data1, 8);
    *out++ = L'-';
    out = PutHex(out, guid.Data2, 4);
    *out++ = L'-';
    out = PutHex(out, guid.Data3, 4);
    *out++ = L'-';
    out = PutHex(out, guid.Data4[0], 2);
    out = PutHex(out, guid.Data4[1], 2);
    *out++ = L'-';
    for (int i = 2; i < 8; ++i)
        out = PutHex(out, guid.Data4[i], 2);
    *out++ = L'}';
    *out = L'\0';
    return GuidStringLength + 1;
}

std::wstring BracedGuidText(REFGUID guid)
{
    // Exactly the size StringFromGUID2 demands, so its zero return cannot occur here.
    wchar_t text[GuidStringLength + 1];
    StringFromGUID2(guid, text, GuidStringLength + 1);
    return text;
}

HRESULT GuidFromString(std::wstring_view text, GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    // Only the 38-character form may have braces; stripping them leaves the 36 characters that the
    // rest expects.
    if (text.size() == GuidStringLength) {
        if (text.front() != L'{' || text.back() != L'}')
            return CO_E_CLASSSTRING;
        text = text.substr(1, text.size() - 2);
    }
    // The length test must come first, as it keeps the index and substr calls below in range.
    if (text.size() != GuidStringLength - 2 || text[8] != L'-' || text[13] != L'-' || text[18] != L'-'
        || text[23] != L'-')
        return CO_E_CLASSSTRING;

    GUID result{};
    std::uint32_t part = 0;
    if (!ParseHex(text.substr(0, 8), &result.Data1))
        return CO_E_CLASSSTRING;
    if (!ParseHex(text.substr(9, 4), &part))
        return CO_E_CLASSSTRING;
    result.Data2 = static_cast<std::uint16_t>(part);
    if (!ParseHex(text.substr(14, 4), &part))
        return CO_E_CLASSSTRING;
    result.Data3 = static_cast<std::uint16_t>(part);
    for (int i = 0; i < 8; ++i) {
        // The last dash, at 23, splits the eight bytes: i = 0 and 1 read at 19 and 21, i = 2 to 7
        // at 24 to 34.
        std::size_t offset = i < 2 ? 19 + 2 * i : 24 + 2 * (i - 2);
        if (!ParseHex(text.substr(offset, 2), &part))
            return CO_E_CLASSSTRING;
        result.Data4[i] = static_cast<std::uint8_t>(part);
    }
    *guid = result;
    return S_OK;
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    GUID result;
    if (!FillRandom(&result, sizeof result))
        return E_FAIL;
    // Overwrites the version digit with 4, so 0xABCD becomes 0x4BCD.
    result.Data3 = static_cast<std::uint16_t>((result.Data3 & 0x0FFF) | 0x4000);
    // Sets the top two bits to 10, the variant, so 0xFF becomes 0xBF. The other 122 bits stay
    // random.
    result.Data4[0] = static_cast<std::uint8_t>((result.Data4[0] & 0x3F) | 0x80);
    *guid = result;
    return S_OK;
}
