#pragma once
// Message templates with numbered inserts.
#include "platform/com/HResult.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;

using DWORD_PTR = std::uintptr_t;

// Formats the template source (FORMAT_MESSAGE_FROM_STRING) with the argument array
// (FORMAT_MESSAGE_ARGUMENT_ARRAY; each entry a const wchar_t* as DWORD_PTR): "%1" .. "%99"
// become the arguments' texts (a null text is empty), "%%" is "%", "%n" a line feed;
// other text stays literal: an insert beyond count, a "%" before anything else, and a
// "!...!" printf form after an insert, which is never read. messageId and languageId are
// unused.
// Answers the characters written without the NUL; 0 when the flags are not those, or
// the buffer is null or too small.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, wchar_t* buffer, DWORD size,
                     const DWORD_PTR* arguments, DWORD count);

// The template with its inserts ("%1" is the first text), through FormatMessageW with a
// buffer that holds any expansion.
std::wstring FormatInserts(std::wstring_view pattern, std::span<const std::wstring> inserts);
