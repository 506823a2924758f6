/*
 * Checks how ResolveOnlineRequest turns the address of an online item into one that can be played,
 * and which items it leaves alone. A test queues replies on the fixture's loopback server, passes
 * in a media class and an address, then compares the result code and the address, which is
 * rewritten in place on success and keeps its old value on failure. Where it matters, the server's
 * list of requests shows whether the service was asked and with what. Replies must be queued
 * before the call that fetches them.
 */
#include <gtest/gtest.h>

#include "Lumaro/player/engine/OnlineRequest.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <string>
#include <utility>

namespace {

using namespace std::string_literals;
using test_support::HttpReply;

// Every online service's host points at a loopback server.
class OnlineRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with hosts
        // that name port 0.
        ASSERT_NE(server_.Port(), 0);
        const std::wstring host = L"127.0.0.1:" + std::to_wstring(server_.Port());
        // One server stands behind all four settings, so a resolved address can be compared with
        // Url() whichever service it came from.
        for (const wchar_t* setting : {L"YouTubeHost", L"YouTubeHost2", L"YouTubeVideoHost", L"GrouperHost"})
            Settings::SetUserString(setting, host);
    }

    std::wstring Url(const std::string& path) const { return Utf8ToWide(server_.Url(path)); }

    // The framework builds a new fixture for each test, so the request list starts empty and its
    // counts cover one test only.
    test_support::TestHttpServer server_;
};

struct OnlineFetchCancelled final : CancelCheck {
    // Asks to stop from the first check on, so a fetch given this can't complete.
    BOOL ShouldStop() override { return TRUE; }
};

constexpr wchar_t kOnlineVideoPageClass[] = L"object.item.videoItem.online.youtube";

TEST_F(OnlineRequestTest, AWatchPageBecomesTheVideoEndpointWithThePagesQuery)
{
    // The byte 0xE9 is not valid UTF-8 on its own; the expected address has U+00E9 in its place,
    // so the page's query must be widened as single-byte text.
    HttpReply page =
        HttpReply::Ok("<script>var so = new SWFObject(\"/player.swf?video_id=a\xe9&t=b\", \"movie\");", "text/html");
    // One reply has to serve all four items below.
    page.repeat = true;
    server_.Add(page);
    // By the item's class (also a class derived from it), or by the address of a watch page.
    const std::pair<std::wstring, std::wstring> items[] = {
        {kOnlineVideoPageClass, Url("/v/1")},
        {std::wstring(kOnlineVideoPageClass) + L".hd", Url("/v/2")},
        {L"object.item.videoItem", Url("/watch?v=3")},
        {L"object.item.videoItem", Url("/?v=4")},
    };
    for (const auto& [mediaClass, page] : items) {
        SCOPED_TRACE(WideToUtf8(mediaClass + L" " + page));
        std::wstring path = page;
        ASSERT_EQ(ResolveOnlineRequest(mediaClass, &path, nullptr), S_OK);
        EXPECT_EQ(path, Url("/get_video?video_id=a\u00e9&t=b"));
    }
    // One request for each item: the page is fetched, the video endpoint it leads to is not.
    EXPECT_EQ(server_.Requests().size(), 4u);
}

TEST_F(OnlineRequestTest, AWatchPageThatDoesNotNameTheVideoFails)
{
    // In turn: a quoted query without a player object, a player without a query, a query whose
    // quote never closes, and a NUL before the closing quote. The s suffix keeps that NUL and the
    // quote after it in the string.
    const std::string pages[] = {
        "<p>no player here?x=\"y\"</p>",
        "new SWFObject(\"/player.swf\", \"movie\")",
        "new SWFObject(\"/player.swf?video_id=a",
        "new SWFObject(\"/player.swf?video_id=a\0\""s,
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        server_.Add(HttpReply::Ok(page, "text/html"));
        std::wstring path = Url("/watch?v=1");
        EXPECT_EQ(ResolveOnlineRequest(kOnlineVideoPageClass, &path, nullptr), E_FAIL);
        EXPECT_EQ(path, Url("/watch?v=1"));
    }
    // Nor does a page that is not served, or one whose fetch is cancelled.
    std::wstring path = Url("/watch?v=2");
    // No reply is queued at this point, since each pass of the loop used up its own.
    EXPECT_EQ(ResolveOnlineRequest(kOnlineVideoPageClass, &path, nullptr), E_FAIL);
    // This page has a player with a closed query, so the failure comes from the cancel and not
    // from the content.
    server_.Add(HttpReply::Ok("new SWFObject(\"/p.swf?v=1\")", "text/html"));
    OnlineFetchCancelled cancel;
    EXPECT_EQ(ResolveOnlineRequest(kOnlineVideoPageClass, &path, &cancel), E_FAIL);
    EXPECT_EQ(path, Url("/watch?v=2"));
}

TEST_F(OnlineRequestTest, AGrouperItemBecomesTheAsfStreamOfItsFlvAddress)
{
    server_.Add(HttpReply::Ok("<?xml version=\"1.0\"?><gpls><media flvUrl=\"http://media.example/v/x.flv\"/></gpls>",
                              "text/xml"));
    std::wstring path = L"grouper://item?id=7&k=a";
    ASSERT_EQ(ResolveOnlineRequest(L"object.item.videoItem.online.grouper", &path, nullptr), S_OK);
    EXPECT_EQ(path, L"http://media.example/v/x.asf");
    ASSERT_EQ(server_.Requests().size(), 1u);
    // The item's query reaches the service unchanged, both parameters included.
    EXPECT_EQ(server_.Requests()[0].Target(), "/flv.ashx?id=7&k=a");
}

TEST_F(OnlineRequestTest, AGrouperItemThatDoesNotResolveFails)
{
    // A path without "?" asks the service nothing.
    std::wstring path = L"grouper://item/7";
    EXPECT_EQ(ResolveOnlineRequest(L"object.item.videoItem.online.grouper", &path, nullptr), E_FAIL);
    // Shows that the failure came before any fetch.
    EXPECT_TRUE(server_.Requests().empty());
    // An address cut off before its closing quote, a media element without the attribute, and the
    // attribute on another element.
    const std::string answers[] = {
        "<gpls><media flvUrl=\"http://media",
        "<gpls><media/></gpls>",
        "<gpls><other flvUrl=\"http://media.example/x.flv\"/></gpls>",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        server_.Add(HttpReply::Ok(answer, "text/xml"));
        // Set anew because the first pass would otherwise start from the path without a query.
        path = L"grouper://item?id=7";
        EXPECT_EQ(ResolveOnlineRequest(L"object.item.videoItem.online.grouper", &path, nullptr), E_FAIL);
        EXPECT_EQ(path, L"grouper://item?id=7");
    }
}

TEST_F(OnlineRequestTest, AnAsxPlaylistGivesItsLastEntry)
{
    server_.Add(HttpReply::Ok("<asx version=\"3.0\">"
                              "<entry><ref href=\"http://media.example/first.asf\"/></entry>"
                              "<entry><ref href=\"http://media.example/second.wmv\"/></entry>"
                              "<entry><ref href=\"third.wmv\"/></entry>"
                              "</asx>",
                              "video/x-ms-asf"));
    // The upper-case extension must be recognised as well.
    std::wstring path = Url("/lists/show.ASX");
    ASSERT_EQ(ResolveOnlineRequest(L"object.item.videoItem", &path, nullptr), S_OK);
    // A relative entry is taken from the playlist's folder.
    EXPECT_EQ(path, Url("/lists/third.wmv"));

    // A playlist without entries is an error, not an empty address.
    server_.Add(HttpReply::Ok("<asx version=\"3.0\"></asx>", "video/x-ms-asf"));
    path = Url("/lists/empty.asx");
    EXPECT_EQ(ResolveOnlineRequest(L"object.item.videoItem", &path, nullptr), E_FAIL);
    EXPECT_EQ(path, Url("/lists/empty.asx"));
}

TEST_F(OnlineRequestTest, AnyOtherItemIsLeftAlone)
{
    // Near misses: a local file name containing "watch?", a class that only begins like the online
    // one with no dot after it, and an audio item whose address is on the very host the services
    // use.
    const std::pair<std::wstring, std::wstring> items[] = {
        {L"object.item.videoItem.movie", L"/media/films/watch?.mkv"},
        {L"object.item.videoItem.online.youtuber", L"/media/films/a.mkv"},
        {L"object.item.audioItem", Url("/music/a.mp3")},
    };
    for (const auto& [mediaClass, original] : items) {
        std::wstring path = original;
        EXPECT_EQ(ResolveOnlineRequest(mediaClass, &path, nullptr), S_OK);
        EXPECT_EQ(path, original);
    }
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
