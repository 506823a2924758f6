#pragma once
// Escaped comma lists: values separated by commas, where a value writes a comma as "\,"
// and a backslash as "\\"; a backslash before any other character is an ordinary one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace UpnpCsv {
// Every piece is an entry, empty ones too: an empty text is one empty entry and a
// trailing comma gives a trailing empty entry. (The lists that read an empty text as no
// entries say so themselves.)
std::vector<std::wstring> Split(std::wstring_view text);
// No values give the empty text.
std::wstring Join(const std::vector<std::wstring>& values);
// Each value in unsigned decimal.
std::wstring JoinUnsigned(const std::vector<std::uint32_t>& values);
}
