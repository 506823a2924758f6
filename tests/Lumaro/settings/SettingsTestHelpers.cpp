/*
 * Gives the settings suites direct registry access, so that they can prepare and inspect values
 * without going through the settings code they test. The writers share WriteAt, which creates a
 * missing key, while the readers only open keys and so leave the registry as it was.
 */
#include "SettingsTestHelpers.h"

#include "platform/registry/RegistryKey.h"

namespace app_settings_test {

namespace {

// Failures are not reported: if the key cannot be created or the value not set, the value is
// simply missing and the caller's expectations have to show it.
void WriteAt(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    RegistryKey key;
    if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

}

void WriteDwordAt(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value)
{
    WriteAt(root, path, name, REG_DWORD, &value, sizeof(value));
}

void WriteTextAt(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and includes the terminating null, so L"700" is stored as 4 *
    // sizeof(wchar_t) bytes.
    WriteAt(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void WriteBytesAt(HKEY root, const wchar_t* path, const wchar_t* name, const std::vector<BYTE>& bytes)
{
    WriteAt(root, path, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

std::optional<DWORD> ReadDwordAt(HKEY root, const wchar_t* path, const wchar_t* name)
{
    RegistryKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    // Data longer than a DWORD makes the query itself fail, as the buffer is too small; shorter or
    // equal data of another type is caught by the type check.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return std::nullopt;
    return value;
}

bool HasValueAt(HKEY root, const wchar_t* path, const wchar_t* name)
{
    RegistryKey key;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Without a data buffer the query asks only for type and size, so it succeeds for data of any
    // length.
    return RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS
        && RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

}
