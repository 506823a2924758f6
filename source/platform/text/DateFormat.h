#pragma once
// Dates as text in a locale's own form, over ICU.
#include "platform/com/Date.h"
#include "platform/text/Locale.h"

constexpr DWORD DATE_SHORTDATE = 0x00000001;
constexpr DWORD DATE_LONGDATE = 0x00000002;

// Writes the date of time (the current local date when null) as the locale's short date
// (DATE_SHORTDATE, the default) or long date (DATE_LONGDATE), or by picture when one is
// given: "d", "dd", "ddd", "dddd" (day, weekday names), "M" .. "MMMM" (month), "y", "yy",
// "yyyy" (year), "g", "gg" (era) and text in single quotes ("''" is a quote); other
// characters stay literal. The locale defaults are converted first. Answers the
// characters written with the terminating NUL; with size 0 the characters it needs; 0
// when the date is invalid or the buffer is too small.
int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size);
