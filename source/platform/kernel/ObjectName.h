#pragma once
// How a kernel object name becomes a POSIX shared-memory name: "/" followed by
// the UTF-8 name with every "\" turned into "_" ("Global\LumaroLog" gives
// "/Global_LumaroLog"). A result longer than 255 bytes becomes its first 200
// bytes (cut on a character boundary), "~" and 16 hex digits of a 64-bit hash
// of the whole name, so two long names never share an object.
#include <string>
#include <string_view>

std::string PosixObjectName(std::wstring_view kernelName);
