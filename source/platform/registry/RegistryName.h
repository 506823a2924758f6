#pragma once
// Key paths and the case-insensitive form of key and value names.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <vector>

// The name with Unicode simple case folding applied to each character, as UTF-8:
// two names are the same registry name exactly when their folded forms are equal.
std::string FoldRegistryName(std::wstring_view name);

// Splits a key path at its "\" separators. Null or empty gives no parts; one
// trailing "\" is allowed; an empty part anywhere else gives ERROR_INVALID_PARAMETER.
LONG SplitKeyPath(const wchar_t* path, std::vector<std::wstring>* parts);
