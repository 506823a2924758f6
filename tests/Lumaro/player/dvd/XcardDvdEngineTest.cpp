// The Xcard DVD engine on the simulated DVD control of the Xcard board, with the DVD
// folder of XcardDvdFixture made once for the suite and a manual clock driving the
// control's position and its reporting thread.
#include "Lumaro/player/dvd/XcardDvdEngine.h"
#include "Lumaro/player/dvd/DvdEngines.h"
#include "Lumaro/player/dvd/XcardDvdFixture.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Stream.h"
#include "platform/devices/XcardBoard.h"
#include "platform/devices/XcardDvdControl.h"
#include "platform/devices/mci/ReelMagicDevice.h"
#include "platform/kernel/Clock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the pause changes and remembers every thread that reported one.
class ThreadRecordingHost final : public DvdEngineHost {
public:
    // The lock lets a call from the control's reporting thread be recorded without racing a read
    // by the test.
    void PauseStateChanged() override
    {
        std::lock_guard hold(lock);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can index it while further calls come in.
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard hold(lock);
        return threads;
    }

private:
    std::mutex lock;
    std::vector<std::thread::id> threads;
};

// Opens the disc through the same selection functions for every test and reads the result from the
// control's and the device's logs. Time stands still unless a test advances the clock, so
// positions and chapters are exact; what the control reports arrives on another thread, so tests
// wait for a status before they read it.
class XcardDvdEngineTest : public dvd_test::XcardDvdFixture {
protected:
    void SetUp() override
    {
        XcardDvdFixture::SetUp();
        // An ASSERT in the base's SetUp leaves only that function, so its failure has to be asked
        // for here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(RegisterXcardBoardSimulation());
        SetCurrentClock(&clock);
        // With 1 the DVD control plays the disc on the card; with 0 the MCI device would.
        Settings::SetUserDword(L"UseRMDVDCtrl", 1);
        // The logs are global to the process, so calls of an earlier test would otherwise be
        // counted in this one.
        ClearMciCallLog();
        ClearXcardDvdControlLog();
    }
    // The engines go first, while the clock and the simulation are still in place for whatever
    // their closing does. The clock is taken out before the fixture that holds it is destroyed.
    void TearDown() override
    {
        engines.reset();
        // A count of 0 cancels failures a test asked for but did not use up, for instance after an
        // early return.
        FailXcardDvdControlOperation("InitWithPath", 0);
        FailXcardDvdControlOperation("Play", 0);
        SetCurrentClock(nullptr);
        XcardDvdFixture::TearDown();
    }

    // Starts from the engine the selection names first and leaves in current the one that ended up
    // with the disc: a fallback changes it to the MCI engine through the pointer. An empty ifo
    // means the suite's own disc. The path is widened byte by byte, which suits ASCII paths only.
    BOOL OpenDisc(BOOL* regionError, const std::string& ifo = {})
    {
        current = DvdEngineAtStart(engines->Choice(), osmXcard);
        const std::string path = ifo.empty() ? Ifo() : ifo;
        return OpenDvdWithSelection(engines->Choice(), osmXcard, &current,
                                    {nullptr, std::wstring(path.begin(), path.end()), FALSE, -1}, regionError);
    }
    // Waits for status reports until one makes the condition true.
    template <typename Condition>
    static void WaitForStatus(Condition condition)
    {
        for (;;) {
            // The count is read before the condition. If it is 5 and a report arrives just after
            // the condition failed, the wait for 6 returns at once instead of missing it. The loop
            // has no time limit: a condition that never comes true hangs the test.
            const std::uint64_t reports = XcardDvdControlReports(XcardDvdReportStatus);
            if (condition())
                return;
            WaitForXcardDvdControlReports(XcardDvdReportStatus, reports + 1);
        }
    }
    // Opens the disc and waits for the control's first status.
    void OpenAndWaitForStatus()
    {
        BOOL regionError = FALSE;
        ASSERT_TRUE(OpenDisc(&regionError));
        ASSERT_EQ(current, engines->Choice().xcard);
        WaitForStatus([&] { return current->GetDomain() == static_cast<int>(XcardDvdDomainTitle); });
    }

    // Compares the whole call, so "Play" does not count "PlayForward 2"; ControlCalls matches by
    // prefix and would.
    static int Logged(const std::string& call)
    {
        const std::vector<std::string> log = XcardDvdControlLog();
        return static_cast<int>(std::count(log.begin(), log.end(), call));
    }

    // The clock and the host are declared before the engines, so they outlive them; the engines
    // keep a pointer to the host.
    ManualClock clock;
    ThreadRecordingHost host;
    std::unique_ptr<DvdEngines> engines = std::make_unique<DvdEngines>(&host);
    // Points at one of the engines owned above; null until OpenDisc has run.
    DvdEngine* current = nullptr;
};

TEST_F(XcardDvdEngineTest, OpensTheDiscOnTheControlAndReadsItsTables)
{
    OpenAndWaitForStatus();
    EXPECT_EQ(MciCalls(MCI_OPEN), 0);
    const std::string folder = Ifo().substr(0, Ifo().rfind('/'));
    // The control is given the folder that holds the IFO, without a trailing slash, and a single
    // attempt is enough.
    EXPECT_EQ(ControlCalls("InitWithPath"), std::vector<std::string>{"InitWithPath " + folder});
    EXPECT_EQ(Logged("SetPreferredVideoMode 2"), 1);
    EXPECT_EQ(Logged("Play"), 1);

    ExpectTheDiscsStreamTexts(*current);
    EXPECT_FALSE(current->IsInMenu());

    // The times come from the control's status, which runs with the clock.
    clock.Advance(1500);
    // Zero stands for "no new status yet": the wait ends with the first status that carries a
    // later position.
    std::int64_t position = 0;
    std::int64_t duration = 0;
    WaitForStatus([&] {
        current->GetTimes(&position, &duration);
        return position != 0;
    });
    // Times are in units of 100 ns and move in whole seconds: 1500 ms of clock reads as one
    // second, 10'000'000, and the four-second title as 40'000'000.
    EXPECT_EQ(position, 10'000'000);
    EXPECT_EQ(duration, 40'000'000);
    std::wstring titleChapter;
    std::wstring elapsed;
    std::wstring total;
    current->GetPositionText(&titleChapter, &elapsed, &total);
    // The disc's second chapter starts at one second, so the advanced clock has left chapter 1.
    EXPECT_EQ(titleChapter, L"T:01 C:02");
    EXPECT_EQ(elapsed, L"00:00:01");
    EXPECT_EQ(total, L"00:00:04");
    float ratio = 0;
    EXPECT_TRUE(current->GetAspectRatio(&ratio));
    EXPECT_FLOAT_EQ(ratio, 1.3333334f);
    EXPECT_EQ(current->Reserved(0), E_NOTIMPL);

    current->Close();
    EXPECT_EQ(Logged("Stop"), 1);
    EXPECT_EQ(Logged("ReleaseDisc"), 1);
    // A closed engine is on no drive, not even on the root that every path lies under.
    EXPECT_FALSE(current->IsOnDrive(L"/"));
}

TEST_F(XcardDvdEngineTest, AControlThatRefusesThePathThreeTimesIsARegionErrorAndOtherFailuresFallBack)
{
    // The disc of no region: three attempts, a region error, and no MCI device.
    test_support::TemporaryFolder copy("lumaro-xcarddvd-region");
    const std::string noRegion = dvd_test::CopyWithoutRegions(Ifo(), copy.Path());
    ASSERT_FALSE(noRegion.empty());
    BOOL regionError = FALSE;
    EXPECT_FALSE(OpenDisc(&regionError, noRegion));
    EXPECT_TRUE(regionError);
    // The prefix match counts every attempt, whatever path was passed.
    EXPECT_EQ(ControlCalls("InitWithPath").size(), 3u);
    EXPECT_EQ(MciCalls(MCI_OPEN), 0);
    // After a region error the selection stays on the Xcard engine, where a fallback would have
    // moved it.
    EXPECT_EQ(current, engines->Choice().xcard);

    // A control that refuses the path three times for its own reasons: the same.
    ClearXcardDvdControlLog();
    // The number says how many of the next calls fail: 3 uses up every attempt, while 2 below
    // leaves the third to succeed.
    FailXcardDvdControlOperation("InitWithPath", 3);
    regionError = FALSE;
    EXPECT_FALSE(OpenDisc(&regionError));
    EXPECT_TRUE(regionError);
    EXPECT_EQ(MciCalls(MCI_OPEN), 0);

    // Refused twice, the third attempt opens the disc.
    ClearXcardDvdControlLog();
    FailXcardDvdControlOperation("InitWithPath", 2);
    regionError = FALSE;
    EXPECT_TRUE(OpenDisc(&regionError));
    EXPECT_EQ(ControlCalls("InitWithPath").size(), 3u);
    EXPECT_EQ(current, engines->Choice().xcard);
    current->Close();

    // Any other failure is no region error: the MCI device takes over.
    for (const char* failing : {"Play", "SetPreferredVideoMode", "SetCallback"}) {
        SCOPED_TRACE(failing);
        ClearMciCallLog();
        // One failure is enough, as these operations are not tried again. OpenDisc picks the
        // starting engine anew in each round, so the fallback of the round before does not carry
        // over.
        FailXcardDvdControlOperation(failing, 1);
        regionError = FALSE;
        // The opening as a whole succeeds, because the MCI engine took the disc; only current and
        // the device's log show the change.
        EXPECT_TRUE(OpenDisc(&regionError));
        EXPECT_FALSE(regionError);
        EXPECT_EQ(current, engines->Choice().mci);
        EXPECT_EQ(MciCalls(MCI_OPEN), 1);
        current->Close();
    }
}

TEST_F(XcardDvdEngineTest, SpeedCyclesSendTheirRatesToTheControl)
{
    OpenAndWaitForStatus();
    // From the middle of the title, so that no scan reaches either end.
    ASSERT_EQ(current->PlayChapterInTitle(1, 2), 0);
    // A step holds the operation, the one command it must send, and the number GetSpeed gives
    // afterwards: 2 to 4 for fast forward, 5 to 7 backwards, 8 to 10 for slow, and -1 for normal.
    struct Step {
        HRESULT (DvdEngine::*operation)();
        const char* command;
        int speed;
    };
    // The order matters, since each step starts at the speed the last one left. A cycle runs
    // through three rates and then back to normal. Changing between fast and slow does not pass
    // through normal: slow after ×2 or ×8 goes straight to 0.5, and fast after 0.5 starts again at
    // ×2.
    const Step steps[] = {
        {&DvdEngine::FastForward, "PlayForward 2", 2},      {&DvdEngine::FastForward, "PlayForward 4", 3},
        {&DvdEngine::FastForward, "PlayForward 8", 4},      {&DvdEngine::FastForward, "PlayForward 1", -1},
        {&DvdEngine::SlowForward, "PlayForward 0.5", 8},    {&DvdEngine::FastForward, "PlayForward 2", 2},
        {&DvdEngine::FastForward, "PlayForward 4", 3},      {&DvdEngine::FastForward, "PlayForward 8", 4},
        {&DvdEngine::SlowForward, "PlayForward 0.5", 8},    {&DvdEngine::SlowForward, "PlayForward 0.25", 9},
        {&DvdEngine::SlowForward, "PlayForward 0.125", 10}, {&DvdEngine::SlowForward, "PlayForward 1", -1},
        {&DvdEngine::PlayBackwards, "PlayBackward 2", 5},   {&DvdEngine::PlayBackwards, "PlayBackward 4", 6},
        {&DvdEngine::PlayBackwards, "PlayBackward 8", 7},   {&DvdEngine::PlayBackwards, "PlayForward 1", -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        ClearXcardDvdControlLog();
        EXPECT_EQ((current->*step.operation)(), S_OK);
        // The prefix covers both directions, so an extra command sent on the way to the new rate
        // would fail the comparison.
        EXPECT_EQ(ControlCalls("Play"), std::vector<std::string>{step.command});
        int speed = 0;
        current->GetSpeed(&speed);
        EXPECT_EQ(speed, step.speed);
    }
    // A chapter move goes back to normal speed first.
    current->FastForward();
    ClearXcardDvdControlLog();
    EXPECT_TRUE(current->NextChapter());
    EXPECT_EQ(ControlCalls("PlayForward"), std::vector<std::string>{"PlayForward 1"});
    EXPECT_EQ(Logged("NextChapter"), 1);
    EXPECT_EQ(current->GetPlayState(), 1);
    // The clock has not moved during the scans, so the disc was still in chapter 2.
    EXPECT_EQ(current->GetChapter(), 3);
}

TEST_F(XcardDvdEngineTest, ASeekGoesBackToNormalAndThePauseChangeWaitsForThePoll)
{
    OpenAndWaitForStatus();
    current->FastForward();
    current->FastForward();
    // The second call has gone from ×2 to ×4, which is play state 3.
    ASSERT_EQ(current->GetPlayState(), 3);
    current->Seek(20'000'000);
    // 20'000'000 units of 100 ns reach the control as whole seconds, here 2, which is where
    // chapter 3 starts.
    EXPECT_EQ(Logged("Seek 2"), 1);
    EXPECT_EQ(current->GetPlayState(), 1);
    EXPECT_EQ(current->GetChapter(), 3);
    // Asking also clears the mark, so each return to normal is told once.
    EXPECT_TRUE(current->TestBackToNormal());
    EXPECT_FALSE(current->TestBackToNormal());

    // Paused: the seek runs the control again, and the host hears of it at the poll.
    current->Pause();
    // A pause by the user is told to the host at once, unlike the resume by a seek below.
    ASSERT_EQ(host.Threads().size(), 1u);
    int speed = 0;
    current->GetSpeed(&speed);
    EXPECT_EQ(speed, 1);
    ClearXcardDvdControlLog();
    EXPECT_EQ(current->PlayAtTime(1, 1, 0, 0, 1), S_OK);
    EXPECT_EQ(ControlCalls("Seek"), std::vector<std::string>{"Seek 1"});
    EXPECT_EQ(Logged("Run"), 1);
    EXPECT_FALSE(current->IsPaused());
    // The engine already runs, but the host's count has not changed: the seek only leaves the news
    // for the next TestBackToNormal.
    EXPECT_EQ(host.Threads().size(), 1u);
    EXPECT_TRUE(current->TestBackToNormal());
    const std::vector<std::thread::id> threads = host.Threads();
    ASSERT_EQ(threads.size(), 2u);
    // The call to the host comes from the thread that polls, here the test's own.
    EXPECT_EQ(threads[1], std::this_thread::get_id());
}

TEST_F(XcardDvdEngineTest, TheControlsBackToNormalReportResetsTheSpeedOnItsThread)
{
    OpenAndWaitForStatus();
    current->FastForward();
    ASSERT_EQ(current->GetPlayState(), 2);
    // At ×2 the four-second title ends after two seconds of clock time.
    const std::uint64_t before = XcardDvdControlReports(XcardDvdReportBackToNormal);
    // 2500 ms at ×2 covers five seconds of a title of four, so the scan surely reaches the end.
    // The count was read before, so the report cannot slip past the wait.
    clock.Advance(2500);
    WaitForXcardDvdControlReports(XcardDvdReportBackToNormal, before + 1);
    EXPECT_EQ(current->GetPlayState(), 1);
    EXPECT_TRUE(current->TestBackToNormal());
    EXPECT_FALSE(current->TestBackToNormal());
    // No pause changed, and the host was never called from the control's thread.
    EXPECT_TRUE(host.Threads().empty());
}

TEST_F(XcardDvdEngineTest, StateSavesWithItsMarkerAndOnlyThatMarkerRestores)
{
    OpenAndWaitForStatus();
    ASSERT_EQ(current->PlayChapterInTitle(1, 3), 0);
    ComPtr<IStream> state;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, state.GetAddressOf()), S_OK);
    current->SaveState(state.Get());
    const LARGE_INTEGER start{};
    ULARGE_INTEGER size{};
    state->Seek(start, STREAM_SEEK_END, &size);
    // Four bytes of marker come before the control's own state.
    EXPECT_EQ(size.QuadPart, 4u + XcardDvdStateSize);
    state->Seek(start, STREAM_SEEK_SET, nullptr);
    std::uint32_t marker = 0;
    state->Read(&marker, sizeof marker, nullptr);
    // 2 marks a state of this engine.
    EXPECT_EQ(marker, 2u);

    // Moves away from the saved place, so that a restore that did nothing would be seen.
    ASSERT_EQ(current->PlayChapterInTitle(2, 1), 0);
    ASSERT_EQ(current->GetTitle(), 2);
    // The other engines' markers are ignored.
    for (std::uint32_t foreign : {1u, 3u}) {
        ComPtr<IStream> other;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, other.GetAddressOf()), S_OK);
        // The stream holds nothing after the marker, so the engine has to decide on those four
        // bytes alone.
        other->Write(&foreign, sizeof foreign, nullptr);
        other->Seek(start, STREAM_SEEK_SET, nullptr);
        ClearXcardDvdControlLog();
        current->RestoreState(other.Get());
        EXPECT_EQ(Logged("RestoreState"), 0);
    }
    // The marker was read above; the restore has to find it again at the start.
    state->Seek(start, STREAM_SEEK_SET, nullptr);
    current->RestoreState(state.Get());
    EXPECT_EQ(Logged("RestoreState"), 1);
    EXPECT_EQ(current->GetTitle(), 1);
    EXPECT_EQ(current->GetChapter(), 3);
}

TEST_F(XcardDvdEngineTest, PictureTvAndAspectOperationsReachTheCard)
{
    OpenAndWaitForStatus();
    ClearXcardDvdControlLog();
    EXPECT_EQ(current->SetBrightness(300), S_OK);
    EXPECT_EQ(current->SetSaturation(400), S_OK);
    EXPECT_EQ(current->SetContrast(600), S_OK);
    int value = 0;
    EXPECT_EQ(current->GetBrightness(&value), S_OK);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(current->GetSaturation(&value), S_OK);
    EXPECT_EQ(value, 400);
    EXPECT_EQ(current->GetContrast(&value), S_OK);
    EXPECT_EQ(value, 600);
    // 0x21 appears in the log in decimal, as 33.
    EXPECT_EQ(current->SetOutputFlags(0x21), S_OK);
    EXPECT_EQ(current->GetOutputFlags(&value), S_OK);
    EXPECT_EQ(value, 0x21);
    EXPECT_EQ(current->SetOutputIndex(2), S_OK);
    EXPECT_EQ(current->GetOutputIndex(&value), S_OK);
    EXPECT_EQ(value, 2);
    // Only the call is checked, which the log shows as "GetFrequency".
    EXPECT_EQ(current->GetTvStandard(&value), S_OK);
    // The aspect mode's 1 and 2 trade places on the card.
    EXPECT_EQ(current->SetAspectMode(1), S_OK);
    EXPECT_EQ(current->GetAspectMode(&value), S_OK);
    // Reading gives the card's own number and does not swap it back: 1 was set, 2 went to the
    // card, and 2 is returned.
    EXPECT_EQ(value, 2);
    // Mode 5 reaches the card as 0.
    EXPECT_EQ(current->SetAspectMode(5), S_OK);
    current->SetVolume(FALSE, 50);
    // With the first argument TRUE the level of 50 is ignored and the control gets -10000, which
    // is silence on DirectShow's scale.
    current->SetVolume(TRUE, 50);
    EXPECT_EQ(current->FrameStep(), S_OK);
    const std::vector<std::string> expected = {"SetBrightness 300",
                                               "SetSaturation 400",
                                               "SetContrast 600",
                                               "GetBrightness",
                                               "GetSaturation",
                                               "GetContrast",
                                               "SetOutputFlags 33",
                                               "GetOutputFlags",
                                               "SetHdtvMode 2",
                                               "GetHdtvMode",
                                               "GetFrequency",
                                               "SetAudioMode 2",
                                               "GetAudioMode",
                                               "SetAudioMode 0",
                                               "put_Volume -300",
                                               "put_Volume -10000",
                                               "Step 1"};
    // The whole log is compared, so an extra call, a missing one or a change of order fails too.
    EXPECT_EQ(XcardDvdControlLog(), expected);
}

TEST_F(XcardDvdEngineTest, MenusMoveTheDomainAndActivatePlaysTheChosenTitle)
{
    OpenAndWaitForStatus();
    EXPECT_EQ(current->ShowMenu(3), S_OK);
    // The menu's domain reaches the engine with a status report, not with the return of ShowMenu.
    WaitForStatus([&] { return current->IsInMenu(); });
    EXPECT_EQ(current->GetDomain(), static_cast<int>(XcardDvdDomainRootMenu));
    EXPECT_TRUE(current->MenuAction(dmkDown));
    // An unknown key does nothing and succeeds.
    EXPECT_TRUE(current->MenuAction(200));
    EXPECT_TRUE(current->MenuAction(dmkActivate));
    WaitForStatus([&] { return !current->IsInMenu(); });
    // The move down has chosen the button that leads to title 2; the disc had started in title 1.
    EXPECT_EQ(current->GetTitle(), 2);
    // Outside a menu the control refuses menu keys.
    EXPECT_FALSE(current->MenuAction(dmkUp));
}

TEST_F(XcardDvdEngineTest, TheControlShowsNoPictureToCapture)
{
    ComPtr<IBasicVideo> video;
    ASSERT_EQ(CoCreateInstance(CLSID_XcardDvdControl, nullptr, CLSCTX_INPROC_SERVER, IBasicVideo::Iid,
                               reinterpret_cast<void**>(video.GetAddressOf())),
              S_OK);
    LONG size = 0;
    // A null buffer asks only for the size of the image, and even that is refused.
    EXPECT_EQ(video->GetCurrentImage(&size, nullptr), E_FAIL);
}

} // namespace
