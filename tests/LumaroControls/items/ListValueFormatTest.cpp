// Row texts by format kind: durations, dates in two locales, years, ratings and message
// templates.
#include "LumaroControls/items/ListValueFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ListValueFormatTest : public testing::Test {
protected:
    // Runs before each test, so a locale that an earlier test left in the environment doesn't
    // carry over.
    void SetUp() override { setenv("LC_ALL", "en_US.UTF-8", 1); }
};

TEST_F(ListValueFormatTest, KindsAndTemplatesShapeTheValue)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* format;
        ListStringFormat kind;
        const wchar_t* text;
    };
    // The duration rows show that fractions are dropped and that the short form folds hours into
    // minutes: 1:02:03.5 gives 1 * 60 + 2 = 62 minutes, so 62:03. A bare 75 counts as seconds and
    // gives 01:15.
    for (const Case& c : {
             // Empty input depends on the kind: a rating becomes 0, while a string stays empty
             // even with a template, so no lone "Album: " appears. Text that isn't a date passes
             // through unchanged.
             Case{L"", L"", lsfRating, L"0"},
             Case{L"4", L"%1 stars", lsfRating, L"4 stars"},
             Case{L"1:02:03.5", L"", lsfDuration, L"01:02:03"},
             Case{L"1:02:03.5", L"", lsfDurationShort, L"62:03"},
             Case{L"NOT_IMPLEMENTED", L"", lsfDuration, L"00:00:00"},
             Case{L"not_implemented", L"", lsfDurationShort, L"00:00"},
             Case{L"-0:01:05", L"", lsfDurationShort, L"-1:05"},
             Case{L"75", L"(%1)", lsfDurationShort, L"(01:15)"},
             Case{L"2004-07-15", L"", lsfYear, L"2004"},
             Case{L"2004-07-15:10:20:30", L"", lsfYear, L"2004"},
             Case{L"soon", L"", lsfYear, L"soon"},
             Case{L"soon", L"", lsfDateShort, L"soon"},
             Case{L"2004-07-15", L"yyyy/MM/dd", lsfDateShort, L"2004/07/15"},
             Case{L"2004-07-05", L"d MMM yy 'day' dddd", lsfDateLong, L"5 Jul 04 day Monday"},
             Case{L"Abbey Road", L"Album: %1", lsfString, L"Album: Abbey Road"},
             Case{L"", L"Album: %1", lsfString, L""},
             Case{L"100%", L"%1 %% done%n", lsfString, L"100% % done\n"},
             Case{L"plain", L"", lsfString, L"plain"},
         }) {
        EXPECT_EQ(c.text, FormatListValue(c.value, c.format, c.kind))
            << testing::PrintToString(std::wstring(c.value)) << " " << testing::PrintToString(std::wstring(c.format));
    }
}

TEST_F(ListValueFormatTest, DatesTakeTheShortAndLongFormsOfTheUsersLocale)
{
    struct Case {
        const char* locale;
        ListStringFormat kind;
        const wchar_t* text;
    };
    // The value and the empty format stay the same throughout; only the locale and the kind decide
    // the text.
    for (const Case& c :
         {Case{"en_US.UTF-8", lsfDateShort, L"7/15/04"}, Case{"en_US.UTF-8", lsfDateLong, L"July 15, 2004"},
          Case{"de_DE.UTF-8", lsfDateShort, L"15.07.04"}, Case{"de_DE.UTF-8", lsfDateLong, L"15. Juli 2004"}}) {
        // Set before each call, since the cases expect the formatter to follow the locale in force
        // at that moment.
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(c.text, FormatListValue(L"2004-07-15", L"", c.kind)) << c.locale;
    }
}

TEST_F(ListValueFormatTest, GroupTitlesOfSeveralPropertiesFillTheTemplatesInserts)
{
    const std::vector<std::wstring> values = {L"Artist", L"Album", L"2004"};
    // Inserts count from 1, and %4 has no fourth value, so it leaves nothing behind.
    EXPECT_EQ(L"Album (2004) by Artist", FormatListValue(L"", L"%2 (%3) by %1%4", lsfString, &values));
    // Without a template only the first value is shown.
    EXPECT_EQ(L"Artist", FormatListValue(L"", L"", lsfString, &values));
    // An empty first value empties the whole text, even though %2 would have had "Album" to show.
    const std::vector<std::wstring> noFirst = {L"", L"Album"};
    EXPECT_EQ(L"", FormatListValue(L"", L"%1 %2", lsfString, &noFirst));
    const std::vector<std::wstring> none;
    EXPECT_EQ(L"", FormatListValue(L"", L"", lsfString, &none));
}

}
