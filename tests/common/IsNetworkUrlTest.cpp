/*
 * Runs IsNetworkUrl over a table of texts and compares each answer with the expected one.
 */
#include <gtest/gtest.h>

#include "common/IsNetworkUrl.h"

namespace {

TEST(IsNetworkUrlTest, SchemesOfTwoOrMoreCharactersOtherThanFile)
{
    // "ab:" passes with two characters before the colon, while "C:\music" has one, so drive
    // letters stay local.
    const struct {
        const wchar_t* text;
        bool expected;
    } cases[] = {
        {L"http://host/a.jpg", true}, {L"mms://host/stream", true}, {L"rtsp+x-1.a:rest", true},
        {L"/music/a.mp3", false},     {L"file:///music/a.mp3", false}, {L"FILE://x", false},
        {L"C:\\music", false},        {L"a/b:c", false},              {L"1http://x", false},
        {L"", false},                 {L"ht", false},                 {L"ab:", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkUrl(c.text), c.expected) << c.text;
}

} // namespace
