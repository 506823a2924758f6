// The player's disc lookup on its UI thread: an audio CD the library does not know is
// asked for at a scripted CD database on 127.0.0.1, its container is written when the
// frame window's message arrives, and the next lookup makes it the current item with its
// named tracks as the sub-item list.
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/ProductKeyValues.h"
#include "common/SystemQueries.h"
#include "idl/SearchResultCollections.h"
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
#include <cstdlib>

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
        player = player_test::StartedPlayer(frame, osmOverlay);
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

} // namespace
