// The remote playlist query through the in-process server's resource fetch, against a
// scripted HTTP server: which entries become results, their titles, "progress" and
// "done", and a failed fetch.
#include "common/MediaFileTypes.h"
#include "support/TestHttpServer.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

using namespace manager_test;

namespace {

using DoneSink = ResultsDoneSink<IResultList>;

class RemoteQueryTest : public InProcessManagerTest {
protected:
    void SetUp() override
    {
        // Entries get their class from the file-type table.
        MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L"");
        InProcessManagerTest::SetUp();
    }
    void TearDown() override
    {
        // The fixture's own reference would otherwise last until its destructor, so the query is
        // let go here, before the base class takes its part down.
        query = nullptr;
        InProcessManagerTest::TearDown();
    }

    void Run(const std::string& path, ICancelToken* cancel = nullptr)
    {
        ASSERT_EQ(S_OK, manager->StartRemoteQuery(Utf8Url(path), sink.Get(), cancel, query.GetAddressOf()));
        // The list is known only once StartRemoteQuery has returned, so the sink gets it here,
        // before messages are pumped.
        sink->list = query.Get();
        ASSERT_TRUE(PumpUntil([&] { return sink->done > 0; }));
        // The extra 50 ms give a second "done" or a late "progress" time to arrive, so that the
        // exact counts in the tests mean something.
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    std::wstring Utf8Url(const std::string& path) const
    {
        const std::string url = http.Url(path);
        // Each byte becomes one wide character, which is right only for ASCII paths.
        return std::wstring(url.begin(), url.end());
    }

    test_support::TestHttpServer http;
    ComPtr<DoneSink> sink = MakeComObject<DoneSink>();
    ComPtr<IResultList> query;
};

}

TEST_F(RemoteQueryTest, AudioAndVideoEntriesBecomeResultsTitledAsInThePlaylist)
{
    http.Add(test_support::HttpReply::Ok("#EXTM3U\n#EXTINF:10,Song One\nmusic/song.mp3\n"
                                         "#EXTINF:5,A Picture\npicture.jpg\n#EXTINF:20,The Film\nfilm.mp4\n",
                                         "audio/x-mpegurl"));
    Run("/lists/mixed.m3u");
    EXPECT_EQ((std::vector<std::wstring>{L"Song One", L"The Film"}), TitlesOf(query.Get()));
    BSTR resource = nullptr;
    query->GetProperty(0, L"res", L"", &resource);
    // The playlist names music/song.mp3, which is resolved against the playlist's own folder,
    // /lists/.
    EXPECT_EQ(Utf8Url("/lists/music/song.mp3"), BstrView(resource));
    SysFreeString(resource);
    EXPECT_EQ(1, sink->done);
    EXPECT_EQ(0, query->IsBusy());

    // A marker that is never dereferenced. Index 2 is one past the two results: GetTitle still
    // answers S_OK but leaves the pointer as it was, so a caller must set it beforehand and can't
    // go by the return value.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, query->GetTitle(2, &untouched));
    EXPECT_EQ(reinterpret_cast<BSTR>(0x1), untouched);
}

TEST_F(RemoteQueryTest, ProgressEveryHundredResultsAndDoneOnceAfterTheLast)
{
    std::string playlist = "#EXTM3U\n";
    for (int at = 0; at < 250; ++at)
        playlist += "#EXTINF:1,Track " + std::to_string(at) + "\ntrack" + std::to_string(at) + ".mp3\n";
    http.Add(test_support::HttpReply::Ok(playlist, "audio/x-mpegurl"));
    Run("/long.m3u");
    EXPECT_EQ(250, query->GetCount());
    // As many calls as hundreds begun, one more than the two full hundreds in 250.
    EXPECT_EQ(3, sink->progress);
    EXPECT_EQ(1, sink->done);
    EXPECT_EQ(250, sink->countAtDone);
}

TEST_F(RemoteQueryTest, AFailedFetchIsDoneWithoutResults)
{
    // No reply was added for this path. Run waits for "done", so a failure must report it just as
    // a success does.
    Run("/missing.m3u");
    EXPECT_EQ(0, query->GetCount());
    EXPECT_EQ(1, sink->done);
}

TEST_F(RemoteQueryTest, ACancelledTokenStopsTheDownload)
{
    // A minute of body at this pace: only the token ends it in time.
    test_support::HttpReply slow = test_support::HttpReply::Ok("", "audio/x-mpegurl");
    slow.headers = {"Content-Type: audio/x-mpegurl", "Content-Length: 6000"};
    // 300 chunks of 20 bytes make up the 6000 of Content-Length, and 300 delays of 200 ms make up
    // the minute; change these numbers together.
    slow.chunks.assign(300, std::string(20, '#'));
    slow.chunkDelay = std::chrono::milliseconds(200);
    http.Add(slow);
    ComPtr<CancelFlag> token = MakeComObject<CancelFlag>();
    token->cancelled_ = true;
    Run("/slow.m3u", token.Get());
    EXPECT_EQ(0, query->GetCount());
    EXPECT_EQ(1, sink->done);
}
