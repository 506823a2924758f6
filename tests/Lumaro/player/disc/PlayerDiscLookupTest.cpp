// The player's disc lookup on its UI thread: an audio CD the library does not know is
// asked for at a scripted CD database on 127.0.0.1, its container is written when the
// frame window's message arrives, and the next lookup makes it the current item with its
// named tracks as the sub-item list; a disc nothing knows plays the tracks of its table of
// contents as its parts. A library item without album or art is completed from its file
// and from scripted online services the same way.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/library/items/ItemTestHelpers.h"
#include "Lumaro/library/items/StoredObject.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "common/SystemQueries.h"
#include "idl/SearchResultCollections.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/FolderArtComposer.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"
#include "medialib/metadata/online/OnlineTestHelpers.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/Bstr.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/CdImages.h"
#include "support/LibraryStore.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using player_test::EventFrame;
using player_test::PlayerHandle;

constexpr UINT kDiscInfoReady = WM_APP + 7;

// The frame's notices of finished lookups; the test hands them to the player itself,
// at the moment it chooses, as the frame's handler would.
int readyCount = 0;
// The player that the graphs' notices go to, as the frame's handler hands them on; none
// unless a case sets it.
PlayerObject* graphNoticePlayer = nullptr;

LRESULT DiscLookupFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDiscInfoReady) {
        ++readyCount;
        return 0;
    }
    if (message == WM_APP + 2 && graphNoticePlayer != nullptr) {
        graphNoticePlayer->OnGraphEvent(0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring LookupTextOf(ISearchResultItem* item, HRESULT (ISearchResultItem::*get)(BSTR*))
{
    Bstr text;
    if (item != nullptr)
        (item->*get)(&text);
    return std::wstring(text.view());
}

class PlayerDiscLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TemporaryFolder("player-disc-lookup");
        // A CD's track that starts plays through the graph.
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NE(test_support::OpenLibrary(Utf8ToWide(folder_->Path() + "/")), nullptr);
        settings_test::WriteString(HKEY_CURRENT_USER, kFreeDbUrlSetting, Utf8ToWide(server.Url("/~cddb/cddb.cgi")));
        SetDefaultInternetProbe([] { return true; });
        Settings::MainProcessRecord().useFreeDB = 1;
        ASSERT_EQ(CdAccessStartup(), 1);

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DiscLookupFrameProc;
        windowClass.lpszClassName = L"PlayerDiscLookupTestFrame";
        RegisterClassW(&windowClass);
        frame.frameWindow = CreateWindowExW(0, L"PlayerDiscLookupTestFrame", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                            nullptr, nullptr, nullptr);
        ASSERT_NE(frame.frameWindow, nullptr);
        // A data folder of its own: the lookup keeps the art it fetches in its images.
        PlayerObject* started = nullptr;
        ASSERT_EQ(Player::Create(&frame, &started), S_OK);
        player = PlayerHandle(started);
        ASSERT_EQ(Player::Start(started, osmOverlay, Utf8ToWide(folders.DataFolder()), L"/program/FilterPrefs.xml",
                                L"/data/FilterPrefs.xml"),
                  S_OK);
        readyCount = 0;
    }
    void TearDown() override
    {
        graphNoticePlayer = nullptr;
        if (player)
            Player::Stop(player.get());
        player.reset();
        if (frame.frameWindow != nullptr)
            DestroyWindow(frame.frameWindow);
        CdAccessShutdown();
        SetDefaultInternetProbe({});
        SetLookupClock(nullptr);
    }

    // Delivers the thread's messages until the disc lookup reported that often, then lets
    // the player write what it found.
    void WaitReady(int count)
    {
        MSG message;
        while (readyCount < count && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        player->OnDiscInfoReady();
    }

    // The library lives as long as the test program, so each case has a disc of its own,
    // which the scripted server knows as "Artist / Album" with the tracks "One", "Two".
    void AnswerDisc(int secondTrackFrames)
    {
        cd = test_support::MakeCdImage(folder_->Path(), "album", {300, secondTrackFrames});
        ASSERT_FALSE(cd.cuePath.empty());
        CddbSummary summary;
        const int handle = OpenCDROM(cd.cuePath);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(ComputeCddbSummary(handle, nullptr, summary), kCdSuccess);
        CloseCDROM(handle);
        std::snprintf(discId, sizeof discId, "%08x", static_cast<unsigned>(summary.values[0]));
        server.Add(test_support::HttpReply::Ok(std::string("200 rock ") + discId + " Artist / Album\r\n"));
        server.Add(test_support::HttpReply::Ok(
            std::string("210 rock ") + discId
            + " follows\r\n# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t450\n#\n# Disc length: "
            + std::to_string(summary.values[4]) + " seconds\n# Revision: 1\nDISCID=" + discId
            + "\nDTITLE=Artist / Album\nDYEAR=1997\nDGENRE=Rock\nTTITLE0=One\nTTITLE1=Two\nEXTD=\nEXTT0=\n"
              "EXTT1=\nPLAYORDER=\n.\r\n"));
    }

    // The current sub-item list's titles and resources.
    std::vector<std::pair<std::wstring, std::wstring>> Parts()
    {
        std::vector<std::pair<std::wstring, std::wstring>> found;
        ComPtr<IDispatch> list;
        ComPtr<ISearchResult> parts;
        if (FAILED(player->GetSubMediaItemList(list.GetAddressOf())) || !list
            || FAILED(list->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(parts.GetAddressOf()))))
            return found;
        LONG count = 0;
        parts->get_Count(&count);
        for (LONG index = 0; index < count; ++index) {
            ComPtr<ISearchResultItem> part;
            parts->get_Item(index, part.GetAddressOf());
            found.emplace_back(LookupTextOf(part.Get(), &ISearchResultItem::GetTitle),
                               LookupTextOf(part.Get(), &ISearchResultItem::GetRes));
        }
        return found;
    }

    bool IsQuerying()
    {
        VARIANT_BOOL querying = VARIANT_FALSE;
        EXPECT_EQ(player->IsQueryingItemMetaData(&querying), S_OK);
        return querying != VARIANT_FALSE;
    }

    // The art folder of the player's data folder, made ready.
    std::wstring Images()
    {
        const std::wstring images = Utf8ToWide(folders.DataFolder()) + L"Images/";
        EXPECT_TRUE(EnsureArtFolders(images));
        return images;
    }

    // The online sources the settings allow, at the scripted server on the driven
    // lookup clock; artist pictures stay off.
    void UseOnlineSources(bool amg, bool amazon)
    {
        SetLookupClock(&lookupClock);
        online_test::SetSetting(OnlineServiceSettings::kAlbumServiceUrl, server.Url());
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        settings.useAMG = amg ? 1 : 0;
        settings.useAmazon = amazon ? 1 : 0;
        settings.useAudioScrobbler = 0;
    }

    // The album service's answer naming one title with its product code and its cover
    // "/images/<cover>.cov75.jpg", whose larger size the server sends as a picture.
    void AnswerTitle(const std::string& title, const std::string& upc, const std::string& cover)
    {
        test_support::HttpReply answer = test_support::HttpReply::Ok(
            online_test::ItemSearchAnswer(
                {{title, upc, "MediumImage", server.Url("/images/" + cover + ".cov75.jpg"), "", ""}}),
            "text/xml");
        answer.pathPrefix = "/onca/xml";
        server.Add(std::move(answer));
        test_support::HttpReply picture = test_support::HttpReply::Ok(tag_test::Picture(16, 16, false), "image/jpeg");
        picture.pathPrefix = "/images/" + cover + ".cov250.jpg";
        server.Add(std::move(picture));
    }

    // An item of the given elements imported under the predefined container; its id.
    std::int64_t Import(PredefinedContainerNumber container, const std::wstring& elements)
    {
        MediaStore* store = GetMediaStore(kScriptingStoreIndex);
        std::int64_t id = -1;
        EXPECT_NE(store, nullptr);
        if (store != nullptr) {
            EXPECT_EQ(
                store->ImportDidl(
                    store->GetPredefinedContainerId(container),
                    item_test::Didl(L"<item id=\"\" parentID=\"\" restricted=\"0\">" + elements + L"</item>").c_str(),
                    nullptr, &id),
                S_OK);
        }
        return id;
    }

    // The library's item of that object as a page holds it.
    ComPtr<ISearchResultItem> LibraryItem(std::int64_t id, const std::wstring& elements)
    {
        return item_test::ItemFromDidl(L"<item id=\"" + std::to_wstring(id) + L"\" parentID=\"0\" restricted=\"0\">"
                                           + elements + L"</item>",
                                       localServer.Get());
    }

    // The stored object's elements of that name, as item_test::Values gives them.
    std::wstring Stored(std::int64_t id, const wchar_t* name)
    {
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(LoadStoredObject(*GetMediaStore(kScriptingStoreIndex), id, &object), S_OK);
        return object ? item_test::Values(*object, name) : std::wstring();
    }

    // The targets of the requests the scripted server received.
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const test_support::RecordedRequest& request : server.Requests())
            targets.push_back(request.Target());
        return targets;
    }

    folder_test::IsolatedFolders folders;
    static test_support::TemporaryFolder* folder_;
    test_support::TestHttpServer server;
    online_test::SetClock lookupClock;
    // The library's own server, as its items name it.
    ComPtr<item_test::RecordingDirectoryClient> localServer = MakeComObject<item_test::RecordingDirectoryClient>();
    test_support::CdImage cd;
    EventFrame frame;
    PlayerHandle player;
    char discId[16] = {};
};

test_support::TemporaryFolder* PlayerDiscLookupTest::folder_ = nullptr;

TEST_F(PlayerDiscLookupTest, UnknownCdIsNamedByTheDatabaseAndGivesItsTracks)
{
    AnswerDisc(400);

    const std::wstring identity = DiscId::FormatCdId(cd.cuePath);
    const std::wstring track1 = Utf8ToWide(cd.TrackPath(1));
    EXPECT_FALSE(player->LookUpCd(track1, identity));
    WaitReady(1);
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string query = std::string("cmd=cddb+query+") + discId + "+2+150+450+11&";
    EXPECT_EQ(server.Requests()[0].body.substr(0, query.size()), query);

    ASSERT_TRUE(player->LookUpCd(track1, identity));
    ComPtr<ISearchResultItem> current;
    ASSERT_EQ(player->GetMediaItem(current.GetAddressOf()), S_OK);
    EXPECT_EQ(LookupTextOf(current.Get(), &ISearchResultItem::GetClass), L"object.container.cd");
    EXPECT_EQ(LookupTextOf(current.Get(), &ISearchResultItem::GetTitle), L"Album");
    EXPECT_EQ(LookupTextOf(current.Get(), &ISearchResultItem::GetRes), Utf8ToWide(cd.cuePath));

    ComPtr<IDispatch> list;
    ASSERT_EQ(player->GetSubMediaItemList(list.GetAddressOf()), S_OK);
    ComPtr<ISearchResult> parts;
    ASSERT_EQ(list->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(parts.GetAddressOf())), S_OK);
    LONG count = 0;
    ASSERT_EQ(parts->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    const wchar_t* titles[] = {L"One", L"Two"};
    for (LONG index = 0; index < count; ++index) {
        ComPtr<ISearchResultItem> part;
        ASSERT_EQ(parts->get_Item(index, part.GetAddressOf()), S_OK);
        EXPECT_EQ(LookupTextOf(part.Get(), &ISearchResultItem::GetTitle), titles[index]);
        EXPECT_EQ(LookupTextOf(part.Get(), &ISearchResultItem::GetClass), L"object.item.cdtrack");
        EXPECT_EQ(LookupTextOf(part.Get(), &ISearchResultItem::GetRes), Utf8ToWide(cd.TrackPath(index + 1)));
    }
    // Seen again within the minute: the server is not asked again.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(PlayerDiscLookupTest, PlayingCdGetsItsNamesWhenTheLookupEnds)
{
    AnswerDisc(500);
    LONG kind = -1;
    ComPtr<ISearchResultItem> drive;
    ASSERT_EQ(player->GetDriveItem(Bstr(Utf8ToWide(cd.cuePath)).Get(), &kind, drive.GetAddressOf()), S_OK);
    ASSERT_EQ(kind, dtypeCD);
    ASSERT_EQ(player->PlayCDTrack(drive.Get(), 0), S_OK);
    // The library did not know the disc when it started; once the lookup is written the
    // playing disc takes its names.
    WaitReady(1);
    auto has = [&](const wchar_t* name) {
        return std::find(frame.events.begin(), frame.events.end(), name) != frame.events.end();
    };
    EXPECT_TRUE(has(L"player.entercd"));
    EXPECT_TRUE(has(L"player.startplayaudio"));
    EXPECT_TRUE(has(L"player.diskdrivemediaitemchange"));
    EXPECT_EQ(Parts(),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"One", Utf8ToWide(cd.TrackPath(1))},
                                                                  {L"Two", Utf8ToWide(cd.TrackPath(2))}}));

    // The disc leaving its drive clears the current item.
    frame.events.clear();
    ASSERT_EQ(player->OnDriveMediaChanged(Utf8ToWide(cd.cuePath)), S_OK);
    ComPtr<ISearchResultItem> current;
    player->GetMediaItem(current.GetAddressOf());
    EXPECT_FALSE(current);
    EXPECT_TRUE(has(L"player.diskdrivemediaitemchange"));
}

TEST_F(PlayerDiscLookupTest, TheTracksOfACdTheLibraryDoesNotKnowPlayAsTheDiscsParts)
{
    // Nothing knows the disc; what plays is told by its tone in SDL's disk output.
    Settings::MainProcessRecord().useFreeDB = 0;
    const std::string sound = folder_->Path() + "/parts.raw";
    folder_test::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    folder_test::ScopedEnvironment output("SDL_DISKAUDIOFILE", sound);
    cd = test_support::MakeCdImage(folder_->Path(), "parts", {40, 75});
    ASSERT_FALSE(cd.cuePath.empty());
    LONG kind = -1;
    ComPtr<ISearchResultItem> drive;
    ASSERT_EQ(player->GetDriveItem(Bstr(Utf8ToWide(cd.cuePath)).Get(), &kind, drive.GetAddressOf()), S_OK);
    ASSERT_EQ(kind, dtypeCD);
    graphNoticePlayer = player.get();

    // The disc's parts are the tracks of its table of contents; the second plays.
    ASSERT_EQ(player->PlayCDTrack(drive.Get(), 1), S_OK);
    EXPECT_EQ(Parts(),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"Track 1", Utf8ToWide(cd.TrackPath(1))},
                                                                  {L"Track 2", Utf8ToWide(cd.TrackPath(2))}}));
    ComPtr<ISearchResultItem> part;
    ASSERT_EQ(player->GetSubMediaItem(part.GetAddressOf()), S_OK);
    EXPECT_EQ(LookupTextOf(part.Get(), &ISearchResultItem::GetTitle), L"Track 2");
    std::wstring resource;
    std::wstring partResource;
    BOOL starting = TRUE;
    ASSERT_EQ(player->GetNowPlayingSource(0, &resource, &partResource, &starting), S_OK);
    EXPECT_EQ(resource, Utf8ToWide(cd.cuePath));
    EXPECT_EQ(partResource, Utf8ToWide(cd.TrackPath(2)));
    EXPECT_FALSE(starting);

    // It plays to its end, the disc's: the player stops.
    VARIANT_BOOL playing = VARIANT_TRUE;
    while (SUCCEEDED(player->get_playing(&playing)) && playing != VARIANT_FALSE) {
        ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60000, QS_ALLINPUT), WAIT_OBJECT_0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    EXPECT_NEAR(cd_test::SineFrequency(cd_test::ReadDiskOutput(sound)), 410.0, 8.0);
}

TEST_F(PlayerDiscLookupTest, ATrackStartAfterTheShutDownEndsWithoutTheEngine)
{
    Settings::MainProcessRecord().useFreeDB = 0;
    cd = test_support::MakeCdImage(folder_->Path(), "shutdown", {300, 300});
    ASSERT_FALSE(cd.cuePath.empty());
    LONG kind = -1;
    ComPtr<ISearchResultItem> drive;
    ASSERT_EQ(player->GetDriveItem(Bstr(Utf8ToWide(cd.cuePath)).Get(), &kind, drive.GetAddressOf()), S_OK);
    ASSERT_EQ(kind, dtypeCD);
    // The library calls at a start's beginning deliver the thread's messages, among them
    // the host's shut-down: the rest of the start then finds the engine ended.
    Player::Stop(player.get());
    EXPECT_EQ(player->PlayCDTrack(drive.Get(), 0), S_OK);
    VARIANT_BOOL playing = VARIANT_TRUE;
    EXPECT_EQ(player->get_playing(&playing), S_OK);
    EXPECT_EQ(playing, VARIANT_FALSE);
}

TEST_F(PlayerDiscLookupTest, AnAudioItemTakesItsAlbumFromItsFileThenItsArtOnline)
{
    // The song's tags name its album; the library's object of it does not, nor has it art.
    const std::string song = folder_->Path() + "/music/song.mp3";
    std::filesystem::create_directories(folder_->Path() + "/music");
    ASSERT_TRUE(tag_test::RunFfmpeg("-f lavfi -i sine=duration=0.3 -c:a libmp3lame -id3v2_version 3"
                                    " -metadata title=Song -metadata artist=Artist -metadata album=Album "
                                    + song));
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    const std::wstring images = Images();
    UseOnlineSources(true, true);

    // The album service answers once the test has seen the first pass written.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    test_support::HttpReply answer =
        test_support::HttpReply::Ok(online_test::ItemSearchAnswer({{"Album", "0724", "MediumImage",
                                                                    server.Url("/images/Album.cov75.jpg"), "", ""}}),
                                    "text/xml");
    answer.pathPrefix = "/onca/xml";
    const std::string body = answer.chunks.front();
    answer.chunks = {body.substr(0, 16), body.substr(16)};
    answer.beforeChunk = [gate](std::size_t) {
        std::unique_lock hold(gate->mutex);
        gate->opened.wait(hold, [&] { return gate->open; });
    };
    server.Add(std::move(answer));
    test_support::HttpReply cover = test_support::HttpReply::Ok(tag_test::Picture(16, 16, false), "image/jpeg");
    cover.pathPrefix = "/images/Album.cov250.jpg";
    server.Add(std::move(cover));

    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    ASSERT_NE(store, nullptr);
    const std::wstring songObject =
        L"<dc:title>Song</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        L"<upnp:artist>Artist</upnp:artist><res protocolInfo=\"http-get:*:audio/mpeg:*\">"
        + Utf8ToWide(song) + L"</res>";
    const std::int64_t songId = Import(PredefinedMusic, songObject);

    // An item that was filled once is left alone.
    ASSERT_EQ(
        player->FillMetadata(LibraryItem(songId, songObject + L"<upnp:lmrmetafilled>1</upnp:lmrmetafilled>").Get()),
        S_OK);
    EXPECT_FALSE(IsQuerying());

    const ComPtr<ISearchResultItem> item = LibraryItem(songId, songObject);
    MediaObject& own = item_test::ObjectOf(item.Get());
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_TRUE(IsQuerying());

    // First pass: the file's tags, written into the library and into the item.
    WaitReady(1);
    EXPECT_EQ(Stored(songId, L"upnp:album"), L"Album");
    EXPECT_EQ(Stored(songId, L"upnp:albumArtURI"), L"");
    EXPECT_EQ(own.GetElementValue(L"upnp:album", {}), L"Album");
    EXPECT_TRUE(IsQuerying());

    // Second pass: the art and product code from the services, then the folder pictures.
    const std::int64_t dirty = store->GetPredefinedContainerId(PredefinedMusicAlbum);
    ASSERT_EQ(store->MarkThumbDirty(dirty), S_OK);
    std::vector<std::int64_t> renewed;
    SetFolderArtRunHook([&](std::int64_t container) { renewed.push_back(container); });
    {
        std::lock_guard hold(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
    }
    // The second result and the retired request.
    WaitReady(3);
    SetFolderArtRunHook({});
    const std::wstring art = images + L"MusicAlbum/Album(Artist).jpg";
    EXPECT_EQ(Stored(songId, L"upnp:albumArtURI"), art);
    EXPECT_EQ(Stored(songId, L"upnp:lmrupc"), L"0724");
    EXPECT_EQ(Stored(songId, L"upnp:lmrmetafilled"), L"1");
    EXPECT_EQ(own.GetElementValue(L"upnp:albumArtURI", {}), art);
    EXPECT_NE(std::find(renewed.begin(), renewed.end(), dirty), renewed.end());
    EXPECT_FALSE(IsQuerying());
    EXPECT_EQ(server.Requests().size(), 2u);

    // Filled now: asked again, nothing is looked up.
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_FALSE(IsQuerying());
}

} // namespace

namespace {

// The DIDL elements of a film in the library: a title and its file, nothing else.
std::wstring FilmElements(const std::string& path)
{
    return L"<dc:title>Metropolis</dc:title><upnp:class>object.item.videoItem</upnp:class>"
           L"<res protocolInfo=\"http-get:*:video/mp4:*\">"
        + Utf8ToWide(path) + L"</res>";
}

TEST_F(PlayerDiscLookupTest, AVideoItemIsCompletedFromItsFileThenByTheMovieServiceAlone)
{
    const std::string film = folder_->Path() + "/video/metropolis.mp4";
    std::filesystem::create_directories(folder_->Path() + "/video");
    ASSERT_TRUE(tag_test::RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mpeg4"
                                    " -metadata title=Metropolis "
                                    + film));
    const std::string copy = folder_->Path() + "/video/metropolis-again.mp4";
    std::filesystem::copy_file(film, copy);
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    const std::wstring images = Images();

    // Only library objects are completed; one with a picture, genre, director and product
    // code lacks nothing.
    UseOnlineSources(true, true);
    ASSERT_EQ(player->FillMetadata(item_test::ItemFromDidl(L"<item id=\"far\" parentID=\"0\" restricted=\"0\">"
                                                           + FilmElements(film) + L"</item>")
                                       .Get()),
              S_OK);
    EXPECT_FALSE(IsQuerying());
    const std::wstring complete = FilmElements(film)
        + L"<res protocolInfo=\"http-get:*:image/jpeg:*\">/pictures/metropolis.jpg</res>"
          L"<upnp:genre>Drama</upnp:genre><upnp:director>Fritz</upnp:director><upnp:lmrupc>0001</upnp:lmrupc>";
    ASSERT_EQ(player->FillMetadata(LibraryItem(Import(PredefinedVideo, complete), complete).Get()), S_OK);
    EXPECT_FALSE(IsQuerying());

    // Without the movie service a film gets its first pass only, whatever "UseAMG" says.
    UseOnlineSources(true, false);
    const std::int64_t first = Import(PredefinedVideo, FilmElements(copy));
    ASSERT_EQ(player->FillMetadata(LibraryItem(first, FilmElements(copy)).Get()), S_OK);
    EXPECT_TRUE(IsQuerying());
    // The result and the retired request.
    WaitReady(2);
    EXPECT_FALSE(IsQuerying());
    EXPECT_TRUE(server.Requests().empty());

    // With it, the second pass asks for the film's picture and product code.
    UseOnlineSources(true, true);
    AnswerTitle("Metropolis", "0085", "Metropolis");
    const std::int64_t second = Import(PredefinedVideo, FilmElements(film));
    const ComPtr<ISearchResultItem> item = LibraryItem(second, FilmElements(film));
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_TRUE(IsQuerying());
    WaitReady(5);
    EXPECT_FALSE(IsQuerying());
    const std::vector<std::string> targets = Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("SearchIndex=DVD&Keywords=Metropolis"), std::string::npos) << targets[0];
    EXPECT_EQ(targets[1], "/images/Metropolis.cov250.jpg");
    EXPECT_EQ(Stored(second, L"upnp:lmrupc"), L"0085");
    EXPECT_EQ(Stored(second, L"upnp:lmrmetafilled"), L"1");
    // The cover became the film's picture: a second "res" of an image type, in the
    // library and in the item.
    std::unique_ptr<MediaObject> stored;
    ASSERT_EQ(LoadStoredObject(*GetMediaStore(kScriptingStoreIndex), second, &stored), S_OK);
    const std::wstring art = images + L"VideoAlbum/Metropolis.jpg";
    for (const MediaObject* object : {stored.get(), &item_test::ObjectOf(item.Get())}) {
        EXPECT_EQ(item_test::Values(*object, L"res"), Utf8ToWide(film) + L"," + art);
        const auto picture = std::find_if(object->elements.begin(), object->elements.end(), [&](const auto& element) {
            return element->name.GetText() == L"res" && element->value.GetText() == art;
        });
        ASSERT_NE(picture, object->elements.end());
        EXPECT_TRUE((*picture)->GetAttribute(L"protocolInfo").starts_with(L"http-get:*:image/jpeg:"));
    }
    EXPECT_EQ(item_test::ObjectOf(item.Get()).GetElementValue(L"upnp:lmrupc", {}), L"0085");
}

TEST_F(PlayerDiscLookupTest, ANetworkItemIsNotReadAndTakesItsArtFromTheServicesInItsSecondPass)
{
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    const std::wstring images = Images();
    UseOnlineSources(true, true);
    AnswerTitle("Broadcast", "0999", "Broadcast");
    const std::wstring elements = L"<dc:title>Live</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                                  L"<upnp:album>Broadcast</upnp:album><upnp:artist>Streamer</upnp:artist>"
                                  L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">"
        + Utf8ToWide(server.Url("/radio/live.mp3")) + L"</res>";
    const std::int64_t id = Import(PredefinedMusic, elements);
    const ComPtr<ISearchResultItem> item = LibraryItem(id, elements);
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_TRUE(IsQuerying());

    // The first pass's result, the second's, and the retired request.
    WaitReady(3);
    EXPECT_FALSE(IsQuerying());
    const std::wstring art = images + L"MusicAlbum/Broadcast(Streamer).jpg";
    EXPECT_EQ(Stored(id, L"upnp:albumArtURI"), art);
    EXPECT_EQ(Stored(id, L"upnp:lmrupc"), L"0999");
    EXPECT_EQ(Stored(id, L"upnp:lmrmetafilled"), L"1");
    EXPECT_EQ(item_test::ObjectOf(item.Get()).GetElementValue(L"upnp:albumArtURI", {}), art);
    // Only the services were asked: the stream itself is never fetched.
    const std::vector<std::string> targets = Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].substr(0, 9), "/onca/xml");
    EXPECT_EQ(targets[1], "/images/Broadcast.cov250.jpg");
}

TEST_F(PlayerDiscLookupTest, AnItemFromElsewhereWhoseAlbumPictureIsCachedIsNotAskedForArt)
{
    const std::wstring images = Images();
    UseOnlineSources(false, false);
    const std::wstring elements = L"<dc:title>Far</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                                  L"<upnp:album>Harbour</upnp:album><upnp:artist>Faraway</upnp:artist>"
                                  L"<upnp:lmrupc>0123</upnp:lmrupc>"
                                  L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">http://127.0.0.1:9/far.mp3</res>";
    // Another server's item: no origin on this machine.
    const auto fromElsewhere = [&] {
        return item_test::ItemFromDidl(L"<item id=\"far-1\" parentID=\"0\" restricted=\"0\">" + elements + L"</item>");
    };
    const std::vector<std::wstring> artists = {L"Faraway"};
    std::wstring cached;
    ASSERT_TRUE(FolderArt::BuildArtPath(images, artMusicAlbum, L"Harbour", &artists, true, cached));
    {
        std::ofstream picture(WideToUtf8(cached), std::ios::binary);
        picture << tag_test::Picture(16, 16, false);
    }

    // The album's picture is in the cache: nothing is missing.
    ASSERT_EQ(player->FillMetadata(fromElsewhere().Get()), S_OK);
    EXPECT_FALSE(IsQuerying());
    // The library's own item does not look there: its art is asked for.
    ASSERT_EQ(player->FillMetadata(LibraryItem(Import(PredefinedMusic, elements), elements).Get()), S_OK);
    EXPECT_TRUE(IsQuerying());
    // The first pass's result and the retired request.
    WaitReady(2);
    EXPECT_FALSE(IsQuerying());

    // Without the cached picture the item from elsewhere asks for its art too.
    std::filesystem::remove(WideToUtf8(cached));
    ASSERT_EQ(player->FillMetadata(fromElsewhere().Get()), S_OK);
    EXPECT_TRUE(IsQuerying());
    WaitReady(4);
    EXPECT_FALSE(IsQuerying());
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
