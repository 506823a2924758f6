#pragma once
// Dates of feeds ("Tue, 10 Jun 2003 04:00:00 GMT"): optional day name, day, month name,
// year (two-digit years: below 50 are 20xx, else 19xx), time with seconds and a zone
// (named or "+hhmm"/"-hhmm", "GMT" when absent), converted to Universal Time; a time
// pushed over midnight moves the date and recomputes the weekday. False, and the time
// left as the caller set it, when a needed part is missing, the month is unknown or the
// clock is outside 00:00:00-23:59:60.
#include "platform/com/Date.h"

#include <string_view>

bool ParseRfc822Date(std::wstring_view text, SYSTEMTIME& time);
