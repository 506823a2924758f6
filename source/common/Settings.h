#pragma once
// The product key's settings: readers with a default for every value, read from
// the registry at every call, and the settings record every program carries.
#include "platform/com/HResult.h"
#include "platform/registry/ProductSettings.h"

#include <string>

namespace Settings {

// Where every program keeps its settings, per user and for the machine.
inline constexpr auto& ProductKey = ProductSettingsKey;

// The network values of the UPnP services and the remote-control button
// interval, loaded from the machine hive when the trace switch starts. The main
// program's own record builds on it.
struct Record {
    DWORD upnpTtl = 1;
    DWORD upnpBasePort = 61210;
    DWORD upnpEventPort = 61211;
    DWORD remoteButtonInterval = 100;
};

// The process's record.
Record& ProcessRecord();

// Per user first; taken only as a REG_DWORD, else *value = defaultValue.
// Returns the result code of the read.
LONG GetDword(const wchar_t* name, DWORD defaultValue, DWORD* value);

// Per user first; taken only as a REG_SZ that fits the buffer with its
// terminator, else the default text is copied (cut to the buffer). *size is the
// buffer's size in bytes on the way in and the bytes written, terminator
// included, on the way out. Returns the result code of the read.
LONG GetString(const wchar_t* name, const wchar_t* defaultValue, wchar_t* buffer, DWORD* size);

// Per user first; taken only as an 8-byte REG_BINARY (automation dates are
// kept this way), else *value = defaultValue. Returns the result code of the read.
LONG GetQword(const wchar_t* name, ULONGLONG defaultValue, ULONGLONG* value);

// Machine only; taken only as a REG_DWORD, else defaultValue.
DWORD GetMachineDword(const wchar_t* name, DWORD defaultValue);

// Machine only; taken only as a REG_SZ of at most maxCharacters characters, else empty.
std::wstring GetMachineString(const wchar_t* name, size_t maxCharacters);

// Machine only: writes the value under the product key, making the key when missing.
// ERROR_SUCCESS, else the registry's error (ERROR_ACCESS_DENIED for a read-only hive).
LONG SetMachineValue(const wchar_t* name, DWORD type, const BYTE* data, DWORD size);

// Machine only: "UPnPTTL", "UPnPBasePort", "UPnPEventPort" and
// "RemoteButtonInterval" into their fields. A field keeps its default unless the
// value is a REG_DWORD or a REG_BINARY of 1 to 4 bytes (little-endian).
void LoadUpnpSettings(Record& record);

}
