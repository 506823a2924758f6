#pragma once
// Values of the machine hive (of the folders a test isolated) written as an installer
// or an administrator would write them. Nothing here asserts.
#include "platform/registry/Registry.h"

#include <string>

namespace test_support {

// The value under the machine key path, making the key when missing.
bool SetMachineValue(const std::wstring& keyPath, const wchar_t* name, DWORD type, const BYTE* data, DWORD size);
// Values under the product key.
bool SetMachineString(const wchar_t* name, const std::wstring& value);
bool SetMachineDword(const wchar_t* name, DWORD value);

} // namespace test_support
