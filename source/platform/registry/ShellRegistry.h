#pragma once
// The shell's user-or-machine value calls.
#include "platform/registry/Registry.h"

constexpr DWORD SHREGSET_HKCU = 0x1;
constexpr DWORD SHREGSET_FORCE_HKCU = 0x2;
constexpr DWORD SHREGSET_HKLM = 0x4;
constexpr DWORD SHREGSET_FORCE_HKLM = 0x8;
constexpr DWORD SHREGSET_DEFAULT = SHREGSET_FORCE_HKCU | SHREGSET_HKLM;

// Reads subKey\value from the current user's hive, or from the machine hive when
// the user has no such value (or the user's hive cannot be read); with
// ignoreCurrentUser only from the machine hive. When both fail and a default is
// given that fits the buffer, the default is copied and ERROR_SUCCESS returned.
// type, data and the size follow RegQueryValueExW.
LONG SHRegGetUSValueW(const wchar_t* subKey, const wchar_t* value, DWORD* type, void* data, DWORD* dataSize,
                      BOOL ignoreCurrentUser, const void* defaultData, DWORD defaultDataSize);

// Writes to the hives the flags name, creating the key: a FORCE flag always
// writes, the plain flag only where the value does not exist yet.
LONG SHRegSetUSValueW(const wchar_t* subKey, const wchar_t* value, DWORD type, const void* data, DWORD dataSize,
                      DWORD flags);
