/*
 * Table tests for the text clean-up of tags: SplitNameList adds the names in a text to a list, and
 * CompleteTagDate edits a date in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/metadata/TagText.h"

namespace {

// The texts go one after another into the same list. There must be at least one, because the
// failure message reads the first.
struct NameListCase {
    std::vector<std::wstring_view> texts;
    std::vector<std::wstring> expected;
};

TEST(TagTextTest, SplitNameListKeepsASortedListWithoutDuplicates)
{
    // Ordering ignores case, so "C", "b", "a" becomes "a", "b", "C", and of equal names the first
    // spelling stays. The slash splits "ac/dc" but not "AC/DC".
    const std::vector<NameListCase> cases = {
        {{L"Simon & Garfunkel"}, {L"Simon & Garfunkel"}},
        {{L"Queen / David Bowie"}, {L"David Bowie", L"Queen"}},
        {{L"AC/DC"}, {L"AC/DC"}},
        {{L"ABBA", L"Abba"}, {L"ABBA"}},
        {{L"abba,ABBA|Abba"}, {L"abba"}},
        {{L"A|B,C"}, {L"A", L"B", L"C"}},
        {{L"C", L"b", L"a"}, {L"a", L"b", L"C"}},
        {{L" , Sting ,  /"}, {L"Sting"}},
        {{L"\tSting"}, {L"\tSting"}},
        // Accents count; case and width do not.
        {{L"Bjork", L"Björk", L"ＢＪＯＲＫ"}, {L"Bjork", L"Björk"}},
        // "AC/DC" is appended whole at the end, with no test for a duplicate.
        {{L"Queen", L"AC/DC", L"AC/DC"}, {L"Queen", L"AC/DC", L"AC/DC"}},
        {{L"ac/dc"}, {L"ac", L"dc"}},
        {{L""}, {}},
        {{std::wstring_view()}, {}},
    };
    for (const NameListCase& test : cases) {
        std::vector<std::wstring> list;
        for (std::wstring_view text : test.texts)
            SplitNameList(text, list);
        EXPECT_EQ(list, test.expected) << "first text: " << std::wstring(test.texts.front());
    }
}

TEST(TagTextTest, CompleteTagDateFillsMonthAndDayAndCutsTheTime)
{
    // A missing month or day becomes "01", but existing parts aren't padded: "2004-6-1" stays as
    // it is.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"2004", L"2004-01-01"},
        {L"04", L"04-01-01"},
        {L"2004-06", L"2004-06-01"},
        {L"2004-06-15T08:00:00Z", L"2004-06-15"},
        {L"2004-06-15", L"2004-06-15"},
        {L"2004-6-1", L"2004-6-1"},
        {L"", L""},
    };
    for (const auto& [date, expected] : cases) {
        std::wstring completed = date;
        CompleteTagDate(completed);
        EXPECT_EQ(completed, expected) << date;
    }
}

} // namespace
