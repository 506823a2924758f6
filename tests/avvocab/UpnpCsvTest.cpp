/*
 * Checks that UpnpCsv splits a list at unescaped commas and that joining escapes commas and
 * backslashes so that splitting restores the values.
 */
#include "avvocab/UpnpCsv.h"

#include <gtest/gtest.h>

using CsvEntries = std::vector<std::wstring>;

TEST(UpnpCsvTest, Split)
{
    // A backslash escapes only a comma or another backslash; before "n" or at the end it stays as
    // text.
    struct Case {
        std::wstring text;
        CsvEntries entries;
    } cases[] = {
        {L"a\\,b,c\\\\d", {L"a,b", L"c\\d"}},
        {L"", {L""}},
        {L"a,", {L"a", L""}},
        {L",", {L"", L""}},
        {L"a\\nb", {L"a\\nb"}},
        {L"a\\", {L"a\\"}},
        {L"\\\\\\,", {L"\\,"}},
        {L"one,two,three", {L"one", L"two", L"three"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entries, UpnpCsv::Split(c.text)) << c.text;
}

TEST(UpnpCsvTest, JoinEscapesAndSplitsBack)
{
    CsvEntries values{L"a,b", L"c\\d", L"", L"plain"};
    std::wstring text = UpnpCsv::Join(values);
    EXPECT_EQ(L"a\\,b,c\\\\d,,plain", text);
    EXPECT_EQ(values, UpnpCsv::Split(text));
    // An empty list does not survive the round trip: it joins to "", which splits into one empty
    // entry.
    EXPECT_EQ(L"", UpnpCsv::Join({}));
    EXPECT_EQ(L"0,7,4294967295", UpnpCsv::JoinUnsigned({0, 7, 4294967295u}));
    EXPECT_EQ(L"", UpnpCsv::JoinUnsigned({}));
}
