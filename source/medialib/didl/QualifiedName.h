#pragma once
// A qualified name split at its first ":" into prefix and local name.
#include <string_view>

struct QualifiedName {
    // Empty when the name has no ":".
    std::wstring_view prefix;
    std::wstring_view localName;
};

QualifiedName SplitQualifiedName(std::wstring_view name);
