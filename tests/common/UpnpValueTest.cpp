#include "common/UpnpValue.h"

#include <gtest/gtest.h>

#include <limits>

TEST(UpnpValueTest, ParseDuration)
{
    struct Case {
        const wchar_t* text;
        LONGLONG units;
    } cases[] = {
        {L"00:00:01.5000000", 15'000'000},
        {L"00:00:01.5", 15'000'000},
        {L"00:00:01.0500000", 10'500'000},
        {L"0:00:00.05", 500'000},
        {L"1:00:00.1/4", 36'002'500'000},
        {L"-0:00:10", -100'000'000},
        {L"+0:00:10", 100'000'000},
        {L"1:02:03", 37'230'000'000},
        {L"90", 900'000'000},
        {L"0:00:00.123456789", 1'234'567},
        {L"-0:00:00.123456789", -1'234'567},
        {L"0:00:01.2/3", 16'666'666},
        {L"12:34", 7'540'000'000},
        {L"abc", 0},
        {L"", 0},
        {L"99999999999999999999:00:00", 0},
        {L"0:00:01.1/0", 0},
        {L"256204778:48:05.4775807", std::numeric_limits<LONGLONG>::max()},
        {L"256204778:48:05.4775808", 0},
        {L"-256204778:48:05.4775808", std::numeric_limits<LONGLONG>::min()},
    };
    for (const Case& c : cases) {
        bool notImplemented = true;
        EXPECT_EQ(c.units, UpnpValue::ParseDuration(c.text, &notImplemented)) << c.text;
        EXPECT_FALSE(notImplemented);
    }
    bool notImplemented = false;
    EXPECT_EQ(0, UpnpValue::ParseDuration(L"not_Implemented", &notImplemented));
    EXPECT_TRUE(notImplemented);
    EXPECT_EQ(0, UpnpValue::ParseDuration(nullptr, &notImplemented));
    EXPECT_FALSE(notImplemented);
}

TEST(UpnpValueTest, FormatDurationParsesBack)
{
    struct Case {
        LONGLONG units;
        const wchar_t* text;
    } cases[] = {
        {15'000'000, L"00:00:01.5000000"},
        {37'230'000'000, L"01:02:03"},
        {0, L"00:00:00"},
        {-100'000'000, L"-00:00:10"},
        {-36'000'000'000, L"-1:00:00"},
        {-36'000'000'001, L"-1:00:00.0000001"},
        {360'000'000'000'000, L"10000:00:00"},
        {std::numeric_limits<LONGLONG>::max(), L"256204778:48:05.4775807"},
        {std::numeric_limits<LONGLONG>::min(), L"-256204778:48:05.4775808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, UpnpValue::FormatDuration(c.units));
        EXPECT_EQ(c.units, UpnpValue::ParseDuration(c.text, nullptr)) << c.text;
    }
    EXPECT_EQ(L"NOT_IMPLEMENTED", UpnpValue::FormatDuration(5, true));
}

TEST(UpnpValueTest, DateTimes)
{
    DATE date = UpnpValue::ParseDateTime(L"2007-03-21:14:05:09");
    EXPECT_NE(0.0, date);
    EXPECT_EQ(L"2007-03-21:14:05:09", UpnpValue::FormatDateTime(date));
    EXPECT_EQ(L"1999-07-15:00:00:00", UpnpValue::FormatDateTime(UpnpValue::ParseDateTime(L"1999-07-15")));
    EXPECT_EQ(L"1999-07-15:00:00:00", UpnpValue::FormatDateTime(UpnpValue::ParseDateTime(L"1999-07-15T10:00")));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(L"0000-07-15:10:00:00"));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(nullptr));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(L"1999"));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(L"1999-13-01"));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(L"garbage"));
    EXPECT_EQ(L"1899-12-30:00:00:00", UpnpValue::FormatDateTime(0.0));
    EXPECT_EQ(L"0000-00-00:00:00:00", UpnpValue::FormatDateTime(1e10));
    EXPECT_EQ(0.0, UpnpValue::ParseDateTime(UpnpValue::FormatDateTime(1e10).c_str()));
    // Milliseconds are dropped.
    DATE withMilliseconds = UpnpValue::ParseDateTime(L"2007-03-21:14:05:09") + 0.2 / 86400;
    EXPECT_EQ(L"2007-03-21:14:05:09", UpnpValue::FormatDateTime(withMilliseconds));
}

TEST(UpnpValueTest, ParseLongAsOnWindows)
{
    struct Case {
        const wchar_t* text;
        LONG value;
        std::size_t consumed;
    } cases[] = {
        {L"42", 42, 2},
        {L"  -17x", -17, 5},
        {L"+5", 5, 2},
        {L"4294967296", 2147483647, 10},
        {L"-4294967296", -2147483647 - 1, 11},
        {L"99999999999999999999999", 2147483647, 23},
        {L"9223372036854775808", 2147483647, 19},
        {L"-9223372036854775809", -2147483647 - 1, 20},
        {L"abc", 0, 0},
        {L"-", 0, 0},
        {L"", 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t consumed = 99;
        EXPECT_EQ(c.value, UpnpValue::ParseLong(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
}

TEST(UpnpValueTest, GuidsAndInt64)
{
    constexpr GUID guid = MakeGuid("6B29FC40-CA47-1067-B31D-00DD010662DA");
    EXPECT_EQ(L"6B29FC40CA471067B31D00DD010662DA", UpnpValue::FormatGuid(guid));
    EXPECT_EQ(L"00000000000000000000000000000000", UpnpValue::FormatGuid(GUID_NULL));
    std::wstring text = L"old";
    FormatInt64(text, std::numeric_limits<LONGLONG>::min());
    EXPECT_EQ(L"-9223372036854775808", text);
    FormatInt64(text, 42);
    EXPECT_EQ(L"42", text);
}
