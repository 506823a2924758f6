/*
 * The typed writers turn a value into bytes and a byte count for WriteValue, which opens or
 * creates the key. The registry's result goes back to the caller, who must check it.
 */
#pragma once
// Writes values under the product key of either hive for the settings tests.
// Nothing here asserts, so forked children may use it too.
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

#include <string_view>
#include <vector>

namespace settings_test {

inline LONG WriteValue(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    RegistryKey key;
    if (LONG result = RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, key.Put(), nullptr))
        return result;
    return RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

inline LONG WriteDword(HKEY root, const wchar_t* name, DWORD value)
{
    return WriteValue(root, name, REG_DWORD, &value, sizeof(value));
}

inline LONG WriteString(HKEY root, const wchar_t* name, std::wstring_view text)
{
    // A view need not end in a null, so the text is copied and the null added; the stored size
    // counts it too, in bytes.
    std::vector<wchar_t> characters(text.begin(), text.end());
    characters.push_back(L'\0');
    return WriteValue(root, name, REG_SZ, characters.data(), static_cast<DWORD>(characters.size() * sizeof(wchar_t)));
}

inline LONG WriteBinary(HKEY root, const wchar_t* name, std::vector<BYTE> bytes)
{
    return WriteValue(root, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}
