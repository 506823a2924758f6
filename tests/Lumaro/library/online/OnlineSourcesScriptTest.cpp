// The default skin's online sources (themes/default/online.js) run on the application
// object against a loopback server: the internet video feed's rules keep the feed's
// videos with their resources, the photo service's answer becomes photos read from the
// service's own address, a failed answer gives none, and the signed sign-in call's
// answer is read.
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/online/PhotoServiceSettings.h"
#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace online_sources_test {

// Two of the three items are videos: Harbour through an enclosure, Bridge through media:content
// with a thumbnail. Talk is audio and must be dropped. Only Harbour has a publication date, which
// the date check reads at index 0.
const char kVideoFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
    "<title>Clips</title>"
    "<item><title>Harbour</title><pubDate>Tue, 15 Dec 2026 10:00:00 GMT</pubDate>"
    "<enclosure url=\"http://h/harbour.mp4\" type=\"video/mp4\" length=\"2048\"/></item>"
    "<item><title>Talk</title><enclosure url=\"http://h/talk.mp3\" type=\"audio/mpeg\"/></item>"
    "<item><title>Bridge</title><media:content url=\"http://h/bridge.webm\" type=\"video/webm\"/>"
    "<media:thumbnail url=\"http://h/bridge.jpg\"/></item>"
    "</channel></rss>";

// The attribute stat="ok" must be spelled exactly so, because the failure case below finds and
// replaces that text. In the expected rows url_m becomes the resource and url_t the picture.
const char kPhotoAnswer[] =
    "<?xml version=\"1.0\"?><rsp stat=\"ok\"><photos page=\"1\" total=\"2\">"
    "<photo id=\"1\" title=\"Blue Sky\" url_m=\"http://p/1_m.jpg\" url_t=\"http://p/1_t.jpg\"/>"
    "<photo id=\"2\" title=\"Yellow Sun\" url_m=\"http://p/2_m.jpg\" url_t=\"http://p/2_t.jpg\"/>"
    "</photos></rsp>";

// What the tests call: a list started from one source, its count, and its rows as
// "title|class|res|protocolInfo|picture" lines; the photo rules' count of one answer,
// waited for.
const wchar_t kScriptCalls[] =
    L"var list = null;\n"
    L"function videos(url) { list = InternetVideos(url); return list ? 1 : 0; }\n"
    L"function photos() { list = RecentPhotos(); return list ? 1 : 0; }\n"
    L"function count() { return list.Count; }\n"
    L"function rows() {\n"
    L"  var out = [];\n"
    L"  for (var i = 0; i < list.Count; i++) {\n"
    L"    var item = list.Item(i);\n"
    L"    out.push([item.GetTitle(), item.GetClass(), item.GetRes(),\n"
    L"              item.GetPropertyStringValue('res@protocolInfo'),\n"
    L"              item.GetPropertyStringValue('upnp:albumArtURI')].join('|'));\n"
    L"  }\n"
    L"  list.Disconnect();\n"
    L"  return out.join('\\n');\n"
    L"}\n"
    L"function photoRows(url) {\n"
    L"  var answer = lumaro.GetWebServiceResult(url, false, PhotoServiceRules(), false);\n"
    L"  var count = answer.Count;\n"
    L"  answer.Disconnect();\n"
    L"  return count;\n"
    L"}\n"
    L"function date(index) { return list.Item(index).GetPropertyStringValue('dc:date'); }\n"
    L"function frob() { return NodeText(PhotoServiceAnswer('flickr.auth.getFrob', null), '/rsp/frob'); }\n";

// Each test queues its replies with server.Add, then calls script functions that make the
// application object fetch from that server. The lists fill in the background, so a test waits
// with WaitForRows before it reads them. The script's rows() disconnects the list, so whatever
// else is wanted from the list has to be read first.
class OnlineSourcesScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty wide literal turns the joined literal wide, as LUMARO_SOURCE_DIR itself is a
        // narrow string.
        MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L"");
        // The settings are written before the host exists, so the application object finds them
        // whenever it reads them.
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kApiKey, L"k3y"), ERROR_SUCCESS);
        ASSERT_EQ(
            settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kSharedSecret, L"0123456789abcdef"),
            ERROR_SUCCESS);
        // Points the service's base address at the loopback server, so the page's photo and
        // sign-in calls end up in server.Requests().
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kRestBaseUrl,
                                             Utf8ToWide(server.Url())),
                  ERROR_SUCCESS);
        host = std::make_unique<app_test::AppTestHost>(folders.DataFolder());
        ASSERT_EQ(host->CreateResult(), S_OK);
        ASSERT_TRUE(host->RunUntil([&] {
            VARIANT_BOOL ready = VARIANT_FALSE;
            host->App()->IsReady(&ready);
            return ready != VARIANT_FALSE;
        }));
        std::ifstream file(LUMARO_SOURCE_DIR "/themes/default/online.js");
        std::stringstream code;
        code << file.rdbuf();
        // Also catches a script file that could not be opened, since reading it then leaves the
        // text empty.
        ASSERT_FALSE(code.str().empty());
        // The test's functions are appended to the page's code and loaded as one script, so they
        // can call the page's functions, such as InternetVideos, directly.
        ASSERT_EQ(S_OK, host->LoadScript(Utf8ToWide(code.str()) + kScriptCalls));
    }
    // The host goes first, while the server and the data folder it works with still exist.
    void TearDown() override { host.reset(); }

    std::wstring Text(const wchar_t* function, std::vector<Variant> arguments = {})
    {
        Variant answer = host->CallScript(function, std::move(arguments));
        // An answer of another type fails the test, with the first script error as the message if
        // there is one. The empty string returned then keeps bstrVal from being read when the
        // variant does not hold a string.
        EXPECT_EQ(VT_BSTR, answer.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
        return answer.vt == VT_BSTR ? std::wstring(BstrView(answer.bstrVal)) : std::wstring();
    }

    // Waits until the list started by the script holds that many rows (it fills itself).
    bool WaitForRows(LONG rows)
    {
        // At most 400 attempts with 50 ms between them, about 20 seconds plus the time of the
        // calls.
        for (int attempt = 0; attempt < 400; ++attempt) {
            Variant count = host->CallScript(L"count");
            // The first count that reaches the wanted number decides: waiting for 2, a count of 1
            // goes on, 2 gives true and 3 gives false at once. A count that does not convert to a
            // number is treated as not yet there.
            if (SUCCEEDED(VariantChangeType(&count, &count, 0, VT_I4)) && count.lVal >= rows)
                return count.lVal == rows;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Members are destroyed in reverse order, so the server, declared first, outlasts the folders
    // and the host.
    test_support::TestHttpServer server;
    folder_test::IsolatedFolders folders;
    std::unique_ptr<app_test::AppTestHost> host;
};

} // namespace online_sources_test

using online_sources_test::OnlineSourcesScriptTest;
using namespace online_sources_test;

TEST_F(OnlineSourcesScriptTest, TheFeedGivesItsVideosWithResourcesAndDates)
{
    server.Add(test_support::HttpReply::Ok(kVideoFeed, "application/rss+xml"));
    const std::string url = server.Url("/clips.rss");
    // The wide string is a temporary that lives until the end of the full statement, so the view
    // of it stays valid while the variant is built.
    Variant started = host->CallScript(L"videos", {Variant(std::wstring_view(Utf8ToWide(url)))});
    ASSERT_EQ(VT_I4, started.vt);
    ASSERT_TRUE(WaitForRows(2));
    // Read before rows(), which disconnects the list. The first ten characters are the year, month
    // and day; the time after them is not compared.
    EXPECT_EQ(L"2026-12-15", Text(L"date", {Variant(0)}).substr(0, 10));
    // Harbour's line ends in a bar because it has no picture: the last of the five joined fields
    // is empty.
    EXPECT_EQ(L"Harbour|object.item.videoItem|http://h/harbour.mp4|http-get:*:video/mp4:*|\n"
              L"Bridge|object.item.videoItem|http://h/bridge.webm|http-get:*:video/webm:*|http://h/bridge.jpg",
              Text(L"rows"));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("/clips.rss", server.Requests()[0].Target());
}

TEST_F(OnlineSourcesScriptTest, ThePhotoServiceAnswersPhotosAndAFailureNone)
{
    server.Add(test_support::HttpReply::Ok(kPhotoAnswer, "text/xml"));
    ASSERT_EQ(1, host->CallScript(L"photos").lVal);
    ASSERT_TRUE(WaitForRows(2));
    EXPECT_EQ(L"Blue Sky|object.item.imageItem.photo|http://p/1_m.jpg|http-get:*:image/jpeg:*|http://p/1_t.jpg\n"
              L"Yellow Sun|object.item.imageItem.photo|http://p/2_m.jpg|http-get:*:image/jpeg:*|http://p/2_t.jpg",
              Text(L"rows"));
    ASSERT_EQ(1u, server.Requests().size());
    const std::string target = server.Requests()[0].Target();
    // Position 0 means the target begins with this path, not merely contains it.
    EXPECT_EQ(0u, target.find("/services/rest/?")) << target;
    // Looked for one by one, so the test does not depend on the order of the parameters. The comma
    // in the extras value is expected in its escaped form, %2C.
    for (const char* part : {"api_key=k3y", "method=flickr.photos.getRecent", "extras=url_m%2Curl_t"})
        EXPECT_NE(std::string::npos, target.find(part)) << target;

    // An answer that is not "ok" gives no photos, whatever it holds.
    std::string failed = kPhotoAnswer;
    // 9 is the length of stat="ok", quotes included. The two photos stay in the text, so a count
    // of 0 can only come from the status.
    failed.replace(failed.find("stat=\"ok\""), 9, "stat=\"fail\"");
    server.Add(test_support::HttpReply::Ok(failed, "text/xml"));
    // photoRows fetches and counts within one script call, so no WaitForRows is needed.
    Variant rows = host->CallScript(L"photoRows", {Variant(std::wstring_view(Utf8ToWide(server.Url("/failed"))))});
    ASSERT_EQ(VT_I4, rows.vt);
    EXPECT_EQ(0, rows.lVal);
}

TEST_F(OnlineSourcesScriptTest, TheSignInReadsTheFrobOfASignedCall)
{
    server.Add(test_support::HttpReply::Ok("<rsp stat=\"ok\"><frob>F-123</frob></rsp>", "text/xml"));
    EXPECT_EQ(L"F-123", Text(L"frob"));
    ASSERT_EQ(1u, server.Requests().size());
    const std::string target = server.Requests()[0].Target();
    EXPECT_NE(std::string::npos, target.find("method=flickr.auth.getFrob")) << target;
    // Only the presence of the signature is checked, not its value.
    EXPECT_NE(std::string::npos, target.find("&api_sig=")) << target;

    // No answer at all: no frob, and the page says the service cannot be reached.
    EXPECT_EQ(L"", Text(L"frob"));
}
