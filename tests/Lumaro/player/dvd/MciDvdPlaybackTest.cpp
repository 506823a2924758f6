// A DVD played by the playback engine on the Xcard output of the simulated board: the
// engine picks its DVD engine and falls back to the MCI device while the Xcard DVD
// control is missing; a disc of no region fires the region error.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/dvd/XcardDvdFixture.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/Bstr.h"
#include "platform/devices/mci/ReelMagicDevice.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs a whole PlaybackEngine instead of a lone DVD engine, and observes it from three sides: the
// MCI call log, the events the frame records and the state handed to the player.
class MciDvdPlaybackTest : public dvd_test::XcardDvdFixture {
protected:
    // This hides the base fixture's function of the same name, so the base version has to be
    // called by hand. The dummy audio driver is chosen first, so that SDL opens no real sound
    // device.
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        XcardDvdFixture::SetUpTestSuite();
    }

    void SetUp() override
    {
        XcardDvdFixture::SetUp();
        if (HasFatalFailure())
            return;
        ClearMciCallLog();
        engine_.Attach(&frame_, nullptr);
        ASSERT_EQ(engine_.Start(osmXcard, L"", L""), S_OK);
    }
    void TearDown() override
    {
        // The engine's threads must have ended before the base fixture is taken down and before
        // the frame and player they work with are destroyed.
        engine_.StopThreads();
        XcardDvdFixture::TearDown();
    }

    HRESULT PlayDisc(const std::string& ifo)
    {
        PlayRequest request;
        request.type = prtDvd;
        // The request takes the disc's folder, not the path of its IFO file.
        request.path = Utf8ToWide(dvd_test::DiscFolderOf(ifo));
        return engine_.StartPlay(&request, &frame_);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-mcidvd-record"};
    // Members are built in this order and destroyed in reverse: the record needs a file in
    // fixtures_, and engine_ comes last because it keeps a pointer to player_.
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    dvd_test::DvdStatePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
};

TEST_F(MciDvdPlaybackTest, TheDeviceTakesOverFromTheMissingControlAndStopSavesItsState)
{
    // With 1 the engine has to fall back from the missing control, with 0 it does not ask for it.
    // Both rounds must end the same way, with one open and one close of the device.
    for (DWORD useXcardControl : {1u, 0u}) {
        SCOPED_TRACE(useXcardControl);
        Settings::SetUserDword(L"UseRMDVDCtrl", useXcardControl);
        ClearMciCallLog();
        ASSERT_EQ(PlayDisc(Ifo()), S_OK);
        EXPECT_EQ(engine_.MediaKind(), emkDvd);
        EXPECT_FALSE(engine_.IsStopped());
        EXPECT_EQ(MciCalls(MCI_OPEN), 1);

        BSTR text = nullptr;
        engine_.SendCommand(ecGetDvdTitleChapter, reinterpret_cast<LONG_PTR>(&text));
        EXPECT_EQ(std::wstring(BstrView(text)), L"T:01 C:01");
        // The engine hands over the string, and the caller frees it.
        SysFreeString(text);

        engine_.Stop(0, 1);
        EXPECT_TRUE(engine_.IsStopped());
        EXPECT_EQ(MciCalls(MCI_CLOSE), 1);
        ASSERT_NE(player_.state, nullptr);
        const LARGE_INTEGER start{};
        // Rewound because the marker is the first value of the state; 1 is the one the MCI engine
        // writes and accepts.
        player_.state->Seek(start, STREAM_SEEK_SET, nullptr);
        std::uint32_t marker = 0;
        player_.state->Read(&marker, sizeof marker, nullptr);
        EXPECT_EQ(marker, 1u);
    }
    const std::vector<std::string> events = record_.Events();
    // The record covers both rounds, and find returns the first match, so the order is compared
    // for the first event of each kind.
    const auto preplay = std::find(events.begin(), events.end(), "player.preplay");
    const auto enter = std::find(events.begin(), events.end(), "player.enterdvd");
    EXPECT_TRUE(preplay != events.end() && enter != events.end() && preplay < enter);
}

TEST_F(MciDvdPlaybackTest, ADiscOfNoRegionFiresTheRegionError)
{
    Settings::SetUserDword(L"UseRMDVDCtrl", 1);
    const std::string noRegion = dvd_test::CopyWithoutRegions(Ifo(), fixtures_.File("copy"));
    ASSERT_FALSE(noRegion.empty());
    EXPECT_EQ(PlayDisc(noRegion), E_FAIL);
    EXPECT_TRUE(engine_.IsStopped());
    const std::vector<std::string> events = record_.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "player.dvdregionerror"), events.end());
    // The device was asked once: the region is refused during the open, and the open is not tried
    // again.
    EXPECT_EQ(MciCalls(MCI_OPEN), 1);
}

} // namespace
