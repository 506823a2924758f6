#pragma once
// Dates and times as text in a locale's own form, over ICU. The user's locale is the
// first of LC_ALL, LC_TIME and LANG (ConvertDefaultTimeLocale).
#include "platform/com/Date.h"
#include "platform/text/Locale.h"

constexpr DWORD DATE_SHORTDATE = 0x00000001;
constexpr DWORD DATE_LONGDATE = 0x00000002;
constexpr DWORD DATE_YEARMONTH = 0x00000008;

constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
constexpr DWORD TIME_NOSECONDS = 0x00000002;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;

// Writes the date of time (the current local date when null) as the locale's short date
// (DATE_SHORTDATE, the default), long date (DATE_LONGDATE) or year and month
// (DATE_YEARMONTH), or by picture when one is given: "d", "dd", "ddd", "dddd" (day,
// weekday names), "M" .. "MMMM" (month), "y", "yy", "yyyy" (year), "g", "gg" (era) and
// text in single quotes ("''" is a quote); other characters stay literal. The locale
// defaults are converted first. Answers the characters written with the terminating
// NUL; with size 0 the characters it needs; 0 when the date is invalid or the buffer is
// too small.
int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size);

// Writes the time of day of time (the current local time when null) in the locale's
// time form, or by picture: "h", "hh" (12-hour), "H", "HH" (24-hour), "m", "mm", "s",
// "ss", "t", "tt" (the AM/PM marker) and quoted text as for dates. TIME_NOSECONDS drops
// the seconds, TIME_NOMINUTESORSECONDS the minutes and seconds (each with the separator
// before it), and TIME_FORCE24HOURFORMAT turns the 12-hour fields into 24-hour ones and
// drops the marker. Answers as GetDateFormatW.
int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size);
