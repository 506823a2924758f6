/*
 * Checks how a host name is shortened to a computer name: the part before the first dot, at most
 * fifteen bytes, with no UTF-8 character cut in half. Thirteen letters and a two-byte "é" just
 * fit; fourteen letters leave no room for it.
 */
#include "common/ComputerName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ComputerNameTest, HostNamesAreCutAtTheFirstDotAndToFifteenBytesOnACharacterBoundary)
{
    const struct {
        std::string hostName;
        std::string expected;
    } cases[] = {
        {"media-pc.home.lan", "media-pc"},
        {"media-pc", "media-pc"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"abcdefghijklmno", "abcdefghijklmno"},
        // "é" is two bytes, at bytes 14 and 15: it does not fit whole and goes.
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
        {"abcdefghijklm\xC3\xA9xyz", "abcdefghijklm\xC3\xA9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostName);
        EXPECT_EQ(ComputerNameFromHostName(c.hostName), c.expected);
    }
}

}
