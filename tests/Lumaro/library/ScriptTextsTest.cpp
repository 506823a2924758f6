/*
 * Checks two text helpers: quoting a string for use inside an XPath expression, and reading track
 * count and playing time from a disc's table of contents. The quoting is proved by evaluating the
 * result back to its text, the parsing by dumps that TocDump builds in the byte format the parsers
 * take.
 */
#include "Lumaro/library/ScriptTexts.h"
#include "AppObjectTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ScriptTexts, QuotedXPathStringsEvaluateBackToTheText)
{
    // XPath 1.0 literals have no escape character, so a text with both kinds of quote cannot be
    // written as one literal. The list therefore covers no quotes, each kind alone, and both
    // together in different orders.
    const std::wstring texts[] = {L"", L"plain", L"it's", L"''", L"say \"hi\"", L"it's \"both\"", L"'a\"b'", L"\"'\"'"};
    for (const std::wstring& text : texts)
        EXPECT_EQ(EvaluateXPath(QuoteXPathString(text)), text) << QuoteXPathString(text);
    EXPECT_EQ(QuoteXPathString(L""), L"''");
    EXPECT_EQ(QuoteXPathString(L"say \"hi\""), L"'say \"hi\"'");
}

// The dump of a UTF-16LE text, one "XX" per byte joined by '-'.
std::wstring TocDump(const std::wstring& text)
{
    std::wstring dump;
    for (wchar_t c : text) {
        // Low byte first: 'B' is 0x42 and becomes "42-00".
        for (unsigned byte : {static_cast<unsigned>(c) & 0xFF, static_cast<unsigned>(c) >> 8}) {
            wchar_t pair[4];
            std::swprintf(pair, 4, L"%02X", byte);
            dump += (dump.empty() ? L"" : L"-") + std::wstring(pair);
        }
    }
    return dump;
}

TEST(ScriptTexts, TableOfContentsGivesTrackCountAndTotalTime)
{
    // Eleven tracks; the lead-out 0x3A4F9 frames is 3192 s.
    const std::wstring real = TocDump(L"B+96+3EDF+7EB5+C0D5+FCE1+13A57+179A5+1BC12+1F57A+2383C+27D7C+3A4F9");
    LONG tracks = 0;
    LONG seconds = 0;
    ASSERT_EQ(GetTrackCountFromToc(real, tracks), S_OK);
    ASSERT_EQ(GetTotalTimeFromToc(real, seconds), S_OK);
    // The first field is hexadecimal, so B means 11.
    EXPECT_EQ(tracks, 11);
    // A second has 75 frames and the integer division drops the rest: 238841 frames give 3184.
    EXPECT_EQ(seconds, 0x3A4F9 / 75);

    const std::wstring bad[] = {
        L"31-00-2B", // odd byte count
        L"31", // one byte
        L"31-00 2B-00", // a missing '-'
        L"3G-00", // no hexadecimal digit
        L"",
    };
    for (const std::wstring& toc : bad) {
        // The marker is set again for each text, so that a refused dump is seen to leave both
        // results unwritten.
        tracks = -7;
        seconds = -7;
        EXPECT_EQ(GetTrackCountFromToc(toc, tracks), E_INVALIDARG) << toc;
        EXPECT_EQ(GetTotalTimeFromToc(toc, seconds), E_INVALIDARG) << toc;
        EXPECT_EQ(tracks, -7);
        EXPECT_EQ(seconds, -7);
    }
}

} // namespace
