// The media server in this process, on a manual clock, over a library of a few hundred
// tracks: once no action has run for the idle time, the device chain hands back the
// pages its store keeps from the last requests, and the next request is answered as
// before; the server thread does the same after its last "/media" request.
#include "DmsTestHelpers.h"
#include "LumaroDMS/IdleMemoryRelease.h"
#include "LumaroDMS/MediaServer.h"
#include "ServedLibraryHelpers.h"
#include "common/sqlite/SqliteMemory.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace {

using dms_test::WaitUntil;

constexpr int kIdleTracks = 300;

class DmsIdleMemoryNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // As the program does, before anything opens a database (ignored when this
        // process used SQLite already).
        ConfigureSqliteMemory();
        ASSERT_TRUE(dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml"));
        std::map<std::string, std::string> files;
        for (int track = 0; track < kIdleTracks; ++track)
            files["track" + std::to_string(1000 + track) + ".mp3"] = "bytes of track " + std::to_string(track);
        library_ = std::make_unique<dms_test::ServedLibrary>(folders_, files);
        ASSERT_TRUE(library_->Ok());
        MediaServer::Options options;
        options.clock = &clock_;
        server_ = std::make_unique<MediaServer>(options);
        bool stopped = false;
        ASSERT_EQ(server_->Start(&stopped), S_OK);
        ASSERT_FALSE(stopped);
    }

    void TearDown() override
    {
        if (server_)
            server_->Stop();
    }

    // The Result of a Browse of every track, sorted by title.
    std::string BrowseTracks() const
    {
        const std::string arguments = "<ObjectID>" + std::to_string(library_->Container())
            + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
              "<StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount>"
              "<SortCriteria>+dc:title</SortCriteria>";
        return dms_test::ElementText(
            dms_test::Exchange(dms_test::SoapRequestText("/ContentDirectory/control", "Browse",
                                                         dms_test::BrowseBody("", "", arguments))),
            "Result");
    }

    // The status line and the body of the answer to a GET of the path.
    static std::string Get(const std::string& path)
    {
        const std::string answer =
            dms_test::Exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const size_t body = answer.find("\r\n\r\n");
        return answer.substr(0, answer.find("\r\n")) + " " + (body == std::string::npos ? "" : answer.substr(body + 4));
    }

    static int Items(const std::string& didl)
    {
        int items = 0;
        for (std::size_t at = didl.find("<item"); at != std::string::npos; at = didl.find("<item", at + 1))
            ++items;
        return items;
    }

    dms_test::DmsFolders folders_;
    ManualClock clock_;
    std::unique_ptr<dms_test::ServedLibrary> library_;
    std::unique_ptr<MediaServer> server_;
};

TEST_F(DmsIdleMemoryNetworkTest, AnIdleServerHandsBackItsPagesOnceAndAnswersAsBefore)
{
    const sqlite3_int64 beforeBrowse = sqlite3_memory_used();
    const std::string first = BrowseTracks();
    ASSERT_EQ(Items(first), kIdleTracks);
    // The pages of the answer stay with the device chain's store while requests come.
    const sqlite3_int64 afterBrowse = sqlite3_memory_used();
    ASSERT_GT(afterBrowse - beforeBrowse, 64 * 1024);
    EXPECT_EQ(server_->IdleMemoryReleases(), 0);

    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    ASSERT_TRUE(WaitUntil([&] { return server_->IdleMemoryReleases() == 1; }));
    // At least half of what the Browse left behind went back.
    EXPECT_LT(sqlite3_memory_used(), afterBrowse - (afterBrowse - beforeBrowse) / 2)
        << "before " << beforeBrowse << ", after the browse " << afterBrowse;

    // A longer quiet spell releases nothing more; the next request reads its pages
    // again, answers the same, and arms the next release.
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    EXPECT_EQ(BrowseTracks(), first);
    EXPECT_EQ(server_->IdleMemoryReleases(), 1);
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    EXPECT_TRUE(WaitUntil([&] { return server_->IdleMemoryReleases() == 2; }));
}

TEST_F(DmsIdleMemoryNetworkTest, TheServerThreadHandsBackWhatItsMediaRequestsLeftOnce)
{
    const std::string tracks = BrowseTracks();
    const std::vector<std::string> urls = dms_test::ResourceUrls(tracks);
    ASSERT_EQ(urls.size(), static_cast<size_t>(kIdleTracks));
    // The Browse's own release first, so that only the streaming paths' pages are left.
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    ASSERT_TRUE(WaitUntil([&] { return server_->IdleMemoryReleases() == 1; }));
    EXPECT_EQ(server_->MediaIdleMemoryReleases(), 0);

    // Every track's path is resolved through the server thread's own store, which the
    // first request opens (its schema and statements stay).
    std::vector<std::string> answers{Get(dms_test::UrlPath(urls.front()))};
    EXPECT_TRUE(answers.front().starts_with("HTTP/1.1 200 OK")) << answers.front();
    EXPECT_NE(answers.front().find("bytes of track 0"), std::string::npos) << answers.front();
    const sqlite3_int64 beforeRequests = sqlite3_memory_used();
    for (size_t track = 1; track < urls.size(); ++track)
        answers.push_back(Get(dms_test::UrlPath(urls[track])));
    const sqlite3_int64 afterRequests = sqlite3_memory_used();
    ASSERT_GT(afterRequests - beforeRequests, 32 * 1024);
    EXPECT_EQ(server_->MediaIdleMemoryReleases(), 0);

    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    ASSERT_TRUE(WaitUntil([&] { return server_->MediaIdleMemoryReleases() == 1; }));
    EXPECT_LT(sqlite3_memory_used(), afterRequests - (afterRequests - beforeRequests) / 2)
        << "before " << beforeRequests << ", after the requests " << afterRequests;
    // No request in the chain's spell: it releases nothing more.
    EXPECT_EQ(server_->IdleMemoryReleases(), 1);

    // A longer quiet spell releases nothing more; a request answers as before and
    // arms the next release, which a request within the spell puts off.
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds);
    EXPECT_EQ(Get(dms_test::UrlPath(urls.back())), answers.back());
    EXPECT_EQ(server_->MediaIdleMemoryReleases(), 1);
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds - 1);
    EXPECT_EQ(Get(dms_test::UrlPath(urls.front())), answers.front());
    clock_.Advance(1);
    clock_.Advance(IdleMemoryRelease::IdleMilliseconds - 2);
    EXPECT_EQ(server_->MediaIdleMemoryReleases(), 1);
    clock_.Advance(1);
    EXPECT_TRUE(WaitUntil([&] { return server_->MediaIdleMemoryReleases() == 2; }));
}

} // namespace
