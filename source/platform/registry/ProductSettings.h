#pragma once
// The key under which every program of the product keeps its settings, per user and for
// the machine, for the platform code that reads a setting of its own.
#include "platform/registry/Registry.h"

inline constexpr wchar_t ProductSettingsKey[] = L"Software\\Kelo\\Lumaro\\4.0";

// A 32-bit value of the product's settings, the user's before the machine's; false when
// neither holds one of that type.
bool ReadProductDword(const wchar_t* name, DWORD* value);
