#pragma once
// GUIDs in the Windows memory order, compile-time literals and their text form.
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

constexpr bool operator<(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return a.Data4[i] < b.Data4[i];
    return false;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}
constexpr bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return a == b;
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

namespace GuidLiteral {
constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw "GUID literal: not a hex digit";
}

constexpr std::uint32_t Hex(const char* text, int digits)
{
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + static_cast<std::uint32_t>(HexValue(text[i]));
    return value;
}
}

// MakeGuid("6B29FC40-CA47-1067-B31D-00DD010662DA"): the unbraced 36-character form,
// checked at compile time when used in a constant expression.
constexpr GUID MakeGuid(const char (&text)[37])
{
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw "GUID literal: dashes expected at 8, 13, 18 and 23";
    GUID guid{};
    guid.Data1 = GuidLiteral::Hex(text, 8);
    guid.Data2 = static_cast<std::uint16_t>(GuidLiteral::Hex(text + 9, 4));
    guid.Data3 = static_cast<std::uint16_t>(GuidLiteral::Hex(text + 14, 4));
    guid.Data4[0] = static_cast<std::uint8_t>(GuidLiteral::Hex(text + 19, 2));
    guid.Data4[1] = static_cast<std::uint8_t>(GuidLiteral::Hex(text + 21, 2));
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<std::uint8_t>(GuidLiteral::Hex(text + 24 + 2 * i, 2));
    return guid;
}

// Length of the braced text form, without the terminating NUL.
inline constexpr int GuidStringLength = 38;

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case); returns the characters
// written including the NUL, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size);
// The same braced text as a string.
std::wstring BracedGuidText(REFGUID guid);

// Parses the braced form (or the same without braces), hex digits in either case;
// CO_E_CLASSSTRING for anything else.
HRESULT GuidFromString(std::wstring_view text, GUID* guid);

// Fills the buffer with unguessable bytes from getrandom; false when the kernel
// gives none.
bool FillRandom(void* buffer, std::size_t size);

// A random (version 4, RFC 4122 variant) GUID from getrandom.
HRESULT CoCreateGuid(GUID* guid);
