/*
 * Sends two album lookups, one with the built-in service keys and one with keys from the settings,
 * and compares the query strings that reach the server. Tracing is on meanwhile, and afterwards
 * the log file is read back to see that the lookups were logged without any of the four key
 * values.
 */
#include "medialib/metadata/online/OnlineServiceSettings.h"
#include "OnlineTestHelpers.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/online/AmazonLookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using namespace online_test;
using test_support::HttpReply;

TEST_F(OnlineLookupTest, KeysComeFromSettingsAndNeverReachTheLog)
{
    // The process id keeps the log of one test run apart from that of another running beside it.
    const std::wstring program = L"LumaroOnlineTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);

    HttpReply answer = HttpReply::Ok(ItemSearchAnswer({{"Blue", "0123", "", "", "", ""}}), "text/xml");
    answer.pathPrefix = "/onca/xml";
    server.Add(answer);
    MediaInfo builtIn;
    builtIn.album = L"Blue";
    builtIn.artists = {L"Joni"};
    builtIn.lookupFlags = kLookupProductCode;
    AmazonLookup::FindMusicAlbum(&builtIn, true);
    EXPECT_EQ(builtIn.upc, L"0123");

    SetSetting(OnlineServiceSettings::kAlbumServiceSubscriptionId, "MYOWNSUBSCRIPTION123");
    SetSetting(OnlineServiceSettings::kAlbumServiceAssociateTag, "my-tag&more");
    // The first lookup has filled in the product code, so the copy must drop it for the later
    // check to say something about the second lookup.
    MediaInfo configured = builtIn;
    configured.upc.clear();
    // No answer is queued: the server says 404, and the client logs the failure.
    AmazonLookup::FindMusicAlbum(&configured, true);
    EXPECT_EQ(configured.upc, L"");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].Target().find("SubscriptionId=1QBJ2GKE2UWA4RHQ3ERW&AssociateTag=sxzpbqfua46-61&"),
              std::string::npos);
    EXPECT_NE(requests[1].Target().find("SubscriptionId=MYOWNSUBSCRIPTION123&AssociateTag=my-tag%26more&"),
              std::string::npos);

    std::ifstream file(GetTraceLogPath(program), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // These two lines prove that logging worked; without them the search for the keys would also
    // pass on an empty log.
    EXPECT_NE(log.find("Album lookup at 127.0.0.1:" + std::to_string(server.Port())), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP download failed"), std::string::npos) << log;
    // The tag is searched by its part before the ampersand, which is spelled the same raw and
    // escaped.
    for (const char* secret : {"1QBJ2GKE2UWA4RHQ3ERW", "sxzpbqfua46-61", "MYOWNSUBSCRIPTION123", "my-tag"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
