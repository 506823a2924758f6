#pragma once
// The desc text form scripts read and write: "<desc>" + inner text + "</desc>", or
// "<desc/>" for an empty one.
#include <optional>
#include <string>
#include <string_view>

std::wstring FormatDescValue(std::wstring_view inner);
// The inner text; none when the value has neither form.
std::optional<std::wstring> ParseDescValue(std::wstring_view value);
