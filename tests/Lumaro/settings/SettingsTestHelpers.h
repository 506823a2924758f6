#pragma once
// Reads and writes values at any key path of either hive, for the settings suites.
#include "platform/registry/Registry.h"

#include <optional>
#include <string>
#include <vector>

namespace app_settings_test {

void WriteDwordAt(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value);
void WriteTextAt(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text);
void WriteBytesAt(HKEY root, const wchar_t* path, const wchar_t* name, const std::vector<BYTE>& bytes);
// The REG_DWORD under the path, or nothing.
std::optional<DWORD> ReadDwordAt(HKEY root, const wchar_t* path, const wchar_t* name);
// Whether the path has a value of that name, of any type.
bool HasValueAt(HKEY root, const wchar_t* path, const wchar_t* name);

}
