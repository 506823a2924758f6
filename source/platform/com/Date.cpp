/*
 * Converts between calendar fields, automation dates and file times by way of one shared scale, a
 * signed count of days from 1970-01-01. DaysFromCivil and CivilFromDays do the calendar
 * arithmetic, and each format then applies its own epoch offset and handles the time of day
 * separately. Conversions to fields end in FillSystemTime, which also derives the weekday.
 * Conversions from fields go through ValidFields first, because the day arithmetic does not check
 * its input. A conversion that returns FALSE leaves its output untouched.
 */
#include "platform/com/Date.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {
// Days between 1970-01-01 and the automation epoch 1899-12-30, and 1601-01-01.
constexpr std::int64_t AutomationEpochFrom1970 = -25569;
constexpr std::int64_t FileTimeEpochFrom1970 = -134774;
constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int64_t TicksPerSecond = 10000000;
constexpr std::int64_t TicksPerMillisecond = 10000;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; ValidFields tests it before calling.
unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// Proleptic Gregorian calendar over 400-year eras, counted from 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years run from March here, so January and February belong to the year before and a leap day
    // comes last, where it shifts no other month.
    year -= month <= 2;
    // Integer division truncates toward zero; taking off 399 first rounds negative years down, so
    // year -1 falls in era -1 and yearOfEra stays within 0 to 399.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0, 31, 61, 92 and so
    // on, so 1 April is day 31.
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365, so the last day of a leap year stays in its
    // year: day 1460 gives 1459 / 365 = 3, not 4.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DaysFromCivil: day 30 gives 152 / 153 = 0 (March), day 31 gives
    // 157 / 153 = 1 (April).
    unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

WORD DayOfWeek(std::int64_t daysFrom1970)
{
    // 1970-01-01 was a Thursday.
    std::int64_t weekday = (daysFrom1970 + 4) % 7;
    // The remainder takes the sign of the dividend: day -5 (1969-12-27) gives -1, which becomes 6,
    // a Saturday.
    return static_cast<WORD>(weekday < 0 ? weekday + 7 : weekday);
}

// wDayOfWeek is not looked at, so callers may leave it unset.
bool ValidFields(const SYSTEMTIME& time, std::int64_t firstYear, std::int64_t lastYear)
{
    return time.wYear >= firstYear && time.wYear <= lastYear && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1
        && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 && time.wMinute < 60
        && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// secondOfDay must lie within 0 to 86399, or the hour runs past 23.
void FillSystemTime(std::int64_t daysFrom1970, std::int64_t secondOfDay, WORD milliseconds, SYSTEMTIME* out)
{
    CivilDate civil = CivilFromDays(daysFrom1970);
    out->wYear = static_cast<WORD>(civil.year);
    out->wMonth = static_cast<WORD>(civil.month);
    out->wDay = static_cast<WORD>(civil.day);
    out->wDayOfWeek = DayOfWeek(daysFrom1970);
    out->wHour = static_cast<WORD>(secondOfDay / 3600);
    out->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out->wSecond = static_cast<WORD>(secondOfDay % 60);
    out->wMilliseconds = milliseconds;
}
}

int SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DATE* date)
{
    if (!systemTime || !date)
        return FALSE;
    // Works on a copy, so that milliseconds of any value pass the check and the caller's record
    // stays as it was.
    SYSTEMTIME fields = *systemTime;
    fields.wMilliseconds = 0;
    if (!ValidFields(fields, 100, 9999))
        return FALSE;
    std::int64_t day = DaysFromCivil(fields.wYear, fields.wMonth, fields.wDay) - AutomationEpochFrom1970;
    double time = (fields.wHour * 3600.0 + fields.wMinute * 60.0 + fields.wSecond) / SecondsPerDay;
    // Before the epoch the fraction still counts forward within the day.
    *date = day < 0 ? static_cast<double>(day) - time : static_cast<double>(day) + time;
    return TRUE;
}

int VariantTimeToSystemTime(DATE date, SYSTEMTIME* systemTime)
{
    // 0100-01-01 and the end of 9999-12-31; anything further out (or NaN) is no date.
    if (!systemTime || !(date > -657435.0 && date < 2958466.0))
        return FALSE;
    // Truncation, unlike floor, keeps -1.25 on day -1 with a fraction of 0.25.
    std::int64_t day = static_cast<std::int64_t>(std::trunc(date));
    auto second =
        static_cast<std::int64_t>(std::floor(std::fabs(date - static_cast<double>(day)) * SecondsPerDay + 0.5));
    // Rounding can reach the next midnight: 1.999999 gives second 86400 of day 1, which becomes
    // second 0 of day 2.
    if (second >= SecondsPerDay) {
        second -= SecondsPerDay;
        ++day;
    }
    std::int64_t daysFrom1970 = day + AutomationEpochFrom1970;
    CivilDate civil = CivilFromDays(daysFrom1970);
    // That carry can move the last half second of 9999 into the year 10000, which the range test
    // on the date let through.
    if (civil.year < 100 || civil.year > 9999)
        return FALSE;
    FillSystemTime(daysFrom1970, second, 0, systemTime);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime)
        return FALSE;
    std::uint64_t ticks = (static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // The arithmetic below is signed, so counts with the top bit set are refused.
    if (ticks > static_cast<std::uint64_t>(INT64_MAX))
        return FALSE;
    auto signedTicks = static_cast<std::int64_t>(ticks);
    std::int64_t totalSeconds = signedTicks / TicksPerSecond;
    auto milliseconds = static_cast<WORD>(signedTicks % TicksPerSecond / TicksPerMillisecond);
    FillSystemTime(totalSeconds / SecondsPerDay + FileTimeEpochFrom1970, totalSeconds % SecondsPerDay, milliseconds,
                   systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    // The upper year keeps the tick count below within a signed 64-bit integer.
    if (!systemTime || !fileTime || !ValidFields(*systemTime, 1601, 30827))
        return FALSE;
    std::int64_t days = DaysFromCivil(systemTime->wYear, systemTime->wMonth, systemTime->wDay) - FileTimeEpochFrom1970;
    std::int64_t seconds =
        days * SecondsPerDay + systemTime->wHour * 3600 + systemTime->wMinute * 60 + systemTime->wSecond;
    auto ticks = static_cast<std::uint64_t>(seconds * TicksPerSecond + systemTime->wMilliseconds * TicksPerMillisecond);
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* systemTime)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t days = now.tv_sec / SecondsPerDay;
    std::int64_t secondOfDay = now.tv_sec % SecondsPerDay;
    FillSystemTime(days, secondOfDay, static_cast<WORD>(now.tv_nsec / 1000000), systemTime);
}
