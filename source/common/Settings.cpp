/*
 * Reads and writes the program's registry values under ProductKey. GetDword, GetString and
 * GetQword look in the user's hive first and then in the machine's; the functions with Machine in
 * their names and LoadUpnpSettings use the machine's hive alone. A value of an unexpected type or
 * size is treated like a missing one, so callers get their default or an empty text instead of
 * misread bytes.
 */
#include "common/Settings.h"

#include "platform/registry/RegistryKey.h"
#include "platform/registry/ShellRegistry.h"

#include <algorithm>
#include <cwchar>

namespace Settings {

namespace {

// Makes the REG_SZ just read a terminated text inside the buffer; false when it
// cannot be one.
bool TerminateText(wchar_t* buffer, DWORD bytesRead, DWORD capacity)
{
    // Registry texts need not end in a null. With room for 4 characters, an unterminated "abc"
    // gets its null at index 3, while an unterminated "abcd" is refused because no place is left.
    // Both sizes are in bytes.
    DWORD characters = bytesRead / sizeof(wchar_t);
    if (characters > 0 && buffer[characters - 1] == L'\0')
        return true;
    if (characters >= capacity / sizeof(wchar_t))
        return false;
    buffer[characters] = L'\0';
    return true;
}

// On entry *size is the buffer's capacity in bytes, on return the bytes used with the terminator.
// A default that is too long is cut: "abcdef" in room for 4 characters becomes "abc". A null
// default gives an empty text.
void CopyDefault(const wchar_t* defaultValue, wchar_t* buffer, DWORD* size)
{
    DWORD capacity = *size / sizeof(wchar_t);
    if (capacity == 0) {
        *size = 0;
        return;
    }
    size_t length = std::min<size_t>(defaultValue ? std::wcslen(defaultValue) : 0, capacity - 1);
    std::wmemcpy(buffer, defaultValue ? defaultValue : L"", length);
    buffer[length] = L'\0';
    *size = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
}

void LoadField(HKEY key, const wchar_t* name, DWORD* field)
{
    BYTE data[sizeof(DWORD)] = {};
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return;
    // Binary values of 1 to 4 bytes are accepted, low byte first; data starts zeroed, so the bytes
    // 2C 01 give 300. A longer value fails the query above and leaves the field as it was.
    if ((type == REG_DWORD && size == sizeof(DWORD)) || (type == REG_BINARY && size >= 1))
        *field = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
}

}

Record& ProcessRecord()
{
    // Made on the first call and shared by all callers; access to its fields is not locked here.
    static Record record;
    return record;
}

// The returned status describes the lookup only: a value of the wrong type yields the default
// together with ERROR_SUCCESS, so the status does not tell whether *value came from the registry.
LONG GetDword(const wchar_t* name, DWORD defaultValue, DWORD* value)
{
    DWORD data = 0;
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    LONG result = SHRegGetUSValueW(ProductKey, name, &type, &data, &size, FALSE, nullptr, 0);
    *value = result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(data) ? data : defaultValue;
    return result;
}

LONG GetString(const wchar_t* name, const wchar_t* defaultValue, wchar_t* buffer, DWORD* size)
{
    DWORD capacity = *size;
    DWORD bytesRead = capacity;
    DWORD type = REG_NONE;
    LONG result = SHRegGetUSValueW(ProductKey, name, &type, buffer, &bytesRead, FALSE, nullptr, 0);
    // The size is recomputed from the text up to its first null, so anything stored behind that is
    // not counted. A value too long for the buffer fails the lookup and is replaced by the
    // default, not cut.
    if (result == ERROR_SUCCESS && type == REG_SZ && TerminateText(buffer, bytesRead, capacity)) {
        *size = static_cast<DWORD>((std::wcslen(buffer) + 1) * sizeof(wchar_t));
        return result;
    }
    CopyDefault(defaultValue, buffer, size);
    return result;
}

// The number is kept as 8 raw bytes of REG_BINARY; a value of type REG_QWORD gives the default.
LONG GetQword(const wchar_t* name, ULONGLONG defaultValue, ULONGLONG* value)
{
    ULONGLONG data = 0;
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    LONG result = SHRegGetUSValueW(ProductKey, name, &type, &data, &size, FALSE, nullptr, 0);
    *value = result == ERROR_SUCCESS && type == REG_BINARY && size == sizeof(data) ? data : defaultValue;
    return result;
}

DWORD GetMachineDword(const wchar_t* name, DWORD defaultValue)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return defaultValue;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof(value))
        return defaultValue;
    return value;
}

std::wstring GetMachineString(const wchar_t* name, size_t maxCharacters)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return {};
    // One character more than the limit leaves room for the terminator. A text longer than
    // maxCharacters gives an empty result rather than a shortened one.
    std::wstring text(maxCharacters + 1, L'\0');
    const DWORD capacity = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD size = capacity;
    DWORD type = REG_NONE;
    BYTE* data = reinterpret_cast<BYTE*>(text.data());
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_SZ
        || !TerminateText(text.data(), size, capacity))
        return {};
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Creates the key when it is missing. The size is in bytes and, for a text, should include the
// terminator; the caller needs write access to the machine's hive.
LONG SetMachineValue(const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    RegistryKey key;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key.Get(), name, 0, type, data, size);
    return status;
}

void LoadUpnpSettings(Record& record)
{
    // The defaults go in first because LoadField leaves a field alone when its value is missing or
    // unusable, and the return below relies on them when the key cannot be opened.
    record.upnpTtl = 1;
    record.upnpBasePort = 61210;
    record.upnpEventPort = 61211;
    record.remoteButtonInterval = 100;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return;
    LoadField(key.Get(), L"UPnPTTL", &record.upnpTtl);
    LoadField(key.Get(), L"UPnPBasePort", &record.upnpBasePort);
    LoadField(key.Get(), L"UPnPEventPort", &record.upnpEventPort);
    LoadField(key.Get(), L"RemoteButtonInterval", &record.remoteButtonInterval);
}

}
