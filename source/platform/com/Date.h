#pragma once
// Automation dates, system times and file times.
//
// A DATE counts days from 1899-12-30 00:00 with the time of day as the fraction; for
// dates before that day the fraction still counts forward within the day (-1.25 is
// 1899-12-29 06:00). Automation dates cover the years 100 to 9999. A FILETIME counts
// 100-nanosecond ticks since 1601-01-01 UTC.
#include "platform/com/HResult.h"

using DATE = double;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Fails (FALSE) on fields out of range; milliseconds are ignored.
int SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DATE* date);
// Rounds to the nearest second (milliseconds 0); fails outside the years 100 to 9999.
int VariantTimeToSystemTime(DATE date, SYSTEMTIME* systemTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// The current time, UTC, to the millisecond.
void GetSystemTime(SYSTEMTIME* systemTime);
