#pragma once
// Reading a GUID written as 32 hexadecimal digits without braces or dashes, as the
// scanner's command line carries its session.
#include "platform/com/Guid.h"

#include <string_view>

// Reads the fields Data1, Data2, Data3 and the eight bytes of Data4 with the widths
// 8, 4, 4 and eight times 2, digits of either case. A field ends at its width or at
// the first character that is no hexadecimal digit and keeps the digits read so far;
// a field without a digit and every field after it stay 0. So "{...}" gives the zero
// GUID and a short text fills only the fields it reaches.
GUID StringToGuid(std::wstring_view text);
