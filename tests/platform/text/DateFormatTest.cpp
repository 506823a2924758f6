// Dates by locale form or picture, and message templates with numbered inserts.
#include "platform/text/DateFormat.h"
#include "platform/text/MessageFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Formats one fixed date, Wednesday 4 March 2009, so that the test tables vary only in locale,
// flags and picture. A zero return from GetDateFormatW becomes "(failed)", which no expected text
// matches, so a failed call shows up in the comparison.
std::wstring DateText(LCID lcid, DWORD flags, const wchar_t* picture)
{
    // The third field, the day of the week, is 0 for Sunday although the date is a Wednesday. The
    // expected "Wed" and "Mittwoch" therefore require the weekday to be worked out from the date.
    const SYSTEMTIME date{2009, 3, 0, 4, 13, 14, 15, 0};
    wchar_t text[64] = L"";
    if (!GetDateFormatW(lcid, flags, &date, picture, text, 64))
        return L"(failed)";
    return text;
}

TEST(DateFormatTest, PicturesAndLocaleFormsGiveTheDate)
{
    struct Case {
        LCID lcid;
        DWORD flags;
        const wchar_t* picture;
        const wchar_t* text;
    };
    // Without a picture the flag picks the locale's own form; with one, the flags are 0. In the
    // last picture, quoted text is copied, a doubled quote inside it gives one apostrophe, and the
    // unquoted x stays because it is no picture letter.
    const Case cases[] = {
        Case{1033, DATE_SHORTDATE, nullptr, L"3/4/09"}, Case{1033, DATE_LONGDATE, nullptr, L"March 4, 2009"},
        Case{1031, DATE_SHORTDATE, nullptr, L"04.03.09"}, Case{1031, DATE_LONGDATE, nullptr, L"4. März 2009"},
        Case{1033, 0, L"dd/MM/yyyy", L"04/03/2009"}, Case{1033, 0, L"ddd d MMMM yy", L"Wed 4 March 09"},
        Case{1031, 0, L"dddd", L"Mittwoch"}, Case{1033, 0, L"'at' d 'o''clock' x", L"at 4 o'clock x"}};
    // Twice: the second time with the formats the thread kept from the first.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases)
            EXPECT_EQ(c.text, DateText(c.lcid, c.flags, c.picture)) << c.lcid << " " << c.flags << " " << pass;
    }
}

// Both calls run on the same thread, so formats kept for the German default must not be used once
// the variable names another locale.
TEST(DateFormatTest, TheDefaultLocaleComesFromTheEnvironment)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(L"04.03.09", DateText(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr));
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(L"3/4/09", DateText(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr));
}

TEST(DateFormatTest, SizesAreAskedAndTooSmallBuffersAndBadDatesFail)
{
    const SYSTEMTIME date{2009, 3, 0, 4, 0, 0, 0, 0};
    // A size of 0 asks for the needed length, terminator included: "3/4/09" has six characters, so
    // the answer is 7.
    EXPECT_EQ(7, GetDateFormatW(1033, DATE_SHORTDATE, &date, nullptr, nullptr, 0));
    wchar_t small[4];
    EXPECT_EQ(0, GetDateFormatW(1033, DATE_SHORTDATE, &date, nullptr, small, 4));
    const SYSTEMTIME bad{2009, 13, 0, 4, 0, 0, 0, 0};
    wchar_t text[32];
    EXPECT_EQ(0, GetDateFormatW(1033, DATE_SHORTDATE, &bad, nullptr, text, 32));
}

TEST(DateFormatTest, YearAndMonthAndTheTimeLocaleVariable)
{
    EXPECT_EQ(L"March 2009", DateText(1033, DATE_YEARMONTH, nullptr));
    // Dates and times read LC_TIME before LANG (LC_ALL still comes first).
    unsetenv("LC_ALL");
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(L"04.03.09", DateText(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr));
    // With LC_ALL and LC_TIME both gone, LANG decides, and the text changes from German to US
    // form.
    unsetenv("LC_TIME");
    EXPECT_EQ(L"3/4/09", DateText(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr));
    setenv("LC_ALL", "en_US.UTF-8", 1);
}

// Formats 13:04:05 unless another hour is given. An hour past noon tells the 12-hour and 24-hour
// forms apart, and the one-digit minute and second show the zero padding.
std::wstring TimeText(LCID lcid, DWORD flags, const wchar_t* picture, WORD hour = 13)
{
    const SYSTEMTIME time{2009, 3, 0, 4, hour, 4, 5, 0};
    wchar_t text[64] = L"";
    if (!GetTimeFormatW(lcid, flags, &time, picture, text, 64))
        return L"(failed)";
    return text;
}

// The flags drop fields from the locale's form, so 1:04:05 PM shrinks to 1:04 PM and then 1 PM.
// TIME_FORCE24HOURFORMAT also overrides a picture: "h:mm tt" gives "13:04", without the marker or
// the space before it.
TEST(DateFormatTest, TimesInTheLocaleFormWithFieldsLeftOutOrByPicture)
{
    struct Case {
        LCID lcid;
        DWORD flags;
        const wchar_t* picture;
        const wchar_t* text;
    };
    // ICU writes a narrow no-break space before the day-period marker.
    const Case cases[] = {
        Case{1033, 0, nullptr, L"1:04:05\u202FPM"}, Case{1033, TIME_NOSECONDS, nullptr, L"1:04\u202FPM"},
        Case{1033, TIME_NOMINUTESORSECONDS, nullptr, L"1\u202FPM"},
        Case{1033, TIME_FORCE24HOURFORMAT, nullptr, L"13:04:05"},
        Case{1033, TIME_NOMINUTESORSECONDS | TIME_FORCE24HOURFORMAT, nullptr, L"13"},
        Case{1031, 0, nullptr, L"13:04:05"}, Case{1031, TIME_NOSECONDS, nullptr, L"13:04"},
        Case{1033, 0, L"hh:mm:ss tt", L"01:04:05 PM"}, Case{1033, 0, L"H'h'mm", L"13h04"},
        Case{1033, TIME_FORCE24HOURFORMAT, L"h:mm tt", L"13:04"}};
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases)
            EXPECT_EQ(c.text, TimeText(c.lcid, c.flags, c.picture)) << c.lcid << " " << c.flags << " " << pass;
    }
    // Hour 24 is just past the valid range of 0 to 23.
    const SYSTEMTIME bad{2009, 3, 0, 4, 24, 0, 0, 0};
    wchar_t text[32];
    EXPECT_EQ(0, GetTimeFormatW(1033, 0, &bad, nullptr, text, 32));
}

// Passes the inserts as an argument array together with their count. A null insert still takes up
// a number. The size is a parameter so that a test can make the buffer too small.
std::wstring Message(const wchar_t* pattern, std::initializer_list<const wchar_t*> inserts, DWORD size = 64)
{
    std::vector<DWORD_PTR> arguments;
    for (const wchar_t* insert : inserts)
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert));
    std::wstring buffer(size, L'\0');
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern, 0, 0,
                                        buffer.data(), size, arguments.data(), static_cast<DWORD>(arguments.size()));
    // The returned length excludes the terminator, and a failure returns 0, so a failed call
    // yields an empty string.
    buffer.resize(length);
    return buffer;
}

TEST(MessageFormatTest, InsertsTakeTheirArgumentsAndOtherTextStays)
{
    EXPECT_EQ(L"b then a", Message(L"%2 then %1", {L"a", L"b"}));
    // A null argument inserts nothing.
    EXPECT_EQ(L"a", Message(L"%1%2", {L"a", nullptr}));
    // Inserts beyond the arguments and printf forms are never read: they stay as written.
    EXPECT_EQ(L"a%3! %5 a!d!", Message(L"%1%3! %5 %1!d!", {L"a", nullptr}));
    EXPECT_EQ(L"50% %x\n", Message(L"%1%% %x%n", {L"50"}));
    // Two digits are read as one number: this is the tenth argument, not the first followed by a
    // zero.
    EXPECT_EQ(L"j", Message(L"%10", {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"}));
    EXPECT_EQ(L"trailing %", Message(L"trailing %", {}));
    // The full text "this is too long" needs 16 characters and the buffer has 8, so the call fails
    // instead of cutting it short.
    EXPECT_EQ(L"", Message(L"%1 is too long", {L"this"}, 8));
    wchar_t buffer[8];
    // Without FORMAT_MESSAGE_ARGUMENT_ARRAY the call is refused, even for a pattern that has no
    // inserts.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"x", 0, 0, buffer, 8, nullptr, 0));
}

}
