// The disc lookup against a scripted CD database and album service on 127.0.0.1 and a
// library in a temporary data folder: what it asks the servers, what it writes on the
// calling (UI) thread, and the one-minute memory of discs it handled, on a driven clock.
#include "Lumaro/player/disc/DiscInfo.h"
#include "Lumaro/library/items/ItemTestHelpers.h"
#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/ProductKeyValues.h"
#include "common/SystemQueries.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"
#include "medialib/metadata/online/OnlineTestHelpers.h"
#include "medialib/store/MediaStore.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The library of the test program is opened once per process, so each case uses discs
// of its own: three-track identities (start 150, lengths 1000, 2000 and 3001 to 3003)
// and DVD identities.
constexpr wchar_t kCdKey[] = L"000000030000180600000096000003E8000007D000000BB9";
// Groups of eight hex digits: 3 tracks, end 0x1806 = 6150, start 0x96 = 150, then lengths of 0x3E8
// = 1000 and 0x7D0 = 2000. The CD keys differ only in the last group, here 0xBBA = 3002.
constexpr wchar_t kSecondCdKey[] = L"000000030000180600000096000003E8000007D000000BBA";
constexpr wchar_t kThirdCdKey[] = L"000000030000180600000096000003E8000007D000000BBB";
constexpr wchar_t kFourthCdKey[] = L"000000030000180600000096000003E8000007D000000BBC";
constexpr wchar_t kDvdKey[] = L"0103000000FA000000FA000000FA";
constexpr wchar_t kSecondDvdKey[] = L"0101000000FA";

// The slots hold the disc id, track count, offsets and disc length in seconds, with frame lengths
// from kLengthsAt on. Each offset is the one before plus its length, 150 + 1000 = 1150 and 1150 +
// 2000 = 3150, and the end at 6150 is second 82 at 75 frames each. The CD cases share this
// summary, so the server sees one disc id whichever key is queued.
CddbSummary ThreeTrackSummary()
{
    CddbSummary summary;
    summary.values[0] = 0x1c005203;
    summary.values[1] = 3;
    summary.values[2] = 150;
    summary.values[3] = 1150;
    summary.values[4] = 3150;
    summary.values[5] = 82;
    summary.values[CddbSummary::kLengthsAt] = 1000;
    summary.values[CddbSummary::kLengthsAt + 1] = 2000;
    summary.values[CddbSummary::kLengthsAt + 2] = 3000;
    return summary;
}

// Offsets, disc length and id agree with ThreeTrackSummary, and each offset has its title, as the
// record parser refuses a track without one.
constexpr char kRecord[] = "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t1150\n#\t3150\n#\n# Disc length: 82 seconds\n"
                           "# Revision: 1\nDISCID=1c005203\nDTITLE=Artist / Album\nDYEAR=1997\nDGENRE=Rock\n"
                           "TTITLE0=One\nTTITLE1=Two\nTTITLE2=Three\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n";

// Keeps ownership of the objects an enumeration hands over, so they can be checked after it has
// returned.
class Collector final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        objects.push_back(std::move(object));
        return S_OK;
    }
    std::vector<std::unique_ptr<MediaObject>> objects;
};

std::wstring Value(const MediaObject& object, const wchar_t* name)
{
    return std::wstring(object.GetElementValue(name, {}));
}

// Two threads meet in this fixture: the worker that asks the servers, and the test thread, which
// stands for the UI thread and writes results through ProcessResults. A case queues the replies,
// then the disc, waits for the request to retire and only then processes results. The mutex guards
// now, notified and retired.
class DiscInfoTest : public ::testing::Test {
protected:
    // One data folder serves the whole suite: the library is opened once per process and stays on
    // the folder of the first case, so a folder per case would be gone under the later ones.
    static void SetUpTestSuite() { data_ = new test_support::TemporaryFolder("disc-info"); }
    static void TearDownTestSuite()
    {
        delete data_;
        data_ = nullptr;
    }

    DiscInfoTest()
    {
        settings_test::WriteString(HKEY_CURRENT_USER, kFreeDbUrlSetting, Utf8ToWide(server.Url("/~cddb/cddb.cgi")));
        // Takes the machine's own connection out of the test, so lookups go ahead on a computer
        // that is offline as well.
        SetDefaultInternetProbe([] { return true; });
        Settings::MainProcessRecord().useFreeDB = 1;
        store = test_support::OpenLibrary(Utf8ToWide(data_->Path() + "/"));
        testThread = std::this_thread::get_id();
        info.SetNowSource([this] {
            std::lock_guard<std::mutex> hold(mutex);
            // The worker reads the time once, when it retires a request.
            if (std::this_thread::get_id() != testThread)
                ++retired;
            // Wakes WaitRetired. This function takes the mutex itself, so code that holds it must
            // not call anything that reads the time, as one thread cannot lock a std::mutex twice.
            changed.notify_all();
            return now;
        });
        info.StartLookup(Utf8ToWide(data_->Path() + "/Images/"), L"", 0);
    }
    ~DiscInfoTest() override
    {
        // Ends the lookup while the fixture's mutex and counters still exist, and before the probe
        // and clock it may use are reset.
        info.Shutdown();
        SetDefaultInternetProbe({});
        SetLookupClock(nullptr);
    }

    void Notified()
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++notified;
        changed.notify_all();
    }
    // Waits until the worker reported that often in all.
    void WaitNotified(int count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        // The count covers the whole case and is checked under the lock, so a report that came
        // before the wait is not missed.
        changed.wait(hold, [&] { return notified >= count; });
    }
    // Waits until the worker retired that many requests in all.
    void WaitRetired(int count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return retired >= count; });
    }
    // The clock runs in days: 0.0007 is 60.48 seconds, just past the minute a disc is remembered,
    // and 0.001 is 86.4 seconds.
    void Advance(double days)
    {
        std::lock_guard<std::mutex> hold(mutex);
        now += days;
    }
    // One lookup takes two replies in this order, the query's match and then the record. They have
    // to be queued before the disc, since the worker starts on it by itself.
    void AnswerDisc()
    {
        server.Add(test_support::HttpReply::Ok("200 rock 1c005203 Artist / Album\r\n"));
        server.Add(test_support::HttpReply::Ok("210 rock 1c005203 CD database entry follows\r\n" + std::string(kRecord)
                                               + ".\r\n"));
    }
    std::unique_ptr<MediaObject> FindContainer(int number, const std::wstring& toc)
    {
        std::unique_ptr<MediaObject> found;
        // EXPECT is used because ASSERT only compiles in a function returning void; callers test
        // the pointer before they use it.
        EXPECT_EQ(store->FindObjectByToc(store->GetPredefinedContainerId(number), toc, &found), S_OK);
        return found;
    }

    folder_test::IsolatedFolders folders;
    static test_support::TemporaryFolder* data_;
    test_support::TestHttpServer server;
    MediaStore* store = nullptr;
    std::thread::id testThread;
    std::mutex mutex;
    std::condition_variable changed;
    int notified = 0;
    int retired = 0;
    double now = 46000.5;
    // Has to stay the last member: it is built after the mutex, condition and counters its
    // callbacks use, and destroyed before them.
    DiscInfo info{[this] { Notified(); }};
};

test_support::TemporaryFolder* DiscInfoTest::data_ = nullptr;

TEST_F(DiscInfoTest, CdIsLookedUpAndWrittenWithItsTracks)
{
    ASSERT_NE(store, nullptr);
    AnswerDisc();
    const CddbSummary summary = ThreeTrackSummary();
    EXPECT_TRUE(info.QueueDisc(kCdKey, true, &summary, false, nullptr));
    WaitRetired(1);
    // A retired request has been answered but not written: its result waits for ProcessResults on
    // this thread, and until then the lookup is not idle.
    EXPECT_FALSE(info.IsIdle());
    EXPECT_TRUE(info.ProcessResults());
    EXPECT_TRUE(info.IsIdle());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body.substr(0, 48), "cmd=cddb+query+1c005203+3+150+1150+3150+82&hello");
    // The category rock can only come from the answer to the query.
    EXPECT_EQ(requests[1].body.substr(0, 27), "cmd=cddb+read+rock+1c005203");

    const std::wstring toc = BuildTocText(kCdKey);
    const auto container = FindContainer(PredefinedCd, toc);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->upnpClass.GetText(), L"object.container.cd");
    EXPECT_EQ(Value(*container, L"dc:title"), L"Album");
    EXPECT_EQ(Value(*container, L"upnp:artist"), L"Artist");
    EXPECT_EQ(Value(*container, L"upnp:genre"), L"Rock");
    EXPECT_EQ(Value(*container, L"dc:date"), L"1997-01-01");

    Collector tracks;
    ASSERT_EQ(store->EnumTracksInOrder(container->objectId.id, &tracks), S_OK);
    ASSERT_EQ(tracks.objects.size(), 3u);
    const wchar_t* titles[] = {L"One", L"Two", L"Three"};
    for (std::size_t index = 0; index < 3; ++index) {
        const MediaObject& track = *tracks.objects[index];
        EXPECT_EQ(track.upnpClass.GetText(), L"object.item.cdtrack");
        EXPECT_EQ(Value(track, L"dc:title"), titles[index]);
        EXPECT_EQ(Value(track, L"upnp:album"), L"Album");
        EXPECT_EQ(Value(track, L"upnp:toc"), toc);
        EXPECT_EQ(Value(track, L"upnp:originalTrackNumber"), std::to_wstring(index + 1));
    }
    // 2000 frames are 26.666 seconds.
    EXPECT_EQ(Value(*tracks.objects[1], L"upnp:lmrrunningTime").substr(0, 8), L"00:00:26");

    // The library now knows the disc with its title.
    std::unique_ptr<MediaObject> found;
    // This time an object is asked for as well, and the container just written comes back.
    EXPECT_TRUE(info.QueueDisc(kCdKey, true, &summary, true, &found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->objectId.id, container->objectId.id);
}

TEST_F(DiscInfoTest, DiscSeenAgainWithinAMinuteIsNotAskedFor)
{
    ASSERT_NE(store, nullptr);
    AnswerDisc();
    const CddbSummary summary = ThreeTrackSummary();
    info.QueueDisc(kSecondCdKey, true, &summary, false, nullptr);
    WaitRetired(1);
    info.ProcessResults();

    // Seen again at once: no request. A DVD queued behind it shows the worker went past.
    info.QueueDisc(kSecondCdKey, true, &summary, false, nullptr);
    info.QueueDisc(kDvdKey, false, nullptr, false, nullptr);
    // The skipped repeat is not counted as retired, so 2 stands for the first lookup and the DVD.
    WaitRetired(2);
    EXPECT_EQ(server.Requests().size(), 2u);

    // Past the minute the server is asked again; the disc known with a title keeps its
    // container.
    Advance(0.0007);
    AnswerDisc();
    info.QueueDisc(kSecondCdKey, true, &summary, false, nullptr);
    WaitRetired(3);
    EXPECT_EQ(server.Requests().size(), 4u);
    // Taken before ProcessResults, since nothing of the second answer is written until that call;
    // comparing the ids then shows whether the container was replaced.
    const auto before = FindContainer(PredefinedCd, BuildTocText(kSecondCdKey));
    info.ProcessResults();
    const auto after = FindContainer(PredefinedCd, BuildTocText(kSecondCdKey));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(before->objectId.id, after->objectId.id);
}

TEST_F(DiscInfoTest, DvdIsWrittenOnce)
{
    ASSERT_NE(store, nullptr);
    info.QueueDisc(kSecondDvdKey, false, nullptr, false, nullptr);
    WaitRetired(1);
    EXPECT_TRUE(info.ProcessResults());
    // A DVD is stored under its identity itself, while a CD goes by the text BuildTocText makes of
    // its identity.
    const auto first = FindContainer(PredefinedDvd, kSecondDvdKey);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->upnpClass.GetText(), L"object.container.dvd");

    // Past the minute, so the disc is not skipped the second time but reaches the library, where
    // the container already there has to be kept.
    Advance(0.001);
    info.QueueDisc(kSecondDvdKey, false, nullptr, false, nullptr);
    WaitRetired(2);
    EXPECT_TRUE(info.ProcessResults());
    std::unique_ptr<MediaObject> again = FindContainer(PredefinedDvd, kSecondDvdKey);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectId.id, first->objectId.id);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DiscInfoTest, CdWithoutDatabaseAnswerKeepsOnlyItsIdentity)
{
    ASSERT_NE(store, nullptr);
    const CddbSummary summary = ThreeTrackSummary();
    // Off: the server is never asked. On, with a failing answer: the same record.
    Settings::MainProcessRecord().useFreeDB = 0;
    info.QueueDisc(kThirdCdKey, true, &summary, false, nullptr);
    WaitRetired(1);
    EXPECT_TRUE(info.ProcessResults());
    EXPECT_TRUE(server.Requests().empty());
    const auto container = FindContainer(PredefinedCd, BuildTocText(kThirdCdKey));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Value(*container, L"dc:title"), L"");
    Collector tracks;
    ASSERT_EQ(store->EnumTracksInOrder(container->objectId.id, &tracks), S_OK);
    EXPECT_TRUE(tracks.objects.empty());

    Settings::MainProcessRecord().useFreeDB = 1;
    server.Add(test_support::HttpReply::Ok("202 No match\r\n"));
    // Without this step the disc would still be remembered from the first pass and not asked for.
    Advance(0.001);
    info.QueueDisc(kThirdCdKey, true, &summary, false, nullptr);
    WaitRetired(2);
    // The query is the one request; without a match no read follows.
    EXPECT_EQ(server.Requests().size(), 1u);
    info.ProcessResults();
}

TEST_F(DiscInfoTest, AnItemIsFilledOnlyWhenItsFirstPassReadSomething)
{
    // No online source: only the first pass runs.
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.useAMG = 0;
    settings.useAmazon = 0;
    const struct {
        const wchar_t* path;
        bool network;
        // Results before the request retires.
        int results;
    } cases[] = {
        {L"/nowhere/gone.mp3", false, 0},
        {L"http://127.0.0.1:9/stream.mp3", true, 1},
    };
    int reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        const ComPtr<ISearchResultItem> item =
            item_test::ItemFromDidl(L"<item id=\"5\" parentID=\"0\" restricted=\"0\"><dc:title>Song</dc:title>"
                                    L"<upnp:class>object.item.audioItem.musicTrack</upnp:class><res>"
                                    + std::wstring(c.path) + L"</res></item>");
        ComPtr<IItemSource> source;
        ASSERT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
        info.QueueItemMetadata(source.Get(), -1, c.path, L"Song", L"", L"", kLookupMetadata | kLookupArt, c.network);
        // WaitNotified takes totals: the missing file reports once, when it retires, which makes
        // 1; the stream reports a result and its retirement, which makes 3.
        reports += c.results + 1;
        WaitNotified(reports);
        EXPECT_FALSE(info.ProcessResults());
        EXPECT_TRUE(info.IsIdle());
        EXPECT_EQ(item_test::ObjectOf(item.Get()).GetElementValue(L"upnp:lmrmetafilled", {}),
                  c.results != 0 ? L"1" : L"");
    }
}

TEST_F(DiscInfoTest, CdArtIsFetchedOnceAndHungOnTheContainerAndItsTracks)
{
    ASSERT_NE(store, nullptr);
    const std::wstring images = Utf8ToWide(data_->Path() + "/Images/");
    ASSERT_TRUE(EnsureArtFolders(images));
    online_test::SetClock clock;
    SetLookupClock(&clock);
    online_test::SetSetting(OnlineServiceSettings::kAlbumServiceUrl, server.Url());
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.useAmazon = 1;
    settings.useAudioScrobbler = 0;
    AnswerDisc();
    test_support::HttpReply album =
        test_support::HttpReply::Ok(online_test::ItemSearchAnswer({{"Album", "0724", "MediumImage",
                                                                    server.Url("/images/Album.cov75.jpg"), "", ""}}),
                                    "text/xml");
    // One server plays both the CD database and the album service, so these replies are tied to
    // the path they are meant for.
    album.pathPrefix = "/onca/xml";
    server.Add(std::move(album));
    test_support::HttpReply cover = test_support::HttpReply::Ok(tag_test::Picture(16, 16, false), "image/jpeg");
    // The answer names a cov75 picture but the cover is expected under cov250, so the lookup has
    // to change the address before it fetches.
    cover.pathPrefix = "/images/Album.cov250.jpg";
    server.Add(std::move(cover));

    const CddbSummary summary = ThreeTrackSummary();
    info.QueueDisc(kFourthCdKey, true, &summary, false, nullptr);
    WaitRetired(1);
    EXPECT_TRUE(info.ProcessResults());
    // The four requests are query, read, album search and cover.
    ASSERT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(server.Requests()[2].Target().substr(0, 9), "/onca/xml");

    const std::wstring art = images + L"MusicAlbum/Album(Artist).jpg";
    const auto container = FindContainer(PredefinedCd, BuildTocText(kFourthCdKey));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Value(*container, L"upnp:lmrupc"), L"0724");
    // The container may hold more than one res, so the one with the stored file's path is searched
    // for; the tracks carry the same path in albumArtURI instead.
    const auto picture = std::find_if(container->elements.begin(), container->elements.end(), [&](const auto& element) {
        return element->name.GetText() == L"res" && element->value.GetText() == art;
    });
    EXPECT_NE(picture, container->elements.end());
    Collector tracks;
    ASSERT_EQ(store->EnumTracksInOrder(container->objectId.id, &tracks), S_OK);
    ASSERT_EQ(tracks.objects.size(), 3u);
    for (const auto& track : tracks.objects)
        EXPECT_EQ(Value(*track, L"upnp:albumArtURI"), art);
}

} // namespace
