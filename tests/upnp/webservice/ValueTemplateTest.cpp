// Value templates against node values: candidates, trimming, the functions and the
// RFC 822 dates.
#include "common/MediaFileTypes.h"
#include "common/UpnpValue.h"
#include "upnp/webservice/Live365Token.h"
#include "upnp/webservice/Rfc822Date.h"
#include "upnp/webservice/TemplateFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <utility>

namespace {

// The paths in values are relative to the item node, and a case with no values leaves the
// template's nodes blank.
struct TemplateCase {
    const wchar_t* text;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> values;
    std::wstring expected;
};

// Compiles the template while the nodes are still blank, then fills them through AddPath with the
// same paths. This works only if AddPath gives back the node the segments were compiled against,
// so the order also checks that a compiled template reads values that arrive later.
std::wstring Evaluate(const TemplateCase& test)
{
    NodePathStep root;
    NodePathStep* item = root.AddPath(L"item");
    std::vector<TemplateSegment> segments;
    ResultTemplate::Compile(root, item, test.text, segments);
    for (const auto& [path, value] : test.values)
        item->AddPath(path)->value = value;
    std::wstring result;
    ResultTemplate::Evaluate(segments, result);
    return result;
}

// The expected text goes through the same formatter as the template functions, so the date cases
// don't depend on how a date is written out.
std::wstring DateText(WORD year, WORD month, WORD day, WORD hour, WORD minute)
{
    // The third field is the day of the week, which the conversion ignores, so 0 will do for any
    // date.
    SYSTEMTIME time{year, month, 0, day, hour, minute, 0, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&time, &date);
    return UpnpValue::FormatDateTime(date);
}

class ValueTemplateTest : public testing::Test {
protected:
    // The classFromMIME and classFromSuffix cases need the media type table, so it is loaded once
    // before the first test of the suite. The L prefix of the empty literal makes the whole joined
    // path wide.
    static void SetUpTestSuite() { MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L""); }
};

}

TEST_F(ValueTemplateTest, TemplatesTakeTheFirstNonBlankCandidateOrGiveNothing)
{
    // A blank placeholder empties the whole result, so thumb_ without an id gives nothing rather
    // than "thumb_.jpg", while a placeholder without "./" just drops out. Dates come out in UTC:
    // 23:30 at -0500 is 04:30 the next day, and 00:30 at +0100 on New Year's Day falls in the old
    // year. Text that is no date gives day zero of the DATE type, 30 December 1899.
    const TemplateCase cases[] = {
        {L"{./title}", {{L"title", L"  News \r\n"}}, L"News"},
        {L"thumb_{./@id}.jpg", {{L"@id", L"7"}}, L"thumb_7.jpg"},
        {L"thumb_{./@id}.jpg", {}, L""},
        {L"{./media:title|./title}", {{L"media:title", L" \t"}, {L"title", L"Plain"}}, L"Plain"},
        {L"{./media:title|./title}", {{L"media:title", L"Rich"}, {L"title", L"Plain"}}, L"Rich"},
        {L"a{title}b", {{L"title", L"x"}}, L"ab"},
        {L"{$unknown(./x)}", {{L"x", L"raw"}}, L"raw"},
        {L"{$classFromMIME(./enclosure/@type)}", {{L"enclosure/@type", L"video/x-flv"}}, L"object.item.videoItem"},
        {L"{$classFromMIME(./enclosure/@type)}", {{L"enclosure/@type", L"application/x-shockwave-flash"}}, L""},
        {L"{$classFromSuffix(./link)}", {{L"link", L"http://h/a/song.mp3?x=1"}}, L"object.item.audioItem"},
        {L"{$classFromSuffix(./link)}", {{L"link", L"http://h/page.html"}}, L""},
        {L"{$parseDurationFromSec(./@seconds)}", {{L"@seconds", L"3725"}}, L"01:02:05"},
        {L"{$xmlunescape(./d)}", {{L"d", L"a &amp; b &#65;"}}, L"a & b A"},
        {L"{$live365auth(./x)}", {{L"x", L"given"}}, L"given"},
        {L"{$parseRFC822Date(./d)}", {{L"d", L"Tue, 10 Jun 2003 04:00:00 GMT"}}, DateText(2003, 6, 10, 4, 0)},
        {L"{$parseRFC822Date(./d)}", {{L"d", L"10 Jun 03 23:30:00 -0500"}}, DateText(2003, 6, 11, 4, 30)},
        {L"{$parseRFC822Date(./d)}", {{L"d", L"Sun, 1 Jan 2006 00:30:00 +0100"}}, DateText(2005, 12, 31, 23, 30)},
        {L"{$parseRFC822Date(./d)}", {{L"d", L"no date"}}, DateText(1899, 12, 30, 0, 0)},
    };
    for (const TemplateCase& test : cases)
        EXPECT_EQ(test.expected, Evaluate(test)) << test.text;
}

TEST_F(ValueTemplateTest, Rfc822ZonesYearsAndFailures)
{
    struct DateCase {
        const wchar_t* text;
        bool parses;
        // Fields run year, month, day of week (Sunday is 0), day, hour, minute, second,
        // millisecond.
        SYSTEMTIME expected;
    };
    // The weekday is taken from the text, not worked out: 10 June 1999 was a Thursday, yet "Mon"
    // expects 1, and a text without a weekday expects 0. It moves on with the date, so Wednesday
    // 23:00 at -0130 becomes Thursday 00:30. A leap second of 60 is kept as it is.
    const DateCase cases[] = {
        {L"Mon, 10 Jun 99 12:00:00 EDT", true, {1999, 6, 1, 10, 16, 0, 0, 0}},
        {L"Mon,10 Jun 99 12:00:00 EDT", false, {}},
        {L"  fri ,  1 Mar 2024 01:00:00 pst", true, {2024, 3, 5, 1, 9, 0, 0, 0}},
        {L"Wed, 31 Dec 2008 23:00:00 -0130", true, {2009, 1, 4, 1, 0, 30, 0, 0}},
        {L"10 Jun 2003 04:00", false, {}},
        {L"10 Jun 2003 23:59:60 GMT", true, {2003, 6, 0, 10, 23, 59, 60, 0}},
        {L"10 Jun 2003 999999999:00:00 GMT", false, {}},
        {L"10 Jun 2003 24:00:00 GMT", false, {}},
        {L"10 Jun 2003 12:60:00 GMT", false, {}},
        {L"10 Jun 2003 12:-1:00 GMT", false, {}},
        {L"10 Foo 2003 04:00:00", false, {}},
        {L"Tue,", false, {}},
        {L"", false, {}},
    };
    for (const DateCase& test : cases) {
        // Every field starts as 1 so that a failed parse which had already written some of them
        // shows up in the comparison below.
        SYSTEMTIME time{1, 1, 1, 1, 1, 1, 1, 1};
        const SYSTEMTIME untouched = time;
        EXPECT_EQ(test.parses, ParseRfc822Date(test.text, time)) << test.text;
        const SYSTEMTIME& wanted = test.parses ? test.expected : untouched;
        EXPECT_EQ((std::vector<int>{wanted.wYear, wanted.wMonth, wanted.wDayOfWeek, wanted.wDay, wanted.wHour,
                                    wanted.wMinute, wanted.wSecond}),
                  (std::vector<int>{time.wYear, time.wMonth, time.wDayOfWeek, time.wDay, time.wHour, time.wMinute,
                                    time.wSecond}))
            << test.text;
    }
}

TEST_F(ValueTemplateTest, UnixDateZeroIsMidnightOfNewYear1970InTheLocalZone)
{
    // The text is copied because setenv may invalidate the pointer from getenv. The pointer itself
    // is later tested only for null, to tell an unset TZ from an empty one.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    // POSIX zone strings count hours west of Greenwich: CET-1 is one hour ahead of UTC and EST5
    // five behind, so second 0 reads 01:00 in one and 19:00 the day before in the other.
    for (const auto& [zone, expected] :
         {std::pair{"CET-1", DateText(1970, 1, 1, 1, 0)}, std::pair{"EST5", DateText(1969, 12, 31, 19, 0)}}) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_EQ(expected, Evaluate({L"{$parseUnixDate(./ts)}", {{L"ts", L"0"}}, {}})) << zone;
        // Only the leading number counts, so "90x" reads as 90 seconds.
        EXPECT_EQ(TemplateFunctions::UnixDateText(90.0), Evaluate({L"{$parseUnixDate(./ts)}", {{L"ts", L"90x"}}, {}}));
    }
    // The checks above are EXPECTs, which don't leave the function, so a failure still gets here
    // and later tests see the zone they started with.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ValueTemplateTest, Live365TokenHasItsForm)
{
    // Without an argument the function makes a token; with one it hands the argument back, as the
    // "given" case shows.
    const std::wstring token = Evaluate({L"{$live365auth()}", {}, {}});
    EXPECT_TRUE(std::regex_match(std::string(token.begin(), token.end()), std::regex("[0-9a-f]{32}-[0-9]{10}-0")))
        << std::string(token.begin(), token.end());
    // Skips the 32 hex digits and checks that the number is padded to ten digits.
    EXPECT_EQ(L"-0000000042-0", Live365Token::Make(42).substr(32));
}
