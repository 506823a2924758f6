#pragma once
// Check-byte rules: the byte patterns that type a file by its content, as the filter
// preferences and the "Media Type" rows write them: groups of "offset,length,mask,value".
#include "platform/com/HResult.h"

#include <string_view>
#include <vector>

// One group of a check-byte rule: the bytes at offset (from the end when negative),
// ANDed with the mask, must equal the value. Every buffer holds length bytes.
struct CheckByteGroup {
    LONG offset = 0;
    LONG length = 0;
    std::vector<BYTE> mask;
    std::vector<BYTE> value;
    std::vector<BYTE> read;
};

// Matches when all of its groups match.
struct CheckByteRule {
    std::vector<CheckByteGroup> groups;
};

// A check-byte length outside 1 to this is dropped with its group: the length comes
// from plain user files and sizes three buffers.
inline constexpr LONG kMaxCheckByteLength = 64 * 1024;

// Fills count bytes from the hexadecimal text, read from its end (trailing blanks
// skipped): the last digit is the low half of the last byte. Other characters count
// as 0; digits beyond count bytes are dropped, missing ones leave 0. "FF" into 4
// bytes gives 00 00 00 FF.
void HexToBytes(const wchar_t* text, size_t length, BYTE* bytes, size_t count);

// Adds the groups of one "checkbyte" text (offset, length, mask, value, repeated,
// separated by commas) to the rule. A blank mask means all bits. A trailing group of
// fewer than four fields, and a group whose length is below 1 or above
// kMaxCheckByteLength, are left out. The numbers are read without the C library, so
// the user's locale (set by the programs at start) never changes them.
void ParseCheckBytes(std::wstring_view text, CheckByteRule* rule);
