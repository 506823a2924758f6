/*
 * Checks that case folding and case-blind comparison touch the letters A to Z alone, in narrow and
 * wide text.
 */
#include "platform/com/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

TEST(AsciiCase, OnlyAsciiLettersFold)
{
    EXPECT_EQ('a', LowerAscii('A'));
    EXPECT_EQ('z', LowerAscii('Z'));
    EXPECT_EQ('@', LowerAscii('@'));
    EXPECT_EQ('[', LowerAscii('['));
    EXPECT_EQ(L'\u00C4', LowerAscii(L'\u00C4'));
    EXPECT_EQ(L'q', LowerAscii(L'Q'));
    // Bytes of a UTF-8 sequence stay as they are.
    EXPECT_EQ(std::string("cover \xC3\x84.jpg"), LowerAsciiText("COVER \xC3\x84.JPG"));
}

TEST(AsciiCase, EqualityNeedsTheSameLength)
{
    EXPECT_TRUE(EqualsIgnoringAsciiCase(L"VIDEO_TS", L"video_ts"));
    EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("abc", "ab"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase(L"\u00E4", L"\u00C4"));
    // '@' is 0x40 and '`' is 0x60, so they differ by the same 0x20 as 'A' and 'a', yet must stay
    // unequal.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));
}
