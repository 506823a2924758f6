/*
 * Pins down how URLs are split into host, port and path, and how strings are split and trimmed,
 * down to the empty and malformed cases.
 */
#include "platform/microstack/TextHelpers.h"

#include <gtest/gtest.h>

TEST(TextHelpersTest, SplitsUrls)
{
    struct Case {
        const char* url;
        bool splits;
        const char* host;
        std::uint16_t port;
        const char* path;
    };
    // The scheme may be missing, a missing port means 80, and a missing path stays empty and does
    // not become "/". A port that is empty, not a number or above 65535 refuses the whole URL; cut
    // to 16 bits, 70000 would have passed as 4464.
    const Case cases[] = {
        {"http://10.0.0.2:5000/ctl/cds", true, "10.0.0.2", 5000, "/ctl/cds"},
        {"http://10.0.0.2/desc.xml", true, "10.0.0.2", 80, "/desc.xml"},
        {"http://10.0.0.2:5000", true, "10.0.0.2", 5000, ""},
        {"10.0.0.2:61210/media/R1.mp3", true, "10.0.0.2", 61210, "/media/R1.mp3"},
        {"http://10.0.0.2:50x0/ctl", false, "", 0, ""},
        {"http://10.0.0.2:/ctl", false, "", 0, ""},
        {"http://10.0.0.2:70000/ctl", false, "", 0, ""},
        {"http:///ctl", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts parts;
        ASSERT_EQ(SplitUrl(c.url, parts), c.splits);
        if (!c.splits)
            continue;
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(TextHelpersTest, SplitsKeepEmptyPiecesAndTrimTakesBlanksAndTabs)
{
    EXPECT_EQ(SplitString("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    // Pieces number one more than separators, so an empty string gives one empty piece, not none.
    EXPECT_EQ(SplitString("", ','), (std::vector<std::string>{""}));
    EXPECT_EQ(TrimBlanks(" \tmax-age=1800 \t"), "max-age=1800");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks("\r\nx\r\n"), "\r\nx\r\n");
}
