// A DVD played by the playback engine on the Xcard output through the simulated DVD
// control: "UseRMDVDCtrl" picks it, a control that refuses the disc three times is a
// region error, any other failure hands the disc to the MCI device, and the back-to-normal
// change reaches the page at the engine's next poll.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/dvd/XcardDvdFixture.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/Bstr.h"
#include "platform/devices/XcardBoard.h"
#include "platform/devices/XcardDvdControl.h"
#include "platform/devices/mci/ReelMagicDevice.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the whole engine instead of a single DVD engine: commands go in through SendCommand, and
// results are read from the control's log, the device's log and the file in which the fired events
// are recorded.
class XcardDvdPlaybackTest : public dvd_test::XcardDvdFixture {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        // This static function hides the base's, so the disc is made only if it is called here.
        XcardDvdFixture::SetUpTestSuite();
    }

    void SetUp() override
    {
        XcardDvdFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(RegisterXcardBoardSimulation());
        // The control's position moves only when the test says so.
        SetCurrentClock(&clock_);
        Settings::SetUserDword(L"UseRMDVDCtrl", 1);
        ClearMciCallLog();
        ClearXcardDvdControlLog();
        engine_.Attach(&frame_, nullptr);
        // The output is chosen once at the start; the setting written above decides between the
        // control and the MCI device.
        ASSERT_EQ(engine_.Start(osmXcard, L"", L""), S_OK);
    }
    // The engine's threads stop first, while the clock and the simulation they may still use are
    // in place.
    void TearDown() override
    {
        engine_.StopThreads();
        FailXcardDvdControlOperation("Play", 0);
        SetCurrentClock(nullptr);
        XcardDvdFixture::TearDown();
    }

    // The request names the disc's folder, not its IFO, so the engine has to find the tables
    // itself.
    HRESULT PlayDisc(const std::string& ifo)
    {
        PlayRequest request;
        request.type = prtDvd;
        request.path = Utf8ToWide(dvd_test::DiscFolderOf(ifo));
        return engine_.StartPlay(&request, &frame_);
    }

    // Reads the file from its start each time and keeps the text after "FireEvent ", which is 10
    // characters long: "FireEvent player.pause" gives "player.pause". A file that does not exist
    // gives no events.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        std::ifstream file(record_);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("FireEvent ", 0) == 0)
                events.push_back(line.substr(10));
        }
        return events;
    }
    // Counts from the start of the test, as nothing empties the record; the tests therefore
    // compare with a count taken earlier.
    int EventCount(const std::string& name) const
    {
        const std::vector<std::string> events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }

    // The order of the members matters. The record's path needs the folder, the variable is set
    // before the frame and the engine are made, and the engine, declared last, is destroyed while
    // the player, the frame and the clock still exist.
    ManualClock clock_;
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-xcarddvd-record"};
    std::string record_ = fixtures_.File("record.txt");
    folder_test::ScopedEnvironment recordVariable_{"LUMARO_TEST_RECORD", record_};
    dvd_test::DvdStatePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
};

TEST_F(XcardDvdPlaybackTest, TheSettingPicksTheControlOrTheDeviceAndStopSavesTheirStates)
{
    // The marker tells whose state was saved: 2 for the control's engine, 1 for the MCI device's.
    struct Case {
        DWORD useXcardControl;
        int mciOpens;
        std::size_t initCalls;
        std::uint32_t marker;
    };
    // With the setting at 1 there is no MCI open and one InitWithPath; with 0 it is the other way
    // round.
    for (const Case& c : {Case{1, 0, 1, 2}, Case{0, 1, 0, 1}}) {
        SCOPED_TRACE(c.useXcardControl);
        // The engine is not started again between the rounds, so the setting must take effect at
        // the next play.
        Settings::SetUserDword(L"UseRMDVDCtrl", c.useXcardControl);
        ClearMciCallLog();
        ClearXcardDvdControlLog();
        ASSERT_EQ(PlayDisc(Ifo()), S_OK);
        EXPECT_EQ(engine_.MediaKind(), emkDvd);
        EXPECT_EQ(MciCalls(MCI_OPEN), c.mciOpens);
        EXPECT_EQ(ControlCalls("InitWithPath").size(), c.initCalls);

        BSTR text = nullptr;
        engine_.SendCommand(ecGetDvdTitleChapter, reinterpret_cast<LONG_PTR>(&text));
        EXPECT_EQ(std::wstring(BstrView(text)), L"T:01 C:01");
        // The text the command hands out belongs to the caller.
        SysFreeString(text);

        engine_.Stop(0, 1);
        EXPECT_TRUE(engine_.IsStopped());
        ASSERT_NE(player_.state, nullptr);
        const LARGE_INTEGER start{};
        // The marker is the first thing in the stream, so it is read from the start wherever the
        // saving left the position.
        player_.state->Seek(start, STREAM_SEEK_SET, nullptr);
        std::uint32_t marker = 0;
        player_.state->Read(&marker, sizeof marker, nullptr);
        EXPECT_EQ(marker, c.marker);
    }
    // The record covers both rounds, and the search finds the first of each event, so the order is
    // checked for the first play.
    const std::vector<std::string> events = Events();
    const auto preplay = std::find(events.begin(), events.end(), "player.preplay");
    const auto enter = std::find(events.begin(), events.end(), "player.enterdvd");
    EXPECT_TRUE(preplay != events.end() && enter != events.end() && preplay < enter);
}

TEST_F(XcardDvdPlaybackTest, ARegionErrorDoesNotFallBackAndAnyOtherFailureDoes)
{
    test_support::TemporaryFolder copy("lumaro-xcarddvd-noregion");
    const std::string noRegion = dvd_test::CopyWithoutRegions(Ifo(), copy.Path());
    ASSERT_FALSE(noRegion.empty());
    EXPECT_EQ(PlayDisc(noRegion), E_FAIL);
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_EQ(EventCount("player.dvdregionerror"), 1);
    // The event came only after the third refusal, and the device was not tried.
    EXPECT_EQ(ControlCalls("InitWithPath").size(), 3u);
    EXPECT_EQ(MciCalls(MCI_OPEN), 0);

    FailXcardDvdControlOperation("Play", 1);
    EXPECT_EQ(PlayDisc(Ifo()), S_OK);
    EXPECT_EQ(engine_.MediaKind(), emkDvd);
    EXPECT_EQ(MciCalls(MCI_OPEN), 1);
    // The count is still the one of the first disc: the fallback succeeds without telling the page
    // of an error.
    EXPECT_EQ(EventCount("player.dvdregionerror"), 1);
}

TEST_F(XcardDvdPlaybackTest, ASeekWhileScanningReturnsToNormalAndThePollTellsThePage)
{
    ASSERT_EQ(PlayDisc(Ifo()), S_OK);
    ClearXcardDvdControlLog();
    for (int i = 0; i < 3; ++i)
        engine_.SendCommand(ecScan, 1);
    EXPECT_EQ(ControlCalls("PlayForward"),
              (std::vector<std::string>{"PlayForward 2", "PlayForward 4", "PlayForward 8"}));
    // Each command sends one rate and fires one event.
    EXPECT_EQ(EventCount("player.playspeedchange"), 3);

    // Round to normal and on to ×4, then a skip: the seek puts the engine back to normal speed.
    for (int i = 0; i < 3; ++i)
        engine_.SendCommand(ecScan, 1);
    // Three more commands continue the cycle from ×8: 1, 2, then 4.
    EXPECT_EQ(ControlCalls("PlayForward").back(), "PlayForward 4");
    const int before = EventCount("player.playspeedchange");
    engine_.SendCommand(ecSkip, 1);
    EXPECT_EQ(ControlCalls("Seek").size(), 1u);
    // The seek has already changed the engine's speed, but the page has not been told.
    EXPECT_EQ(EventCount("player.playspeedchange"), before);
    engine_.SendCommand(ecPollDiscTimers);
    EXPECT_EQ(EventCount("player.playspeedchange"), before + 1);
    engine_.SendCommand(ecPollDiscTimers);
    // The first poll took the news, so a second one finds nothing to tell.
    EXPECT_EQ(EventCount("player.playspeedchange"), before + 1);

    // Paused, a skip runs the disc again: "player.resume" comes with the poll.
    engine_.SendCommand(ecPause);
    EXPECT_GE(EventCount("player.pause"), 1);
    const int resumes = EventCount("player.resume");
    engine_.SendCommand(ecSkip, 1);
    // The skip alone fires no resume, although it has set the disc running.
    EXPECT_EQ(EventCount("player.resume"), resumes);
    engine_.SendCommand(ecPollDiscTimers);
    EXPECT_EQ(EventCount("player.resume"), resumes + 1);
    // One more than after the first skip: the pause and the resume together add a single speed
    // change.
    EXPECT_EQ(EventCount("player.playspeedchange"), before + 2);
}

TEST_F(XcardDvdPlaybackTest, PictureValuesAndTheAudioModeGoToTheCardsDvdControlAndNoPictureIsCaptured)
{
    ASSERT_EQ(PlayDisc(Ifo()), S_OK);
    // The record is a reference to the process's settings; the values set here are what the
    // command sends on.
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.xcardBrightness = 310;
    settings.xcardSaturation = 420;
    settings.xcardContrast = 530;
    ClearXcardDvdControlLog();
    engine_.SendCommand(ecApplyXcardPicture);
    // The prefix "Set" would also catch any other setter, so these three are all that is sent, in
    // this order.
    EXPECT_EQ(ControlCalls("Set"),
              (std::vector<std::string>{"SetBrightness 310", "SetSaturation 420", "SetContrast 530"}));
    // The audio mode's 1 and 2 trade places on the card.
    ClearXcardDvdControlLog();
    engine_.SendCommand(ecXcardReseek, 1);
    EXPECT_EQ(ControlCalls("SetAudioMode"), std::vector<std::string>{"SetAudioMode 2"});

    // The card shows the disc on its own output: a capture writes no file.
    const std::wstring base = Utf8ToWide(fixtures_.File("Disc"));
    // Starts as null, so the check below shows that the command handed out no file name.
    BSTR written = nullptr;
    engine_.SendCommand(ecCaptureVideo, reinterpret_cast<LONG_PTR>(base.c_str()), reinterpret_cast<LONG_PTR>(&written));
    EXPECT_EQ(written, nullptr);
    EXPECT_FALSE(std::filesystem::exists(fixtures_.File("Disc #1.jpg")));
}

} // namespace
