/*
 * Checks the form of MakeRandomUdn's text and that two calls differ.
 */
#include "common/MakeRandomUdn.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(MakeRandomUdnTest, EightFourTwentyHexDigitsThatDifferEveryTime)
{
    // regex_match needs the whole text to fit: 32 digits and two dashes.
    const std::wregex form(L"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{20}");
    const std::wstring first = MakeRandomUdn();
    const std::wstring second = MakeRandomUdn();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first, second);
}

}
