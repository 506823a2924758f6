/*
 * Checks Md5HexDigest against known digests, including the empty input, a text longer than one
 * 64-byte block and a string with an embedded zero.
 */
#include "platform/crypto/Md5.h"

#include <gtest/gtest.h>

namespace {

TEST(Md5HexDigest, GivesTheLowerCaseDigestOfTheBytes)
{
    struct Case {
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const Case& c : cases) {
        // Preset text shows that the digest replaces the output and does not extend it.
        std::string text = "unchanged";
        ASSERT_TRUE(Md5HexDigest(c.bytes.data(), c.bytes.size(), text));
        EXPECT_EQ(text, c.digest) << c.bytes;
    }
}

} // namespace
