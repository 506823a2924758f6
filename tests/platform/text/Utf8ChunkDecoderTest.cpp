/*
 * Feeds UTF-8 to a decoder in pieces and checks the wide text that builds up. Decode appends what
 * is complete and holds back an unfinished sequence for the next piece; Finish must come last to
 * turn a leftover into U+FFFD.
 */
#include "platform/text/Utf8ChunkDecoder.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8ChunkDecoder, ACharacterCutAnywhereArrivesWhole)
{
    // One, two, three and four bytes per character.
    const std::string text = "A\xC3\x9C\xCE\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5z";
    const std::wstring expected = L"A\u00DC\u03A9\u65E5\U0001F3B5z";
    // The text has 13 bytes, so the two cuts run over 105 pairs of positions. Equal cuts and cuts
    // at the ends also feed empty pieces.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t second = cut; second <= text.size(); ++second) {
            SCOPED_TRACE(testing::Message() << cut << " " << second);
            Utf8ChunkDecoder decoder;
            std::wstring decoded;
            decoder.Decode(std::string_view(text).substr(0, cut), decoded);
            decoder.Decode(std::string_view(text).substr(cut, second - cut), decoded);
            decoder.Decode(std::string_view(text).substr(second), decoded);
            EXPECT_EQ(expected, decoded);
        }
    }
}

TEST(Utf8ChunkDecoder, IllFormedBytesStillBecomeReplacements)
{
    Utf8ChunkDecoder decoder;
    std::wstring decoded;
    // A stray continuation byte, and a lead byte that the next piece does not continue.
    decoder.Decode("a\x80"
                   "b\xE6",
                   decoded);
    EXPECT_EQ(L"a\uFFFDb", decoded);
    // The held E6 cannot continue with c, so its replacement comes out now, ahead of the c.
    decoder.Decode("c", decoded);
    EXPECT_EQ(L"a\uFFFDb\uFFFDc", decoded);
}

TEST(Utf8ChunkDecoder, FinishEndsAnIncompleteSequenceWithAReplacement)
{
    Utf8ChunkDecoder decoder;
    std::wstring decoded;
    decoder.Decode("a\xF0\x9F", decoded);
    EXPECT_EQ(L"a", decoded);
    EXPECT_TRUE(decoder.HasPending());
    // Two bytes of a four-byte form are pending, and together they give one replacement.
    decoder.Finish(decoded);
    EXPECT_EQ(L"a\uFFFD", decoded);
    EXPECT_FALSE(decoder.HasPending());
}
