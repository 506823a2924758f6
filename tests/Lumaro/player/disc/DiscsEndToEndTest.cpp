// Discs end to end: the real player beside the application object and its library, a
// simulated optical drive whose discs the mount watch reports, and a scripted CD database
// on 127.0.0.1. The watch's notices travel as the host window carries them (WM_APP+4
// and +5, the drive path in a posted string) to the player; the frame window hands the
// disc lookup's WM_APP+7 to the player. Everything runs on the host's UI thread.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/items/ItemTestHelpers.h"
#include "Lumaro/library/items/StoredObject.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/disc/OtherDiscFolders.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/ProductKeyValues.h"
#include "common/SystemQueries.h"
#include "idl/SearchResultCollections.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/devices/SimulatedOpticalDrive.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/fs/MountWatch.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/CdImages.h"
#include "support/DvdDiscs.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

using player_test::EventFrame;
using player_test::PlayerHandle;

constexpr UINT kDriveArrived = WM_APP + 4;
constexpr UINT kDriveRemoved = WM_APP + 5;
constexpr UINT kLookupReadyMessage = WM_APP + 7;

// The player that the windows below hand their messages to (one test at a time).
PlayerObject* windowPlayer = nullptr;

// What the UI thread did, for the test thread to wait on: the drive notices the player
// has returned from and the events it fired. (A wait run on the UI thread would run
// inside whatever the player waits in, and could never see that call return.)
struct UiProgress {
    std::mutex lock;
    std::condition_variable changed;
    int handledNotices = 0;
    std::vector<std::wstring> events;

    void NoticeHandled()
    {
        std::lock_guard hold(lock);
        ++handledNotices;
        changed.notify_all();
    }
    void EventFired(const std::wstring& name)
    {
        std::lock_guard hold(lock);
        events.push_back(name);
        changed.notify_all();
    }
    bool Await(const std::function<bool()>& condition)
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), condition);
    }
    // The events so far and the notices handled, for a failure's message.
    std::string Told()
    {
        std::lock_guard hold(lock);
        std::string told = std::to_string(handledNotices) + " notices handled; events:";
        for (const std::wstring& name : events)
            told += " " + WideToUtf8(name);
        return told;
    }
};
UiProgress progress;

// The host window's part: a drive notice names the drive in a posted string.
LRESULT DriveNoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDriveArrived || message == kDriveRemoved) {
        const std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(wParam));
        if (windowPlayer != nullptr && path) {
            if (message == kDriveArrived)
                windowPlayer->OnDriveInserted(*path);
            else
                windowPlayer->OnDriveMediaChanged(*path);
        }
        progress.NoticeHandled();
        return 1;
    }
    // The frame window's part.
    if (windowPlayer != nullptr && message == kLookupReadyMessage) {
        windowPlayer->OnDiscInfoReady();
        return 0;
    }
    if (windowPlayer != nullptr && message == WM_APP + 2) {
        windowPlayer->OnGraphEvent(0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring ItemText(ISearchResultItem* item, HRESULT (ISearchResultItem::*get)(BSTR*))
{
    Bstr text;
    if (item != nullptr)
        (item->*get)(&text);
    return std::wstring(text.view());
}

std::wstring ItemProperty(ISearchResultItem* item, const wchar_t* name)
{
    Bstr text;
    if (item != nullptr)
        item->GetPropertyStringValue(Bstr(name).Get(), &text);
    return std::wstring(text.view());
}

class StoredObjectList final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        objects.push_back(std::move(object));
        return S_OK;
    }
    std::vector<std::unique_ptr<MediaObject>> objects;
};

// The page: keeps the drive list it got.
constexpr wchar_t kDrivesPage[] = LR"(
var drives = null;
function open() { drives = lumaro.GetDrives(function () {}); return drives; }
function release() { drives = null; }
)";

class DiscsEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        discs_ = new test_support::TemporaryFolder("discs-end-to-end");
        const std::string root = discs_->Path();
        // Long enough to play on while its lookup runs (24 s).
        cd_ = new test_support::CdImage(test_support::MakeCdImage(root, "album", {300, 1500}));
        // A DVD folder ("disc" with VIDEO_TS), the same files without VIDEO_TS, a video CD.
        dvdIfo_ = new std::string(dvd_test::MakeDvdFolder(root));
        disc_test::MakeOtherDiscFolders(root, *dvdIfo_);
    }
    static void TearDownTestSuite()
    {
        delete dvdIfo_;
        delete cd_;
        delete discs_;
    }

    void SetUp() override
    {
        ASSERT_FALSE(cd_->cuePath.empty());
        ASSERT_FALSE(dvdIfo_->empty());
        {
            std::lock_guard hold(progress.lock);
            progress.handledNotices = 0;
            progress.events.clear();
        }
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        settings_test::WriteString(HKEY_CURRENT_USER, kFreeDbUrlSetting, Utf8ToWide(server.Url("/~cddb/cddb.cgi")));
        SetDefaultInternetProbe([] { return true; });
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        settings.useFreeDB = 1;
        settings.disableAutoPlay = 0;
        settings.autoPlayDataDisk = 0;
        ASSERT_EQ(CdAccessStartup(), 1);

        AppObject::Seams seams;
        seams.folders.drives = [this] { return std::vector<Drive>{drive.AsDrive()}; };
        seams.folders.trays = &trays;
        host = std::make_unique<app_test::AppTestHost>(folders.DataFolder(), seams, [this]() -> IPlayerServices* {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &DriveNoticeWindowProc;
            windowClass.lpszClassName = L"DiscsEndToEndWindow";
            RegisterClassW(&windowClass);
            window = CreateWindowExW(0, L"DiscsEndToEndWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                     nullptr);
            frame.frameWindow = window;
            frame.onEvent = [](const std::wstring& name) { progress.EventFired(name); };
            player = player_test::StartedPlayer(frame, osmOverlay);
            player->UseDriveList([this] { return std::vector<Drive>{drive.AsDrive()}; });
            player->UseDiscLookupTime([this] { return now.load(); });
            windowPlayer = player.get();
            return player.get();
        });
        ASSERT_EQ(host->CreateResult(), S_OK);
        frame.app = host->App();

        // The watch as the host window runs it: each notice posts the drive's path.
        const HWND target = window;
        watch = std::make_unique<MountWatch>(drive.Sources(), [target](bool arrived, const Drive& seen) {
            auto path =
                std::make_unique<std::wstring>(Utf8ToWide(seen.mountPoint.empty() ? seen.deviceNode : seen.mountPoint));
            if (PostMessageW(target, arrived ? kDriveArrived : kDriveRemoved, reinterpret_cast<WPARAM>(path.get()), 0))
                static_cast<void>(path.release());
        });
        drive.OnChange([this] { watch->Notify(); });
        ASSERT_TRUE(watch->Start());
    }

    void TearDown() override
    {
        ReleaseHeldReply();
        SetCurrentClock(nullptr);
        watch.reset();
        // The player stops on the UI thread and goes after the application object, which
        // holds it until its own end.
        if (host) {
            host->CallScript(L"release");
            host->RunOutsideWaits([&] {
                if (player)
                    Player::Stop(player.get());
                windowPlayer = nullptr;
                DestroyWindow(window);
            });
        }
        host.reset();
        player.reset();
        CdAccessShutdown();
        SetDefaultInternetProbe({});
    }

    // The scripted database knows the CD as "Artist / Album" with the tracks "One", "Two"
    // (one query and one read per lookup). A held read sends its record only once the
    // test released it.
    void AnswerDisc(bool holdRead = false)
    {
        CddbSummary summary;
        const int handle = OpenCDROM(cd_->cuePath);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(ComputeCddbSummary(handle, nullptr, summary), kCdSuccess);
        CloseCDROM(handle);
        char discId[16];
        std::snprintf(discId, sizeof discId, "%08x", static_cast<unsigned>(summary.values[0]));
        server.Add(test_support::HttpReply::Ok(std::string("200 rock ") + discId + " Artist / Album\r\n"));
        test_support::HttpReply read = test_support::HttpReply::Ok(
            std::string("210 rock ") + discId + " follows\r\n# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t450\n#\n"
            + "# Disc length: " + std::to_string(summary.values[4]) + " seconds\n# Revision: 1\nDISCID=" + discId
            + "\nDTITLE=Artist / Album\nDYEAR=1997\nDGENRE=Rock\nTTITLE0=One\nTTITLE1=Two\nEXTD=\nEXTT0=\n"
              "EXTT1=\nPLAYORDER=\n.\r\n");
        if (holdRead && read.chunks.size() == 1) {
            const std::string body = read.chunks.front();
            read.chunks = {body.substr(0, 16), body.substr(16)};
            read.beforeChunk = [hold = hold_](std::size_t) {
                std::unique_lock lock(hold->mutex);
                hold->released.wait(lock, [&] { return hold->open; });
            };
        }
        server.Add(std::move(read));
    }
    void ReleaseHeldReply()
    {
        std::lock_guard lock(hold_->mutex);
        hold_->open = true;
        hold_->released.notify_all();
    }

    bool HasEvent(const wchar_t* name)
    {
        std::lock_guard hold(progress.lock);
        return std::find(progress.events.begin(), progress.events.end(), name) != progress.events.end();
    }
    bool AwaitEvent(const wchar_t* name)
    {
        return progress.Await(
            [&] { return std::find(progress.events.begin(), progress.events.end(), name) != progress.events.end(); });
    }
    // Until the player has returned from that many drive notices.
    bool AwaitDriveChanges(int count)
    {
        return progress.Await([&] { return progress.handledNotices >= count; });
    }
    void ClearEvents()
    {
        std::lock_guard hold(progress.lock);
        progress.events.clear();
    }
    int HandledNotices()
    {
        std::lock_guard hold(progress.lock);
        return progress.handledNotices;
    }

    std::vector<std::wstring> PartTitles()
    {
        std::vector<std::wstring> titles;
        host->Run([&] {
            ComPtr<IDispatch> list;
            ComPtr<ISearchResult> parts;
            if (FAILED(player->GetSubMediaItemList(list.GetAddressOf())) || !list
                || FAILED(list->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(parts.GetAddressOf()))))
                return;
            LONG count = 0;
            parts->get_Count(&count);
            for (LONG index = 0; index < count; ++index) {
                ComPtr<ISearchResultItem> part;
                parts->get_Item(index, part.GetAddressOf());
                titles.push_back(ItemText(part.Get(), &ISearchResultItem::GetTitle));
            }
        });
        return titles;
    }

    // The drive list of the page: the drive's kind and item once its lookup ended.
    struct DriveEntry {
        LONG kind = -1;
        std::wstring path;
        std::wstring itemClass;
        ComPtr<ISearchResultItem> item;
    };
    DriveEntry ListedDrive(LONG wantedKind)
    {
        DriveEntry entry;
        Variant drives = host->CallScript(L"open");
        if (drives.vt != VT_DISPATCH)
            return entry;
        ComPtr<ILumaroDrives> list;
        if (FAILED(drives.pdispVal->QueryInterface(ILumaroDrives::Iid, reinterpret_cast<void**>(list.GetAddressOf()))))
            return entry;
        host->RunUntil([&] {
            LONG kind = -1;
            return SUCCEEDED(list->GetType(0, &kind)) && kind == wantedKind;
        });
        host->Run([&] {
            Bstr path;
            list->GetDrivePath(0, &path);
            list->GetType(0, &entry.kind);
            entry.path = std::wstring(path.view());
            if (SUCCEEDED(list->GetMediaInfo(0, entry.item.GetAddressOf())))
                entry.itemClass = ItemText(entry.item.Get(), &ISearchResultItem::GetClass);
        });
        return entry;
    }

    // The containers under the predefined container, read on the UI thread's store.
    std::vector<std::unique_ptr<MediaObject>> Stored(PredefinedContainerNumber number)
    {
        StoredObjectList children;
        host->Run([&] {
            MediaStore* store = GetMediaStore(kScriptingStoreIndex);
            ASSERT_NE(store, nullptr);
            const std::int64_t parent = store->GetPredefinedContainerId(number);
            DWORD total = 0;
            DWORD returned = 0;
            DWORD updateId = 0;
            store->Browse(nullptr, &parent, nullptr, TRUE, 1, TRUE, TRUE, nullptr, nullptr, 0, 0, &total, &returned,
                          &updateId, &children, nullptr, nullptr);
        });
        return std::move(children.objects);
    }

    // The library knows the DVD ("Concert", with its genre, date, director and two
    // actors); the library object standing for it (an image or the disc's folder, at
    // resource) knows nothing of it yet. The object's id.
    std::int64_t StoreDiscAndItsObject(const std::wstring& resource)
    {
        const std::wstring dvdId = DiscId::ComputeDvdId(*dvdIfo_);
        std::int64_t objectId = -1;
        host->Run([&] {
            MediaStore* store = GetMediaStore(kScriptingStoreIndex);
            ASSERT_NE(store, nullptr);
            std::int64_t discId = -1;
            ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedDvd),
                                        item_test::Didl(L"<container id=\"\" parentID=\"\" restricted=\"0\">"
                                                        L"<dc:title>Concert</dc:title>"
                                                        L"<upnp:class>object.container.dvd</upnp:class>"
                                                        L"<upnp:genre>Live</upnp:genre><dc:date>2001-05-01</dc:date>"
                                                        L"<upnp:toc>"
                                                        + dvdId
                                                        + L"</upnp:toc><upnp:director>Dee Rector</upnp:director>"
                                                          L"<upnp:actor>First Actor</upnp:actor>"
                                                          L"<upnp:actor>Second Actor</upnp:actor></container>")
                                            .c_str(),
                                        nullptr, &discId),
                      S_OK);
            ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedVideo),
                                        item_test::Didl(L"<item id=\"\" parentID=\"\" restricted=\"0\">"
                                                        L"<dc:title>Concert image</dc:title>"
                                                        L"<upnp:class>object.item.videoItem</upnp:class>"
                                                        L"<res protocolInfo=\"*:*:*:*\">"
                                                        + resource + L"</res></item>")
                                            .c_str(),
                                        nullptr, &objectId),
                      S_OK);
        });
        return objectId;
    }
    // The object as the library's own server hands it out: a local item.
    ComPtr<ISearchResultItem> LocalItemOf(std::int64_t objectId, const std::wstring& resource)
    {
        return item_test::ItemFromDidl(L"<item id=\"" + std::to_wstring(objectId)
                                           + L"\" parentID=\"0\" restricted=\"0\"><dc:title>Concert image</dc:title>"
                                             L"<upnp:class>object.item.videoItem</upnp:class><res>"
                                           + resource + L"</res></item>",
                                       localServer.Get());
    }
    std::unique_ptr<MediaObject> StoredObject(std::int64_t objectId)
    {
        std::unique_ptr<MediaObject> object;
        host->Run([&] { EXPECT_EQ(LoadStoredObject(*GetMediaStore(kScriptingStoreIndex), objectId, &object), S_OK); });
        return object;
    }

    static test_support::TemporaryFolder* discs_;
    static test_support::CdImage* cd_;
    static std::string* dvdIfo_;

    struct HeldReply {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<HeldReply> hold_ = std::make_shared<HeldReply>();

    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder driveFolder{"simulated-drive"};
    SimulatedOpticalDrive drive{driveFolder.Path()};
    SimulatedTrays trays;
    test_support::TestHttpServer server;
    // The disc lookup's local time (an OLE automation date).
    std::atomic<double> now{46000.5};
    // The player's clock where a case drives it; installed until TearDown.
    ManualClock clock;
    // The library's own server, as local items name it.
    ComPtr<item_test::RecordingDirectoryClient> localServer = MakeComObject<item_test::RecordingDirectoryClient>();
    EventFrame frame;
    HWND window = nullptr;
    PlayerHandle player;
    std::unique_ptr<app_test::AppTestHost> host;
    std::unique_ptr<MountWatch> watch;
};

test_support::TemporaryFolder* DiscsEndToEndTest::discs_ = nullptr;
test_support::CdImage* DiscsEndToEndTest::cd_ = nullptr;
std::string* DiscsEndToEndTest::dvdIfo_ = nullptr;

TEST_F(DiscsEndToEndTest, AnAudioCdPlaysIsNamedByTheDatabaseAndIsKnownAgain)
{
    // The disc's tracks play through the graph.
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    // The database answers once the disc plays, as a real one would.
    AnswerDisc(true);
    ASSERT_EQ(host->LoadScript(kDrivesPage), S_OK);
    ASSERT_TRUE(drive.Insert(cd_->cuePath));
    ASSERT_TRUE(AwaitDriveChanges(1));
    EXPECT_TRUE(HasEvent(PlayerEvent::kDriveInserted));
    EXPECT_TRUE(HasEvent(L"player.entercd"));
    EXPECT_TRUE(HasEvent(L"player.startplayaudio"));
    ReleaseHeldReply();
    ASSERT_TRUE(AwaitEvent(PlayerEvent::kDiskDriveMediaItemChange));
    EXPECT_EQ(server.Requests().size(), 2u);

    // The library holds the album with its named tracks and the database's year.
    const std::vector<std::unique_ptr<MediaObject>> cds = Stored(PredefinedCd);
    ASSERT_EQ(cds.size(), 1u);
    EXPECT_EQ(cds[0]->upnpClass.GetText(), L"object.container.cd");
    EXPECT_EQ(cds[0]->GetElementValue(L"dc:title", {}), L"Album");
    EXPECT_EQ(cds[0]->GetElementValue(L"dc:date", {}), L"1997-01-01");
    StoredObjectList tracks;
    host->Run(
        [&] { ASSERT_EQ(GetMediaStore(kScriptingStoreIndex)->EnumTracksInOrder(cds[0]->objectId.id, &tracks), S_OK); });
    ASSERT_EQ(tracks.objects.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(tracks.objects[index]->upnpClass.GetText(), L"object.item.cdtrack");
        EXPECT_EQ(tracks.objects[index]->GetElementValue(L"dc:title", {}), index == 0 ? L"One" : L"Two");
    }
    host->Run([&] {
        ComPtr<ISearchResultItem> current;
        ASSERT_EQ(player->GetMediaItem(current.GetAddressOf()), S_OK);
        EXPECT_EQ(ItemText(current.Get(), &ISearchResultItem::GetClass), L"object.container.cd");
        EXPECT_EQ(ItemText(current.Get(), &ISearchResultItem::GetTitle), L"Album");
        EXPECT_EQ(ItemProperty(current.Get(), L"dc:date"), L"1997-01-01");
    });
    EXPECT_EQ(PartTitles(), (std::vector<std::wstring>{L"One", L"Two"}));

    // The page's drive list shows the disc's kind and item.
    const DriveEntry listed = ListedDrive(dtypeCD);
    EXPECT_EQ(listed.kind, dtypeCD);
    EXPECT_EQ(listed.path, Utf8ToWide(drive.DeviceNode()));
    EXPECT_EQ(listed.itemClass, L"object.container.cd");

    // The disc's stream holds the drive, which still holds a CD for the player: choosing
    // the drive again plays the disc again instead of stopping it.
    host->Run([&] {
        LONG kind = -1;
        ASSERT_EQ(player->GetDriveType(Bstr(listed.path).Get(), &kind), S_OK);
        EXPECT_EQ(kind, dtypeCD);
        ASSERT_EQ(player->PlayDrive(listed.item.Get(), psmStart, pdtCD), S_OK);
        LONG mode = -1;
        VARIANT_BOOL playing = VARIANT_FALSE;
        EXPECT_EQ(player->GetPlayerMode(&mode), S_OK);
        EXPECT_EQ(player->get_playing(&playing), S_OK);
        EXPECT_EQ(mode, playermodeCD);
        EXPECT_NE(playing, VARIANT_FALSE);
    });

    // Ejecting the disc that plays clears the current item.
    const int handled = HandledNotices();
    ClearEvents();
    ASSERT_TRUE(drive.Eject());
    ASSERT_TRUE(AwaitDriveChanges(handled + 1));
    EXPECT_TRUE(HasEvent(PlayerEvent::kDiskDriveMediaItemChange));
    // Its disc stops for good (a track change tells a stop too), also when the eject came
    // while its next track opened; a disc put back while something still plays or starts
    // would be ignored.
    ASSERT_TRUE(AwaitEvent(PlayerEvent::kFullStop));
    host->Run([&] {
        ComPtr<ISearchResultItem> current;
        player->GetMediaItem(current.GetAddressOf());
        EXPECT_FALSE(current);
    });

    // Back within the minute: the library knows it and nothing is asked.
    ClearEvents();
    ASSERT_TRUE(drive.Insert(cd_->cuePath));
    ASSERT_TRUE(AwaitEvent(L"player.startplayaudio")) << progress.Told();
    ASSERT_TRUE(AwaitDriveChanges(handled + 2));
    EXPECT_EQ(server.Requests().size(), 2u);
    ASSERT_TRUE(drive.Eject());
    ASSERT_TRUE(AwaitDriveChanges(handled + 3));

    // A minute later (the lookup's clock moved) the database is asked again.
    AnswerDisc();
    now = now.load() + 2.0 / (24 * 60);
    ClearEvents();
    ASSERT_TRUE(drive.Insert(cd_->cuePath));
    ASSERT_TRUE(AwaitDriveChanges(handled + 4));
    ASSERT_TRUE(server.WaitForRequests(4));
    ASSERT_TRUE(host->RunUntil([&] {
        VARIANT_BOOL querying = VARIANT_TRUE;
        player->IsQueryingItemMetaData(&querying);
        return querying == VARIANT_FALSE;
    }));
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(DiscsEndToEndTest, WithAutoPlayOffAnInsertedCdIsOnlyReported)
{
    Settings::MainProcessRecord().disableAutoPlay = 1;
    ASSERT_TRUE(drive.Insert(cd_->cuePath));
    ASSERT_TRUE(AwaitDriveChanges(1));
    EXPECT_TRUE(HasEvent(PlayerEvent::kDriveInserted));
    EXPECT_FALSE(HasEvent(L"player.entercd"));
    host->Run([&] {
        Bstr inserted;
        player->GetDriveInserted(&inserted);
        EXPECT_EQ(std::wstring(inserted.view()), Utf8ToWide(drive.DeviceNode()));
    });
}

TEST_F(DiscsEndToEndTest, FolderDiscsAreToldApartAndADvdIsStoredOnce)
{
    // Detection only: nothing starts to play.
    Settings::MainProcessRecord().disableAutoPlay = 1;
    ASSERT_EQ(host->LoadScript(kDrivesPage), S_OK);
    const std::string root = discs_->Path();
    const struct {
        std::string folder;
        LONG kind;
        const wchar_t* itemClass;
    } cases[] = {
        {root + "/disc", dtypeDVD, L"object.container.dvd"},
        // VIDEO_TS.IFO straight in the disc's root.
        {root + "/flat", dtypeDVD, L"object.container.dvd"},
        {root + "/vcd", dtypeVCD, L"object.item.vcd"},
    };
    int handled = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(drive.Insert(c.folder));
        ASSERT_TRUE(AwaitDriveChanges(++handled));
        const DriveEntry listed = ListedDrive(c.kind);
        EXPECT_EQ(listed.kind, c.kind);
        EXPECT_EQ(listed.path, Utf8ToWide(c.folder));
        EXPECT_EQ(listed.itemClass, c.itemClass);
        ASSERT_TRUE(drive.Eject());
        ASSERT_TRUE(AwaitDriveChanges(++handled));
    }
    // Both DVD folders are the same disc, asked for within a minute: one container.
    ASSERT_TRUE(host->RunUntil([&] { return !Stored(PredefinedDvd).empty(); }));
    const std::vector<std::unique_ptr<MediaObject>> dvds = Stored(PredefinedDvd);
    ASSERT_EQ(dvds.size(), 1u);
    EXPECT_EQ(dvds[0]->upnpClass.GetText(), L"object.container.dvd");
    EXPECT_EQ(dvds[0]->GetElementValue(L"upnp:toc", {}), DiscId::ComputeDvdId(*dvdIfo_));

    // A minute later the disc is known: nothing new is written.
    now = now.load() + 2.0 / (24 * 60);
    ASSERT_TRUE(drive.Insert(root + "/disc"));
    ASSERT_TRUE(AwaitDriveChanges(++handled));
    EXPECT_EQ(ListedDrive(dtypeDVD).itemClass, L"object.container.dvd");
    ASSERT_TRUE(host->RunUntil([&] {
        VARIANT_BOOL querying = VARIANT_TRUE;
        player->IsQueryingItemMetaData(&querying);
        return querying == VARIANT_FALSE;
    }));
    EXPECT_EQ(Stored(PredefinedDvd).size(), 1u);
}

TEST_F(DiscsEndToEndTest, AChapterOfADetectedDvdFolderPlaysInTheDvdEngineUntilItIsEjected)
{
    // The DVD engine's graph (the other cases leave discs unplayed).
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    Settings::MainProcessRecord().disableAutoPlay = 1;
    // The library knows the disc with items for its chapters 1 and 3.
    const std::wstring folder = Utf8ToWide(discs_->Path() + "/disc");
    host->Run([&] {
        MediaStore* store = GetMediaStore(kScriptingStoreIndex);
        ASSERT_NE(store, nullptr);
        std::int64_t discId = -1;
        ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedDvd),
                                    item_test::Didl(L"<container id=\"\" parentID=\"\" restricted=\"0\">"
                                                    L"<dc:title>Concert</dc:title>"
                                                    L"<upnp:class>object.container.dvd</upnp:class><upnp:toc>"
                                                    + DiscId::ComputeDvdId(*dvdIfo_) + L"</upnp:toc></container>")
                                        .c_str(),
                                    nullptr, &discId),
                  S_OK);
        for (const auto& [chapter, title] : {std::pair{L"1", L"Opening"}, std::pair{L"3", L"Finale"}}) {
            std::int64_t chapterId = -1;
            ASSERT_EQ(store->ImportDidl(discId,
                                        item_test::Didl(std::wstring(L"<item id=\"\" parentID=\"\" restricted=\"0\">"
                                                                     L"<dc:title>")
                                                        + title
                                                        + L"</dc:title><upnp:class>object.item.videoItem</upnp:class>"
                                                          L"<upnp:lmrdvdChapter>"
                                                        + chapter + L"</upnp:lmrdvdChapter></item>")
                                            .c_str(),
                                        nullptr, &chapterId),
                      S_OK);
        }
    });
    ASSERT_EQ(host->LoadScript(kDrivesPage), S_OK);
    ASSERT_TRUE(drive.Insert(discs_->Path() + "/disc"));
    ASSERT_TRUE(AwaitDriveChanges(1));
    const DriveEntry listed = ListedDrive(dtypeDVD);
    ASSERT_EQ(listed.kind, dtypeDVD);
    ASSERT_TRUE(listed.item);

    // The drive list's item of the disc starts at the chapter asked for.
    const auto place = [&] {
        Bstr text;
        EXPECT_EQ(player->GetCurrentDVDTitleChapter(&text), S_OK);
        return std::wstring(text.view());
    };
    host->Run([&] {
        EXPECT_EQ(player->PlayDVDChapter(listed.item.Get(), 2), S_OK);
        LONG mode = -1;
        EXPECT_EQ(player->GetPlayerMode(&mode), S_OK);
        EXPECT_EQ(mode, playermodeDVD);
        EXPECT_EQ(place(), L"T:01 C:02");
    });
    EXPECT_TRUE(HasEvent(L"player.enterdvd"));
    EXPECT_TRUE(HasEvent(L"player.startplayvideo"));
    // The disc's items are its chapters; the tick makes the chapter that plays the part
    // that plays: chapter 2 has none.
    EXPECT_EQ(PartTitles(), (std::vector<std::wstring>{L"Opening", L"Finale"}));
    const auto playingPart = [&] {
        std::wstring resource;
        std::wstring part;
        BOOL starting = TRUE;
        player->Tick(1000);
        EXPECT_EQ(player->GetNowPlayingSource(0, &resource, &part, &starting), S_OK);
        EXPECT_EQ(resource, folder);
        ComPtr<ISearchResultItem> item;
        EXPECT_EQ(player->GetSubMediaItem(item.GetAddressOf()), S_OK);
        return std::pair{ItemText(item.Get(), &ISearchResultItem::GetTitle), part};
    };
    host->Run([&] { EXPECT_EQ(playingPart(), (std::pair<std::wstring, std::wstring>{})); });

    // Another chapter of the disc that plays goes straight to the engine.
    ClearEvents();
    host->Run([&] {
        EXPECT_EQ(player->PlayDVDChapter(listed.item.Get(), 3), S_OK);
        EXPECT_EQ(place(), L"T:01 C:03");
        EXPECT_EQ(playingPart(), (std::pair<std::wstring, std::wstring>{L"Finale", folder + L"/chapter3"}));
    });
    EXPECT_FALSE(HasEvent(L"player.enterdvd"));

    // Ejecting the disc stops it (the engine found its drive among the player's drives)
    // and clears the current item.
    ClearEvents();
    ASSERT_TRUE(drive.Eject());
    ASSERT_TRUE(AwaitDriveChanges(2));
    EXPECT_TRUE(HasEvent(PlayerEvent::kDiskDriveMediaItemChange));
    host->Run([&] {
        VARIANT_BOOL playing = VARIANT_TRUE;
        EXPECT_EQ(player->get_playing(&playing), S_OK);
        EXPECT_EQ(playing, VARIANT_FALSE);
        ComPtr<ISearchResultItem> current;
        player->GetMediaItem(current.GetAddressOf());
        EXPECT_FALSE(current);
    });
}

TEST_F(DiscsEndToEndTest, AnImageMountedWithinTwoSecondsPlaysWhateverTheSettingsSay)
{
    Settings::MainProcessRecord().disableAutoPlay = 1;
    Settings::MainProcessRecord().useFreeDB = 0;
    settings_test::WriteString(HKEY_CURRENT_USER, L"Mount", L"/bin/true %s");
    // The image's library object: a local item without disc identity.
    const ComPtr<ISearchResultItem> image =
        item_test::ItemFromDidl(L"<item id=\"77\" parentID=\"0\" restricted=\"0\"><dc:title>Album image</dc:title>"
                                L"<upnp:class>object.item.diskimage</upnp:class><res>"
                                    + Utf8ToWide(cd_->cuePath) + L"</res></item>",
                                localServer.Get());
    SetCurrentClock(&clock);
    struct Case {
        ULONGLONG afterMs;
        bool plays;
    };
    int handled = 0;
    for (const Case c : {Case{2500, false}, Case{1500, true}}) {
        SCOPED_TRACE(c.afterMs);
        ClearEvents();
        host->Run([&] { EXPECT_EQ(player->MountImage(image.Get()), S_OK); });
        EXPECT_TRUE(HasEvent(PlayerEvent::kMounting));
        clock.Advance(c.afterMs);
        ASSERT_TRUE(drive.Insert(cd_->cuePath));
        ASSERT_TRUE(AwaitDriveChanges(++handled));
        EXPECT_EQ(HasEvent(L"player.entercd"), c.plays);
        ASSERT_TRUE(drive.Eject());
        ASSERT_TRUE(AwaitDriveChanges(++handled));
    }
}

} // namespace

TEST_F(DiscsEndToEndTest, AMountedImagesObjectTakesTheFoundDiscsMetadataInOneTransaction)
{
    Settings::MainProcessRecord().useFreeDB = 0;
    settings_test::WriteString(HKEY_CURRENT_USER, L"Mount", L"/bin/true %s");
    const std::wstring dvdId = DiscId::ComputeDvdId(*dvdIfo_);
    const std::int64_t imageId = StoreDiscAndItsObject(L"/films/concert.iso");
    const ComPtr<ISearchResultItem> image = LocalItemOf(imageId, L"/films/concert.iso");
    store_test::LibraryDatabase database(folders.DataFolder() + "MediaLibrary.db");
    ASSERT_TRUE(database.IsOpen());

    struct Case {
        bool storeFails;
        const wchar_t* title;
        const wchar_t* genre;
        std::vector<std::wstring> actors;
    };
    const Case cases[] = {
        // The last element's write fails: what came before it is rolled back too.
        {true, L"Concert image", L"", {}},
        {false, L"Concert", L"Live", {L"First Actor", L"Second Actor"}},
    };
    // The drive arrives at once after the mount, whatever the machine's load.
    SetCurrentClock(&clock);
    int handled = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeFails);
        if (c.storeFails) {
            ASSERT_EQ(database.Exec("create trigger RefuseActor before insert on Edge when new.NameId in (select Id "
                                    "from Name where Name like '%actor') begin select raise(abort, 'injected'); end"),
                      SQLITE_OK);
        }
        host->Run([&] { EXPECT_EQ(player->MountImage(image.Get()), S_OK); });
        ASSERT_TRUE(drive.Insert(discs_->Path() + "/disc"));
        ASSERT_TRUE(AwaitDriveChanges(++handled));
        if (c.storeFails) {
            ASSERT_EQ(database.Exec("drop trigger RefuseActor"), SQLITE_OK);
        }
        const std::unique_ptr<MediaObject> object = StoredObject(imageId);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->GetElementValue(L"dc:title", {}), c.title);
        EXPECT_EQ(object->GetElementValue(L"upnp:genre", {}), c.genre);
        std::vector<std::wstring> actors;
        for (const std::unique_ptr<MediaElement>& element : object->elements) {
            if (element->name.GetText() == L"upnp:actor")
                actors.emplace_back(element->value.GetText());
        }
        EXPECT_EQ(actors, c.actors);
        EXPECT_EQ(object->GetElementValue(L"upnp:toc", {}), c.storeFails ? L"" : dvdId);
        EXPECT_EQ(object->GetElementValue(L"upnp:director", {}), c.storeFails ? L"" : L"Dee Rector");
        EXPECT_EQ(object->GetElementValue(L"dc:date", {}), c.storeFails ? L"" : L"2001-05-01");
        EXPECT_EQ(object->GetElementValue(L"res", {}), L"/films/concert.iso");
        ASSERT_TRUE(drive.Eject());
        ASSERT_TRUE(AwaitDriveChanges(++handled));
    }
}

TEST_F(DiscsEndToEndTest, APlayedDvdFoldersObjectTakesTheDiscsMetadataOnce)
{
    const std::wstring ifo = Utf8ToWide(*dvdIfo_);
    const std::wstring dvdId = DiscId::ComputeDvdId(*dvdIfo_);
    const std::int64_t folderId = StoreDiscAndItsObject(ifo);
    const ComPtr<ISearchResultItem> folder = LocalItemOf(folderId, ifo);
    // Display method 0 has no DVD engine yet, so the play fails: the lookup of the disc
    // that started is the engine's call, made here.
    host->Run([&] {
        player->Play(folder.Get(), adAuto, psmStart);
        EXPECT_TRUE(player->LookUpDvd(ifo, dvdId));
    });
    std::unique_ptr<MediaObject> object = StoredObject(folderId);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetElementValue(L"dc:title", {}), L"Concert");
    EXPECT_EQ(object->GetElementValue(L"upnp:director", {}), L"Dee Rector");
    EXPECT_EQ(object->GetElementValue(L"upnp:toc", {}), dvdId);
    // The object waited once: a later lookup leaves a title the user gave alone.
    host->Run([&] {
        auto title = std::make_unique<MediaElement>();
        title->name.SetText(L"dc:title");
        title->value.SetText(L"Renamed");
        MediaElement* current = object->FindElement(L"dc:title");
        MediaElement* replacement = title.get();
        ASSERT_EQ(GetMediaStore(kScriptingStoreIndex)
                      ->UpdateObject(&folderId, nullptr, true, true, &current, &replacement, 1),
                  S_OK);
        EXPECT_TRUE(player->LookUpDvd(ifo, dvdId));
    });
    EXPECT_EQ(StoredObject(folderId)->GetElementValue(L"dc:title", {}), L"Renamed");
}
