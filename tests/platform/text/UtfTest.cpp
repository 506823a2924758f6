/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings, where a wide character holds a
 * whole code point. Well-formed texts must convert in every direction without change. Ill-formed
 * input never fails: the bad parts become U+FFFD and the text around them survives. The UTF-8 and
 * UTF-16 error tables hold the expected wide text, and the other output form is checked by
 * converting that text.
 */
#include "platform/text/Utf.h"
#include "platform/text/WellFormedWide.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// One text in its three encodings; every conversion between them must agree.
struct WellFormedCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    std::wstring wide;
};

// The s suffix keeps the length of the text with the embedded nul, which would otherwise end at
// "a". U+FFFF and U+10FFFF must pass unchanged, as noncharacters are still valid scalar values.
const WellFormedCase WellFormedCases[] = {
    {"empty", "", u"", L""},
    {"ascii", "Hello, world", u"Hello, world", L"Hello, world"},
    {"two-byte", "caf\xC3\xA9", u"caf\u00E9", L"caf\u00E9"},
    {"three-byte",
     "\xE2\x82\xAC"
     "5",
     u"\u20AC5", L"\u20AC5"},
    {"astral", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z", L"a\U0001F600z"},
    {"embedded nul", "a\0b"s, u"a\0b"s, L"a\0b"s},
    {"highest scalars", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\xFFFF\xDBFF\xDFFF", L"\uFFFF\U0010FFFF"},
};

TEST(Utf, WellFormedTextsConvertBetweenAllThreeEncodings)
{
    for (const auto& c : WellFormedCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf16ToWide(c.utf16), c.wide);
        EXPECT_EQ(WideToUtf16(c.wide), c.utf16);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_TRUE(IsWellFormedWide(c.wide));
    }
}

// Each maximal ill-formed subpart becomes one U+FFFD and decoding resumes at
// the first byte that could not continue the sequence.
TEST(Utf, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart)
{
    // The count depends on how far the bytes form a valid start. F0 9F 98 could still become a
    // character, so the three give one replacement. After ED the byte A0 is not allowed, so ED, A0
    // and 80 give one each. In E2 C3 A9 only E2 is lost, and C3 A9 still decodes to é.
    const struct {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"overlong two-byte",
         "\xC0\xAF"
         "a",
         L"\uFFFD\uFFFDa"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate",
         "\xED\xA0\x80"
         "b",
         L"\uFFFD\uFFFD\uFFFDb"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead byte beyond F4", "\xF5\x80", L"\uFFFD\uFFFD"},
        {"lone continuation",
         "a\x80"
         "b",
         L"a\uFFFDb"},
        {"invalid byte", "\xFF", L"\uFFFD"},
        {"truncated three-byte",
         "\xE2\x82"
         "c",
         L"\uFFFDc"},
        {"truncated four-byte at end", "x\xF0\x9F\x98", L"x\uFFFD"},
        {"lead byte interrupting", "\xE2\xC3\xA9", L"\uFFFD\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
        // The expected text is well formed, so its UTF-16 form is a sound reference: both decoders
        // must put their replacements in the same places.
        EXPECT_EQ(Utf8ToUtf16(c.utf8), WideToUtf16(c.wide));
    }
}

TEST(Utf, LoneSurrogatesInUtf16BecomeReplacements)
{
    // A high surrogate pairs only with the unit right after it. Of two highs before a low, the
    // first is replaced and the second forms the character.
    const struct {
        const char* name;
        std::u16string utf16;
        std::wstring wide;
    } cases[] = {
        {"high before a letter",
         u"\xD83D"
         u"A",
         L"\uFFFDA"},
        {"high at the end", u"A\xD83D", L"A\uFFFD"},
        {"lone low", u"\xDE00", L"\uFFFD"},
        {"reversed pair", u"\xDE00\xD83D", L"\uFFFD\uFFFD"},
        {"two highs then a low", u"\xD83D\xD83D\xDE00", L"\uFFFD\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToWide(c.utf16), c.wide);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), WideToUtf8(c.wide));
    }
}

TEST(Utf, WideValuesThatAreNoCharacterBecomeReplacements)
{
    // Both ends of the surrogate range, the first value past U+10FFFF, and -1, set between two
    // valid letters that must survive.
    const std::wstring wide{L'a',
                            static_cast<wchar_t>(0xD800),
                            static_cast<wchar_t>(0xDFFF),
                            static_cast<wchar_t>(0x110000),
                            static_cast<wchar_t>(-1),
                            L'z'};
    EXPECT_EQ(WideToUtf8(wide), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(WideToUtf16(wide), u"a\xFFFD\xFFFD\xFFFD\xFFFDz");
    // Tests the prefixes of two to five characters, each ending in another bad value.
    for (size_t index = 1; index + 1 < wide.size(); ++index)
        EXPECT_FALSE(IsWellFormedWide(wide.substr(0, index + 1))) << index;
}

TEST(Utf, BufferFormReplacesThePreviousContent)
{
    // Starts longer than the result, so any text left over from before would show in the
    // comparison.
    std::u16string out = u"a much longer previous content";
    WideToUtf16(L"\U0001F600!", out);
    EXPECT_EQ(out, u"\xD83D\xDE00!");
}

} // namespace
