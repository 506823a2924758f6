/*
 * Reads and writes values that may live in the user's hive, the machine's or both. QueryHive and
 * WriteHive open a key for one call and leave its closing to RegistryKey, whichever way they
 * return. A read goes from the user to the machine to the caller's default, while a write goes
 * from the user to the machine and stops at the first failure.
 */
#include "platform/registry/ShellRegistry.h"

#include "platform/registry/RegistryKey.h"

#include <cstring>

namespace {

LONG QueryHive(HKEY root, const wchar_t* subKey, const wchar_t* value, DWORD* type, void* data, DWORD* dataSize)
{
    RegistryKey key;
    if (LONG result = RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.Put()))
        return result;
    return RegQueryValueExW(key.Get(), value, nullptr, type, static_cast<BYTE*>(data), dataSize);
}

LONG WriteHive(HKEY root, bool force, const wchar_t* subKey, const wchar_t* value, DWORD type, const void* data,
               DWORD dataSize)
{
    RegistryKey key;
    if (LONG result = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Put(), nullptr))
        return result;
    // Only ERROR_FILE_NOT_FOUND lets an unforced write go on; any other answer leaves the value
    // alone and counts as success.
    if (!force && RegQueryValueExW(key.Get(), value, nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return RegSetValueExW(key.Get(), value, 0, type, static_cast<const BYTE*>(data), dataSize);
}

}

LONG SHRegGetUSValueW(const wchar_t* subKey, const wchar_t* value, DWORD* type, void* data, DWORD* dataSize,
                      BOOL ignoreCurrentUser, const void* defaultData, DWORD defaultDataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    // A query overwrites *dataSize, so the buffer's capacity is kept for the second query and for
    // the default's fit.
    DWORD bufferSize = dataSize ? *dataSize : 0;
    LONG result = ERROR_FILE_NOT_FOUND;
    if (!ignoreCurrentUser)
        result = QueryHive(HKEY_CURRENT_USER, subKey, value, type, data, dataSize);
    // The user's value wins whenever it exists, even when it does not fit.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        if (dataSize)
            *dataSize = bufferSize;
        result = QueryHive(HKEY_LOCAL_MACHINE, subKey, value, type, data, dataSize);
    }
    if (result != ERROR_SUCCESS && defaultData && defaultDataSize && data && bufferSize >= defaultDataSize) {
        // Non-null data implies a non-null dataSize here, by the check at the top.
        std::memcpy(data, defaultData, defaultDataSize);
        *dataSize = defaultDataSize;
        result = ERROR_SUCCESS;
    }
    return result;
}

LONG SHRegSetUSValueW(const wchar_t* subKey, const wchar_t* value, DWORD type, const void* data, DWORD dataSize,
                      DWORD flags)
{
    LONG result = ERROR_SUCCESS;
    if (flags & (SHREGSET_HKCU | SHREGSET_FORCE_HKCU))
        result = WriteHive(HKEY_CURRENT_USER, flags & SHREGSET_FORCE_HKCU, subKey, value, type, data, dataSize);
    // SHREGSET_DEFAULT is 0x2 | 0x4 = 0x6: the user's value is always written, then the machine's
    // only where it is absent.
    if (result == ERROR_SUCCESS && (flags & (SHREGSET_HKLM | SHREGSET_FORCE_HKLM)))
        result = WriteHive(HKEY_LOCAL_MACHINE, flags & SHREGSET_FORCE_HKLM, subKey, value, type, data, dataSize);
    return result;
}
