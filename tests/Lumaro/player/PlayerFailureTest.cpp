// Items that fail to play, through the page script: the failure the page reads back,
// the online items and playlists that resolve to what the graph opens, served by a
// loopback server that stands for the online services, the user's stop (the loading
// abort) that ends a load the server stalls, and a queue of items whose server never
// answers.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/settings/MainSettings.h"
#include "PlayerPlaybackHelpers.h"
#include "idl/ItemSource.h"
#include "medialib/didl/MediaObject.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TestHttpServer.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace player_test;
using test_support::HttpReply;

namespace {

constexpr wchar_t kTrackClass[] = L"object.item.audioItem.musicTrack";
constexpr wchar_t kMp3Protocol[] = L"http-get:*:audio/mpeg:*";

class PlayerFailureTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        ASSERT_NE(server.Port(), 0);
        const std::wstring address = L"127.0.0.1:" + std::to_wstring(server.Port());
        for (const wchar_t* setting : {L"YouTubeHost", L"YouTubeHost2", L"YouTubeVideoHost", L"GrouperHost"})
            Settings::SetUserString(setting, address);
    }

    std::wstring Url(const std::string& path) const { return Utf8ToWide(server.Url(path)); }

    // Plays the library item through the page script; the events it fired.
    std::vector<std::wstring> PlayItem(const wchar_t* className, const std::wstring& resource,
                                       const wchar_t* protocol = kMp3Protocol)
    {
        const std::int64_t id = AddItem(className, L"Online", resource, protocol);
        ComPtr<ISearchResultItem> item = ItemOf(id);
        if (!item)
            return {};
        ForgetEvents();
        CallScript(L"play", {Variant(static_cast<IDispatch*>(item.Get()))});
        return Events();
    }

    PlaybackFailure Failure()
    {
        PlaybackFailure failure;
        host->Run([&] {
            LONG type = -1;
            EXPECT_EQ(player->GetFailureType(&type), S_OK);
            failure.type = type;
            Bstr name;
            Bstr url;
            EXPECT_EQ(player->GetFailureName(&name), S_OK);
            EXPECT_EQ(player->GetFailureUrl(&url), S_OK);
            failure.name = name.view();
            failure.url = url.view();
        });
        return failure;
    }

    bool Requested(const std::string& target) const
    {
        const auto requests = server.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const test_support::RecordedRequest& request) { return request.Target() == target; });
    }

    std::string RequestList() const
    {
        std::string list;
        for (const auto& request : server.Requests())
            list += request.requestLine + "\n";
        return list;
    }

    test_support::TestHttpServer server;
};

TEST_F(PlayerFailureTest, AMissingFileFailsWithWhatTheGraphRecorded)
{
    const std::string missing = services_test::ContentLibrary::Get().MediaPath("snow.mp3");
    std::filesystem::remove(missing);
    graph_test::TestGraphHost graphHost(0);
    MediaGraph graph(&graphHost, 0, false);
    EXPECT_TRUE(FAILED(graph.Open(Utf8ToWide(missing).c_str(), L"", 0)));
    PlaybackFailure expected;
    graph.GetFailure(&expected);
    graph.Close();
    ASSERT_NE(expected.type, 0);

    ComPtr<ISearchResultItem> track = host->Item(L"Snow");
    ASSERT_TRUE(track);
    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    const std::vector<std::wstring> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), L"player.preplay");
    EXPECT_EQ(events.back(), L"player.playbackfailure");
    const PlaybackFailure failure = Failure();
    EXPECT_EQ(failure.type, expected.type);
    EXPECT_EQ(failure.name, expected.name);
    EXPECT_EQ(failure.url, expected.url);
}

TEST_F(PlayerFailureTest, AnAsxPlaylistPlaysItsLastEntry)
{
    HttpReply list =
        HttpReply::Ok("<asx version=\"3.0\"><entry><ref href=\"" + server.Url("/one.asf")
                          + "\"/></entry><entry><ref href=\"" + server.Url("/two.asf")
                          + "\"/></entry><entry><ref href=\"" + server.Url("/three.asf") + "\"/></entry></asx>",
                      "video/x-ms-asf");
    list.pathPrefix = "/list.asx";
    server.Add(list);
    // Playlists of this kind list Windows Media streams only.
    const std::string stream = scratch.File("three.asf");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 -c:a wmav2 '"
                                        + stream + "'"));
    std::ifstream tone(stream, std::ios::binary);
    HttpReply third = HttpReply::Ranged(std::string(std::istreambuf_iterator<char>(tone), {}), "video/x-ms-asf");
    third.pathPrefix = "/three.asf";
    server.Add(third);
    const std::vector<std::wstring> events = PlayItem(kTrackClass, Url("/list.asx"));
    EXPECT_EQ(events, (std::vector<std::wstring>{L"player.preplay", L"player.startplayaudio"}));
    EXPECT_TRUE(Requested("/three.asf")) << RequestList();
    EXPECT_FALSE(Requested("/one.asf"));
    EXPECT_FALSE(Requested("/two.asf"));
    CallScript(L"stop");
}

TEST_F(PlayerFailureTest, AGrouperItemWithoutAQueryFailsWithTypeFive)
{
    const std::vector<std::wstring> events =
        PlayItem(L"object.item.videoItem.online.grouper", Url("/clip"), L"http-get:*:video/x-flv:*");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), L"player.playbackfailure");
    EXPECT_EQ(Failure().type, 5);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PlayerFailureTest, AVideoPagePlaysTheEndpointItNamesAndAPageWithoutItFails)
{
    constexpr wchar_t kVideoPageClass[] = L"object.item.videoItem.online.youtube";
    HttpReply page = HttpReply::Ok("<script>new SWFObject(\"/player.swf?video_id=a&t=b\", \"movie\");", "text/html");
    page.pathPrefix = "/watch";
    server.Add(page);
    std::ifstream tone(Tone("endpoint.mp3", 5), std::ios::binary);
    HttpReply endpoint = HttpReply::Ranged(std::string(std::istreambuf_iterator<char>(tone), {}), "audio/mpeg");
    endpoint.pathPrefix = "/get_video";
    server.Add(endpoint);
    std::vector<std::wstring> events = PlayItem(kVideoPageClass, Url("/watch?v=1"), L"http-get:*:video/x-flv:*");
    EXPECT_EQ(events, (std::vector<std::wstring>{L"player.preplay", L"player.startplayaudio"}));
    EXPECT_TRUE(Requested("/get_video?video_id=a&t=b"));
    CallScript(L"stop");

    // The address runs to the end of the page: nothing is played.
    server.Add(HttpReply::Ok("<script>new SWFObject(\"/player.swf?video_id=a", "text/html"));
    events = PlayItem(kVideoPageClass, Url("/watch?v=2"), L"http-get:*:video/x-flv:*");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), L"player.playbackfailure");
    EXPECT_EQ(Failure().type, 5);
}

TEST_F(PlayerFailureTest, TheLoadingAbortEndsAStalledStreamLoadAtOnceAndThePlayerStaysStopped)
{
    // The server answers the content-type request and holds back its answer to the
    // source, whose load would wait 10 s for its time-out.
    server.Add(HttpReply::Ok("", "video/mp4"));
    HttpReply stalled = HttpReply::Ok("late", "video/mp4");
    stalled.stallBeforeStatus = std::chrono::seconds(60);
    server.Add(stalled);
    // The start hands the frame its abort, which the user's stop calls as a key would,
    // through the UI thread's messages while the start waits.
    LoadingAbort* loadingAbort = nullptr;
    host->Run([&] { frame.onBeginBusy = [&loadingAbort](LoadingAbort* abort, LONG) { loadingAbort = abort; }; });
    std::thread stopper([&] {
        if (server.WaitForRequests(2))
            host->Run([&] {
                ASSERT_NE(loadingAbort, nullptr);
                loadingAbort->Abort();
            });
    });
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::wstring> events =
        PlayItem(L"object.item.videoItem.movie", Url("/film.mp4"), L"http-get:*:video/mp4:*");
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(server.IsStalling());
    for (const wchar_t* started : {L"player.startplayvideo", L"player.startplayaudio", L"player.playbackfailure"})
        EXPECT_EQ(std::count(events.begin(), events.end(), started), 0) << WideToUtf8(started);
    EXPECT_EQ(std::count(events.begin(), events.end(), L"player.fullstop"), 1);
    VARIANT_BOOL playing = VARIANT_TRUE;
    host->Run([&] {
        EXPECT_EQ(player->get_playing(&playing), S_OK);
        frame.onBeginBusy = {};
    });
    EXPECT_EQ(playing, VARIANT_FALSE);
}

// Queued tracks on a server that accepts the connection and never answers: the player
// gives each up within seconds (not the transfer's 100 s), and a stop of the queue
// while one loads ends that load at once, the interface's thread never waiting for it.
class PlayerStalledQueueTest : public PlayerFailureTest {
protected:
    void SetUp() override
    {
        PlayerFailureTest::SetUp();
        HttpReply stalled = HttpReply::Ok("never", "audio/mpeg");
        stalled.repeat = true;
        stalled.stallBeforeStatus = std::chrono::minutes(5);
        server.Add(stalled);
    }

    // Queues two tracks of the stalling server, the first of which starts.
    void QueueStalledTracks()
    {
        std::vector<ComPtr<ISearchResultItem>> tracks;
        for (const char* path : {"/one.mp3", "/two.mp3"}) {
            tracks.push_back(ItemOf(AddItem(kTrackClass, L"Stalled", Url(path), kMp3Protocol)));
            ASSERT_TRUE(tracks.back());
        }
        ForgetEvents();
        host->Run([&] { EXPECT_EQ(player->QueueList(MakeComObject<ItemSinkList>(tracks).Get()), S_OK); });
    }
};

TEST_F(PlayerStalledQueueTest, EachItemIsGivenUpWithinSecondsAndTheQueueEnds)
{
    ASSERT_NO_FATAL_FAILURE(QueueStalledTracks());
    EXPECT_TRUE(host->RunUntil(
        [&] {
            return std::count(frame.events.begin(), frame.events.end(), L"player.playbackfailure") >= 2
                && std::count(frame.events.begin(), frame.events.end(), L"player.fullstop") >= 1;
        },
        std::chrono::seconds(60)))
        << ::testing::PrintToString(Events());
    // The server never answered: the player stopped waiting, not the server.
    EXPECT_TRUE(server.IsStalling());
}

TEST_F(PlayerStalledQueueTest, StopQueueWhileAnItemLoadsReturnsAtOnceAndTriesNoOtherItem)
{
    // The stop comes as a key would, through the UI thread's messages while the start waits.
    bool stopped = false;
    std::thread stopper([&] {
        if (server.WaitForRequests(1))
            host->Run([&] { stopped = SUCCEEDED(player->StopQueue()); });
    });
    ASSERT_NO_FATAL_FAILURE(QueueStalledTracks());
    stopper.join();
    EXPECT_TRUE(stopped);
    // The abandoned start ends soon after.
    ASSERT_TRUE(RunUntilNotStarting());
    const std::vector<std::wstring> events = Events();
    // The load was abandoned, not given up after the server's silence.
    EXPECT_EQ(std::count(events.begin(), events.end(), L"player.playbackfailure"), 0)
        << ::testing::PrintToString(events);
    EXPECT_TRUE(server.IsStalling());
    EXPECT_EQ(server.Requests().size(), 1u) << RequestList();
    VARIANT_BOOL playing = VARIANT_TRUE;
    host->Run([&] { EXPECT_EQ(player->get_playing(&playing), S_OK); });
    EXPECT_EQ(playing, VARIANT_FALSE);
}

// A network stream's header names its title and bit rate: the playing item takes them
// on the next full second of the player's tick.
class PlayerStreamHeaderTest : public PlayerFailureTest {};

TEST_F(PlayerStreamHeaderTest, ANetworkStreamsTitleAndBitRateReachThePlayingItem)
{
    const std::string stream = scratch.File("radio.mp3");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -ac 2 -c:a "
                                        "libmp3lame -b:a 128k -metadata title='Radio One' '"
                                        + stream + "'"));
    std::ifstream bytes(stream, std::ios::binary);
    server.Add(HttpReply::Ranged(std::string(std::istreambuf_iterator<char>(bytes), {}), "audio/mpeg"));
    const std::int64_t id =
        AddItem(L"object.item.audioItem.audioBroadcast", L"Unnamed", Url("/radio.mp3"), kMp3Protocol);
    ComPtr<ISearchResultItem> item = ItemOf(id);
    ASSERT_TRUE(item);
    CallScript(L"play", {Variant(static_cast<IDispatch*>(item.Get()))});

    ComPtr<IItemSource> source;
    ASSERT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    const auto values = [&] {
        std::pair<std::wstring, std::wstring> found;
        host->Run([&] {
            MediaObject* object = nullptr;
            ASSERT_EQ(source->GetObject(&object, nullptr), S_OK);
            found = {std::wstring(object->GetElementValue(L"dc:title", L"")),
                     std::wstring(object->GetElementValue(L"res", L"bitrate"))};
        });
        return found;
    };
    // Not before a full second.
    host->Run([&] { player->Tick(600); });
    EXPECT_EQ(values().first, L"Unnamed");
    host->Run([&] { player->Tick(600); });
    // The container's bit rate, as ffprobe reads it (its "format" section comes last).
    const std::string probe = test_support::FfprobeJson(stream);
    const std::size_t key = probe.rfind("\"bit_rate\": \"");
    ASSERT_NE(key, std::string::npos);
    const long bitRate = std::stol(probe.substr(key + 13));
    EXPECT_EQ(values(), (std::pair<std::wstring, std::wstring>{L"Radio One", std::to_wstring(bitRate / 8)}));
    CallScript(L"stop");
}

} // namespace
