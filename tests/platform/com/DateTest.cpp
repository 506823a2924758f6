/*
 * Checks the conversions between SYSTEMTIME and two other time forms: the automation DATE, a
 * double counting days from 1899-12-30, and FILETIME. Field sets built by one helper go through
 * SystemTimeToVariantTime and back through VariantTimeToSystemTime, so most cases test both
 * directions against each other. Fixed values then pin the results to absolute dates, which a
 * round trip alone could not do. The remaining cases cover rounding to whole seconds and the
 * limits at which a conversion must fail.
 */
#include "platform/com/Date.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// wDayOfWeek and wMilliseconds stay zero. The conversion to DATE must therefore succeed without a
// correct weekday.
SYSTEMTIME Fields(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

// The expected weekday stands apart from fields because fields is also the input of the reverse
// conversion, which gets no weekday. Sunday is 0.
struct DateCase {
    DATE date;
    SYSTEMTIME fields;
    WORD dayOfWeek;
};

TEST(AutomationDate, Table)
{
    // In a negative DATE the whole part counts days back, but the fraction still runs forward from
    // midnight: -1.25 is one day before the epoch, 29 December, plus 0.25 of a day, so 06:00 and
    // not 18:00 on the 28th. The values 60 and 61 are neighbours because 1900 had no 29 February.
    const DateCase cases[] = {
        {0.0, Fields(1899, 12, 30), 6},
        {2.0, Fields(1900, 1, 1), 1},
        {36526.0, Fields(2000, 1, 1), 6},
        {-1.25, Fields(1899, 12, 29, 6, 0, 0), 5},
        {-1.75, Fields(1899, 12, 29, 18, 0, 0), 5},
        {0.5, Fields(1899, 12, 30, 12, 0, 0), 6},
        {39146.0 + (21 * 3600 + 4 * 60 + 9) / 86400.0, Fields(2007, 3, 5, 21, 4, 9), 1},
        {60.0, Fields(1900, 2, 28), 3},
        {61.0, Fields(1900, 3, 1), 4},
        {-657434.0, Fields(100, 1, 1), 5},
        {2958465.0 + 86399.0 / 86400.0, Fields(9999, 12, 31, 23, 59, 59), 5},
    };
    for (const DateCase& test : cases) {
        SCOPED_TRACE(test.date);
        SYSTEMTIME fields{};
        ASSERT_TRUE(VariantTimeToSystemTime(test.date, &fields));
        EXPECT_EQ(test.fields.wYear, fields.wYear);
        EXPECT_EQ(test.fields.wMonth, fields.wMonth);
        EXPECT_EQ(test.fields.wDay, fields.wDay);
        EXPECT_EQ(test.fields.wHour, fields.wHour);
        EXPECT_EQ(test.fields.wMinute, fields.wMinute);
        EXPECT_EQ(test.fields.wSecond, fields.wSecond);
        EXPECT_EQ(0, fields.wMilliseconds);
        EXPECT_EQ(test.dayOfWeek, fields.wDayOfWeek);

        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&test.fields, &date));
        // A tolerance of 1e-9 days is under 0.1 milliseconds, far finer than the one-second step
        // of the fields.
        EXPECT_NEAR(test.date, date, 1e-9);
    }
    DATE evening = 0;
    SYSTEMTIME fields = Fields(2007, 3, 5, 21, 4, 9);
    ASSERT_TRUE(SystemTimeToVariantTime(&fields, &evening));
    // The fraction is written out here, not computed as in the table: 21:04:09 is 75849 seconds,
    // and 75849 / 86400 = 0.8778819.
    EXPECT_NEAR(39146.8778819, evening, 1e-7);
}

TEST(AutomationDate, RoundsToTheNearestSecond)
{
    // 13:00:00 stored a hair below the exact fraction must not become 12:59:59.
    SYSTEMTIME fields{};
    ASSERT_TRUE(VariantTimeToSystemTime(std::nextafter(13.0 / 24.0, 0.0), &fields));
    EXPECT_EQ(13, fields.wHour);
    EXPECT_EQ(0, fields.wMinute);
    EXPECT_EQ(0, fields.wSecond);

    // Half a second before midnight rounds into the next day, also before the epoch.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.4 / 86400.0, &fields));
    // Day 0 at 23:59:59.6 becomes 31 December 1899, 00:00:00.
    EXPECT_EQ(31, fields.wDay);
    EXPECT_EQ(0, fields.wHour);
    ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - (86399.6 / 86400.0), &fields));
    // Day -1 is 29 December and its time is 23:59:59.6, so the carry must go forward to the 30th.
    // Rounding the raw number, about -1.999995, to -2 would land on the 28th.
    EXPECT_EQ(30, fields.wDay);
    EXPECT_EQ(0, fields.wSecond);
}

TEST(AutomationDate, EverySecondOfADayRoundTrips)
{
    // 1850 gives negative dates and 2007 positive ones, so both sign rules are run through every
    // second. ASSERT stops at the first mismatch and keeps a fault from printing thousands of
    // lines.
    for (WORD year : {1850, 2007}) {
        for (int second = 0; second < 86400; ++second) {
            SYSTEMTIME fields = Fields(year, 3, 5, static_cast<WORD>(second / 3600),
                                       static_cast<WORD>(second / 60 % 60), static_cast<WORD>(second % 60));
            DATE date = 0;
            ASSERT_TRUE(SystemTimeToVariantTime(&fields, &date));
            SYSTEMTIME back{};
            ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
            ASSERT_EQ(fields.wHour, back.wHour) << year << " second " << second;
            ASSERT_EQ(fields.wMinute, back.wMinute) << year << " second " << second;
            ASSERT_EQ(fields.wSecond, back.wSecond) << year << " second " << second;
            ASSERT_EQ(5, back.wDay) << year << " second " << second;
        }
    }
}

TEST(AutomationDate, OnlyYears100To9999AndValidFields)
{
    DATE date = 0;
    SYSTEMTIME tooEarly = Fields(99, 12, 31);
    SYSTEMTIME tooLate = Fields(10000, 1, 1);
    // 2007 is not a leap year, so the day has to be checked against its month and not just against
    // 31.
    SYSTEMTIME badDay = Fields(2007, 2, 29);
    SYSTEMTIME badMonth = Fields(2007, 13, 1);
    SYSTEMTIME badHour = Fields(2007, 1, 1, 24, 0, 0);
    for (const SYSTEMTIME* fields : {&tooEarly, &tooLate, &badDay, &badMonth, &badHour})
        EXPECT_FALSE(SystemTimeToVariantTime(fields, &date));

    SYSTEMTIME fields{};
    // One day below -657434, which is 1 January of the year 100 and the lowest date accepted.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &fields));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &fields));
    // The day itself is still in range, but 86399.9 seconds round up to midnight of 1 January
    // 10000, so the limit must hold after rounding too.
    EXPECT_FALSE(VariantTimeToSystemTime(2958465.0 + 86399.9 / 86400.0, &fields));
    EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &fields));
}

TEST(FileTime, ConvertsBothWays)
{
    // The Unix epoch, 1970-01-01 00:00:00 UTC, with milliseconds kept.
    const ULONGLONG unixEpoch = 116444736000000000ull + 1234 * 10000ull;
    // A FILETIME counts steps of 100 nanoseconds, 10000 to the millisecond, split into two 32-bit
    // halves. The added 1234 ms must show up as second 1 and millisecond 234.
    FILETIME fileTime{static_cast<DWORD>(unixEpoch), static_cast<DWORD>(unixEpoch >> 32)};
    SYSTEMTIME fields{};
    ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &fields));
    EXPECT_EQ(1970, fields.wYear);
    EXPECT_EQ(1, fields.wMonth);
    EXPECT_EQ(1, fields.wDay);
    EXPECT_EQ(0, fields.wHour);
    EXPECT_EQ(1, fields.wSecond);
    EXPECT_EQ(234, fields.wMilliseconds);
    EXPECT_EQ(4, fields.wDayOfWeek);

    FILETIME back{};
    // fields still holds the milliseconds, so the way back must give exactly the same two halves.
    ASSERT_TRUE(SystemTimeToFileTime(&fields, &back));
    EXPECT_EQ(fileTime.dwLowDateTime, back.dwLowDateTime);
    EXPECT_EQ(fileTime.dwHighDateTime, back.dwHighDateTime);

    FILETIME zero{0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&zero, &fields));
    EXPECT_EQ(1601, fields.wYear);
    EXPECT_EQ(1, fields.wDay);

    // The top bit of the high half makes the count negative when read as a signed 64-bit number,
    // and such times are refused.
    FILETIME negative{0, 0x80000000u};
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &fields));
    // The last day before the FILETIME epoch, 1601-01-01, would need a negative count.
    SYSTEMTIME before1601 = Fields(1600, 12, 31);
    EXPECT_FALSE(SystemTimeToFileTime(&before1601, &back));
}
}
