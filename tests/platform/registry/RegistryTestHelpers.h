#pragma once
// Small conveniences over the registry calls for the tests. Nothing here asserts.
#include "platform/registry/Registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace registry_test {

// The product's key under the user and machine hives.
inline constexpr const wchar_t* ProductKey = L"Software\\Kelo\\Lumaro\\4.0";

// The bytes of a REG_SZ value: the characters and their terminator.
std::vector<BYTE> StringBytes(std::wstring_view text);

LONG SetString(HKEY key, const wchar_t* name, std::wstring_view text);
LONG SetDword(HKEY key, const wchar_t* name, DWORD value);
// The value's type and bytes, or the failure of the read.
LONG ReadValue(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data);

// The key's values (in enumeration order, as name=type:hex) and subkeys (as
// name(class){...}, recursively) in one line, for comparing whole trees.
std::string Dump(HKEY key);

}
