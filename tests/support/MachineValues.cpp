/*
 * Writes values into the machine hive, with both typed helpers going through one function that
 * creates the key on demand.
 */
#include "support/MachineValues.h"

#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

namespace test_support {

bool SetMachineValue(const std::wstring& keyPath, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    RegistryKey key;
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           key.Put(), nullptr)
        == ERROR_SUCCESS
        && RegSetValueExW(key.Get(), name, 0, type, data, size) == ERROR_SUCCESS;
}

bool SetMachineString(const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and counts the terminating null: "abc" with a four-byte wchar_t gives
    // (3 + 1) * 4 = 16.
    return SetMachineValue(Settings::ProductKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SetMachineDword(const wchar_t* name, DWORD value)
{
    return SetMachineValue(Settings::ProductKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

} // namespace test_support
