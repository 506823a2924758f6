#include <gtest/gtest.h>

#include "common/UrlScheme.h"

namespace {

TEST(UrlSchemeTest, NetworkUrlsAreSchemesOfTwoOrMoreCharactersOtherThanFile)
{
    const struct {
        const wchar_t* text;
        bool network;
        bool http;
    } cases[] = {
        {L"http://h/a.mp3", true, true},
        {L"HTTPS://h", true, true},
        {L"rtsp://h/x", true, false},
        {L"mms://host/stream", true, false},
        {L"rtsp+x-1.a:rest", true, false},
        {L"ab:", true, false},
        {L"httpx://h", true, false},
        {L"file:///m/a.mp3", false, false},
        {L"FILE://x", false, false},
        {L"/m/a.mp3", false, false},
        {L"c:\\x", false, false},
        {L"a:b", false, false},
        {L"a/b:c", false, false},
        {L"1http://x", false, false},
        {L"", false, false},
        {L"http", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNetworkUrl(c.text), c.network) << c.text;
        EXPECT_EQ(HasUrlScheme(c.text),
                  c.network || std::wstring_view(c.text).starts_with(L"file")
                      || std::wstring_view(c.text).starts_with(L"FILE"))
            << c.text;
        EXPECT_EQ(HasHttpScheme(c.text), c.http) << c.text;
    }
}

} // namespace
