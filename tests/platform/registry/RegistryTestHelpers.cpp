/*
 * Writes single registry values, reads them back as type and raw bytes, and flattens a key tree
 * into text. Results come back as registry error codes, so the caller decides what counts as a
 * failure. The text writer goes through the byte builder, so stored strings carry their
 * terminator.
 */
#include "RegistryTestHelpers.h"

#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"

#include <cstdio>
#include <cstring>

namespace registry_test {

std::vector<BYTE> StringBytes(std::wstring_view text)
{
    // The extra zeroed character is the terminator, since the copy below covers only the text
    // itself.
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(wchar_t));
    return bytes;
}

LONG SetString(HKEY key, const wchar_t* name, std::wstring_view text)
{
    std::vector<BYTE> bytes = StringBytes(text);
    return RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG ReadValue(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data)
{
    DWORD size = 0;
    if (LONG result = RegQueryValueExW(key, name, nullptr, type, nullptr, &size))
        return result;
    // For an empty value data() may be null, so the second call is then just another size query.
    data->assign(size, 0);
    LONG result = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    data->resize(size);
    return result;
}

std::string Dump(HKEY key)
{
    std::string text;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset on each pass, because the call replaces the capacity with the length it found.
        DWORD nameLength = 256;
        DWORD type = 0;
        BYTE data[1024];
        DWORD size = sizeof(data);
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        text += WideToUtf8(name) + "=" + std::to_string(type) + ":";
        // A REG_DWORD of 1 named A comes out as "A=4:01000000;" on a little-endian machine.
        for (DWORD i = 0; i < size; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", data[i]);
            text += hex;
        }
        text += ";";
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t keyClass[256];
        DWORD classLength = 256;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, keyClass, &classLength, nullptr) != ERROR_SUCCESS)
            break;
        RegistryKey subkey;
        // This abandons the remaining subkeys at this level; a calling Dump still closes its brace
        // and goes on.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, subkey.Put()) != ERROR_SUCCESS)
            return text + "<unreadable>";
        text += WideToUtf8(name) + "(" + WideToUtf8(keyClass) + "){" + Dump(subkey.Get()) + "}";
    }
    return text;
}

}
