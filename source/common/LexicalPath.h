#pragma once
#include <string>
#include <string_view>

// The path made canonical by its text alone: doubled "/" and "." components go, ".."
// removes the component before it (never above "/"). No link is followed and the
// disk is not asked.
std::wstring LexicalCanonicalPath(std::wstring_view path);
