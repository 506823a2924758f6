// The player's disc lookup on its UI thread: an audio CD the library does not know is
// asked for at a scripted CD database on 127.0.0.1, its container is written when the
// frame window's message arrives, and the next lookup makes it the current item with its
// named tracks as the sub-item list. A library item without album or art is completed
// from its file and from scripted online services the same way.
#include "Lumaro/library/items/ItemTestHelpers.h"
#include "Lumaro/library/items/StoredObject.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "common/SystemQueries.h"
#include "idl/SearchResultCollections.h"
#include "medialib/art/ArtFolderLayout.h"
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
#include <mutex>

namespace {

using player_test::EventFrame;
using player_test::PlayerHandle;

constexpr UINT kDiscInfoReady = WM_APP + 7;

// The frame's notices of finished lookups; the test hands them to the player itself,
// at the moment it chooses, as the frame's handler would.
int readyCount = 0;

LRESULT DiscLookupFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDiscInfoReady) {
        ++readyCount;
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
    static void SetUpTestSuite() { folder_ = new test_support::TemporaryFolder("player-disc-lookup"); }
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

    folder_test::IsolatedFolders folders;
    static test_support::TemporaryFolder* folder_;
    test_support::TestHttpServer server;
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
    const std::wstring images = Utf8ToWide(folders.DataFolder()) + L"Images/";
    ASSERT_TRUE(EnsureArtFolders(images));
    online_test::SetClock clock;
    SetLookupClock(&clock);
    online_test::SetSetting(OnlineServiceSettings::kAlbumServiceUrl, server.Url());
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.useAMG = 1;
    settings.useAmazon = 1;
    settings.useAudioScrobbler = 0;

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
    std::int64_t songId = -1;
    ASSERT_EQ(store->ImportDidl(
                  store->GetPredefinedContainerId(PredefinedMusic),
                  item_test::Didl(L"<item id=\"\" parentID=\"\" restricted=\"0\">" + songObject + L"</item>").c_str(),
                  nullptr, &songId),
              S_OK);
    const auto localServer = MakeComObject<item_test::RecordingDirectoryClient>();
    const auto localItem = [&](const std::wstring& more) {
        return item_test::ItemFromDidl(L"<item id=\"" + std::to_wstring(songId) + L"\" parentID=\"0\" restricted=\"0\">"
                                           + songObject + more + L"</item>",
                                       localServer.Get());
    };
    const auto stored = [&](const wchar_t* name) {
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(LoadStoredObject(*store, songId, &object), S_OK);
        return object ? std::wstring(object->GetElementValue(name, {})) : std::wstring();
    };

    // An item that was filled once is left alone.
    ASSERT_EQ(player->FillMetadata(localItem(L"<upnp:lmrmetafilled>1</upnp:lmrmetafilled>").Get()), S_OK);
    EXPECT_FALSE(IsQuerying());

    const ComPtr<ISearchResultItem> item = localItem(L"");
    MediaObject& own = item_test::ObjectOf(item.Get());
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_TRUE(IsQuerying());

    // First pass: the file's tags, written into the library and into the item.
    WaitReady(1);
    EXPECT_EQ(stored(L"upnp:album"), L"Album");
    EXPECT_EQ(stored(L"upnp:albumArtURI"), L"");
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
    EXPECT_EQ(stored(L"upnp:albumArtURI"), art);
    EXPECT_EQ(stored(L"upnp:lmrupc"), L"0724");
    EXPECT_EQ(stored(L"upnp:lmrmetafilled"), L"1");
    EXPECT_EQ(own.GetElementValue(L"upnp:albumArtURI", {}), art);
    EXPECT_NE(std::find(renewed.begin(), renewed.end(), dirty), renewed.end());
    EXPECT_FALSE(IsQuerying());
    EXPECT_EQ(server.Requests().size(), 2u);

    // Filled now: asked again, nothing is looked up.
    ASSERT_EQ(player->FillMetadata(item.Get()), S_OK);
    EXPECT_FALSE(IsQuerying());
}

} // namespace
