#pragma once
// Text forms of UPnP values that the library keeps: date-times, durations, GUIDs and
// 64-bit decimals. The typed dispatch over argument type codes lives in the UPnP library.
#include "platform/com/Date.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace UpnpValue {
// The C library's long conversion as on Windows, where long has 32 bits: leading
// blanks, an optional sign and the digits up to the first other character; a value
// outside the 32-bit range gives LONG_MAX or LONG_MIN; no digits give 0. consumed, when
// given, receives the characters read (0 without digits).
LONG ParseLong(std::wstring_view text, std::size_t* consumed = nullptr);

// "%04d-%02d-%02d:%02d:%02d:%02d" (a colon between date and time); fields the text does
// not reach stay 0, so a date alone is midnight and "1999-07-15T10:00" is the date only.
// A null text, the year 0 or fields that make no date give 0.
DATE ParseDateTime(const wchar_t* text);
// The same form, without milliseconds; a date outside the years 100 to 9999 gives
// "0000-00-00:00:00:00", which parses back to 0.
std::wstring FormatDateTime(DATE date);

// The durations below count 100-nanosecond units.
inline constexpr LONGLONG DurationUnitsPerSecond = 10'000'000;

// A duration in 100-nanosecond units from "[+|-]H:MM:SS[.F]", where the fraction is
// decimal digits ("5" and "5000000" are one half) or F0/F1. "NOT_IMPLEMENTED" in any
// case sets the flag and gives 0; the flag is cleared otherwise. A null text, and a
// value that does not fit in 64 bits or divides by zero, give 0.
LONGLONG ParseDuration(const wchar_t* text, bool* notImplemented);
// "%02d:%02d:%02d.%07d", or without the fraction when it is 0; a negative value has a
// negative hour field ("-01:00:00"), or "-00" under one hour ("-00:00:10").
std::wstring FormatDuration(LONGLONG duration, bool notImplemented = false);

// 32 upper-case hexadecimal digits without braces or dashes: Data1, Data2, Data3 and
// the bytes of Data4 in order.
std::wstring FormatGuid(const GUID& guid);
}

// Sets the text to the signed decimal form of the value.
void FormatInt64(std::wstring& text, LONGLONG value);
