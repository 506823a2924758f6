// The protocol's line reader and match reader on their own: the 80-character lines and
// the fields of a match.
#include "Lumaro/player/cd/CddbProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CddbProtocolTest, NextLineTakesCrLfLinesOfAtMost80Characters)
{
    const std::string text = "first\r\n" + std::string(100, 'x') + "\r\nlast without end";
    const char* cursor = text.c_str();
    char line[kCddbLineCharacters + 1];
    CddbNextLine(cursor, line);
    EXPECT_STREQ(line, "first");
    // Of the 100 characters 80 are kept and the rest of the line is skipped, since the next call
    // already reads what follows it. That text has no line end, so it gives an empty line and the
    // cursor stops at the terminating NUL.
    CddbNextLine(cursor, line);
    EXPECT_EQ(std::string(line), std::string(80, 'x'));
    CddbNextLine(cursor, line);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(*cursor, '\0');
}

TEST(CddbProtocolTest, MatchFieldsAreCutAndTrimmed)
{
    CddbMatch match{};
    const std::string line = "newage   0123abCD   " + std::string(90, 'a') + " / " + std::string(90, 'b');
    ASSERT_TRUE(CddbParseMatch(line.c_str(), &match));
    EXPECT_STREQ(match.category, "newage");
    EXPECT_STREQ(match.discId, "0123abCD");
    EXPECT_EQ(std::string(match.artist), std::string(80, 'a'));
    EXPECT_EQ(std::string(match.title), std::string(80, 'b'));

    // The trailing carriage return is trimmed from the name.
    ASSERT_TRUE(CddbParseMatch("rock 1 Artist\r", &match));
    EXPECT_STREQ(match.artist, "Artist");
    EXPECT_STREQ(match.title, "Artist");

    EXPECT_FALSE(CddbParseMatch("rock", &match));
    EXPECT_FALSE(CddbParseMatch("rock 7a0a3c09", &match));
    // The literal is split because \xB6 would otherwise take the c of ck as a further hex digit.
    // The category fails on its non-ASCII bytes.
    EXPECT_FALSE(CddbParseMatch("r\xC3\xB6"
                                "ck 7a0a3c09 A / B",
                                &match));
}

} // namespace
