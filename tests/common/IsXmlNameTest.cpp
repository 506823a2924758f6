/*
 * Checks the rules of IsXmlName and IsBlankText by example.
 */
#include "common/IsXmlName.h"
#include "common/IsBlankText.h"

#include <gtest/gtest.h>

TEST(IsXmlNameTest, Names)
{
    // The accent U+0301 may follow a letter but not come first, and a leading "xml" is refused in
    // whatever case.
    struct Case {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"\u00E9", true},     {L"\u4E2D", true},  {L"_a", true},          {L":a", true},  {L"dc:title", true},
        {L"a-b.c_d:e9", true}, {L"a\u0301", true}, {L"a\u00B7", true},     {L"1a", false}, {L"XmlFoo", false},
        {L"xmlns:foo", false}, {L"xMl", false},    {L"\u0301a", false},    {L"", false},   {L"-a", false},
        {L"a b", false},       {L"a@b", false},    {L"\U0001F600", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsXmlName(c.name)) << testing::PrintToString(c.name);
}

TEST(IsXmlNameTest, IsBlankText)
{
    EXPECT_TRUE(IsBlankText(L""));
    EXPECT_TRUE(IsBlankText(L" \t\n "));
    // The carriage return alone makes this text count as not blank, unlike space, tab and line
    // feed above.
    EXPECT_FALSE(IsBlankText(L" \r\n"));
    EXPECT_FALSE(IsBlankText(L" x "));
    EXPECT_FALSE(IsBlankText(L"\v"));
}
