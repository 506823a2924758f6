// The frame's timers on the manual clock: nothing before rendering is enabled, the ticks
// of the engine and the player, the attract demo, the screen-saver event, the cursor's
// auto-hide and the Direct3D device's recovery and failure.
#include "FrameRigHelpers.h"
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/settings/MainSettings.h"
#include "idl/Vmsg.h"
#include "platform/d3d/D3D9Types.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/d3d/Direct3DDevice.h"
#include "support/ChildProcess.h"
#include "support/XServerRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using frame_test::FrameRig;
using frame_test::RigOptions;
using frame_test::WindowPixel;

std::vector<std::string> Commands(const std::vector<std::string>& log)
{
    std::vector<std::string> commands;
    for (const std::string& line : log)
        if (line.find(" OnMessage ") != std::string::npos)
            commands.push_back(line);
    return commands;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Runs the overlay tick timer `count` times and gives the commands the pages received.
std::vector<std::string> OverlayTicks(FrameRig& rig, int count)
{
    for (int tick = 0; tick < count; ++tick)
        rig.Send(WM_TIMER, FullScreenFrame::kOverlayTickTimer);
    return Commands(rig.TakeLog());
}

class ScreenSaverTimeout {
public:
    explicit ScreenSaverTimeout(DWORD minutes) : saved_(Settings::MainProcessRecord().screenSaverTimeoutMinute)
    {
        Settings::MainProcessRecord().screenSaverTimeoutMinute = minutes;
    }
    ~ScreenSaverTimeout() { Settings::MainProcessRecord().screenSaverTimeoutMinute = saved_; }
    ScreenSaverTimeout(const ScreenSaverTimeout&) = delete;
    ScreenSaverTimeout& operator=(const ScreenSaverTimeout&) = delete;

private:
    DWORD saved_;
};

TEST(FrameTimersTest, TimersWaitForRenderingThenDriveTheEngineAndThePlayer)
{
    FrameRig rig(RigOptions{});
    for (UINT_PTR id : {FullScreenFrame::kLayoutTimer, FullScreenFrame::kOverlayTickTimer,
                        FullScreenFrame::kPlayerTimer, FullScreenFrame::kFullScreenAgainTimer})
        rig.Send(WM_TIMER, id);
    rig.Advance(1000);
    EXPECT_TRUE(rig.player.Take().empty());
    EXPECT_TRUE(rig.TakeLog().empty());

    rig.Send(FullScreenFrame::kEnableRenderingMessage);
    rig.player.Take();
    rig.TakeLog();
    // The window timers run on the manual clock: 66 ms brings one overlay tick.
    rig.Advance(66);
    EXPECT_EQ(rig.player.Take(), std::vector<std::string>{"Tick 66"});
    EXPECT_EQ(CountOf(rig.TakeLog(), "main OnTimeElapsed 66"), 1u);
    rig.Advance(34);
    EXPECT_EQ(rig.player.Count("PollDiscTimers"), 1u);

    // A size change lays the engines out again 100 ms later and fits the video.
    rig.player.Take();
    rig.Send(WM_SIZE);
    rig.Advance(99);
    EXPECT_EQ(rig.player.Count("FitVideoWindow"), 0u);
    rig.Advance(1);
    EXPECT_EQ(rig.player.Count("FitVideoWindow"), 1u);
}

// The overlay method's picture is painted into the window at each tick where the page
// drew something anew, except while the frame is minimised: a page drawn anew then is
// painted at the first tick after. Monitors are there only on an X server.
TEST(FrameTimersTest, AMinimisedFrameDoesNotCompose)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    FrameRig rig(RigOptions{.onScreen = true});
    const HWND window = rig.frame->Window();
    rig.frame->EnableRendering();
    EXPECT_EQ(WindowPixel(window, 10, 10, true), 0xFF000000u) << "an empty page composes to black";
    rig.frame->SetMinimized(TRUE);
    rig.engine->Frame().InvalidateLayers();
    rig.Send(WM_TIMER, FullScreenFrame::kOverlayTickTimer);
    EXPECT_EQ(WindowPixel(window, 10, 10), 0u);
    EXPECT_EQ(rig.player.Count("Tick 66"), 1u) << "the player ticks all the same";
    rig.frame->SetMinimized(FALSE);
    rig.Send(WM_TIMER, FullScreenFrame::kOverlayTickTimer);
    EXPECT_EQ(WindowPixel(window, 10, 10), 0xFF000000u);
}

TEST(FrameTimersTest, TheDemoStepsOncePerSecondAndStartsOver)
{
    FrameRig rig(RigOptions{.demoTimeout = 2});
    rig.frame->EnableRendering();
    rig.Go("sub");
    for (LONG code : {LONG{vmsgUp}, LONG{0}, LONG{vmsgDown}})
        rig.frame->AddDemoMessage(code);
    rig.TakeLog();

    // 31 ticks of 66 ms pass two whole seconds; each step then takes 16 ticks (1056 ms).
    EXPECT_TRUE(OverlayTicks(rig, 30).empty());
    const std::vector<std::string> start{"sub OnMessage 23", "sub OnMessage 23"};
    EXPECT_EQ(OverlayTicks(rig, 1), start);
    EXPECT_EQ(rig.CurrentPage(), "main") << "the demo starts on the bottom page";
    EXPECT_EQ(OverlayTicks(rig, 16), std::vector<std::string>{"main OnMessage 4"});
    EXPECT_TRUE(OverlayTicks(rig, 16).empty()) << "an entry of 0 sends nothing";
    EXPECT_EQ(OverlayTicks(rig, 16), std::vector<std::string>{"main OnMessage 5"});
    EXPECT_EQ(OverlayTicks(rig, 16), (std::vector<std::string>{"main OnMessage 23", "main OnMessage 23"}));
    EXPECT_EQ(OverlayTicks(rig, 16), std::vector<std::string>{"main OnMessage 4"});

    // Input stops it: the next second passes without a step.
    BOOL handled = FALSE;
    rig.frame->OnCommand(vmsgLeft, &handled);
    EXPECT_EQ(OverlayTicks(rig, 16), std::vector<std::string>{"main OnMessage 2"});
}

TEST(FrameTimersTest, AnEmptyDemoScriptNeverStarts)
{
    FrameRig rig(RigOptions{.demoTimeout = 1});
    rig.frame->EnableRendering();
    rig.TakeLog();
    rig.frame->OnIdleTick(600000);
    rig.frame->OnIdleTick(1000);
    EXPECT_TRUE(Commands(rig.TakeLog()).empty());
}

TEST(FrameTimersTest, TheScreenSaverEventNeedsAnIdleFullScreenAndAPlayerThatAllowsIt)
{
    struct Case {
        const char* name;
        DWORD minutes;
        bool fullScreen;
        BOOL allowed;
    };
    const Case cases[] = {
        {"no time-out", 0, true, TRUE},
        {"windowed", 1, false, TRUE},
        {"video playing", 1, true, FALSE},
        {"idle full screen", 1, true, TRUE},
    };
    const std::string event = "main OnEvent player.startscreensaver";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScreenSaverTimeout timeout(each.minutes);
        FrameRig rig(RigOptions{.fullScreen = each.fullScreen});
        rig.player.quiet = each.allowed;
        rig.frame->OnIdleTick(59999);
        EXPECT_EQ(CountOf(rig.TakeLog(), event), 0u);
        rig.frame->OnIdleTick(1);
        const bool fires = each.minutes > 0 && each.fullScreen && each.allowed;
        EXPECT_EQ(CountOf(rig.TakeLog(), event), fires ? 1u : 0u);
        if (fires) {
            // Again on every tick until input arrives.
            rig.frame->OnIdleTick(66);
            rig.frame->OnIdleTick(66);
            EXPECT_EQ(CountOf(rig.TakeLog(), event), 2u);
            BOOL handled = FALSE;
            rig.frame->OnCommand(vmsgUp, &handled);
            rig.frame->OnIdleTick(66);
            EXPECT_EQ(CountOf(rig.TakeLog(), event), 0u);
            continue;
        }
        // The failed condition kept the idle time at zero: a minute must pass again.
        Settings::MainProcessRecord().screenSaverTimeoutMinute = 1;
        rig.player.quiet = TRUE;
        if (!each.fullScreen)
            rig.frame->SetFullScreen(TRUE, FALSE, FALSE);
        rig.frame->OnIdleTick(1);
        EXPECT_EQ(CountOf(rig.TakeLog(), event), 0u);
        rig.frame->OnIdleTick(59999);
        EXPECT_EQ(CountOf(rig.TakeLog(), event), 1u);
    }
}

TEST(FrameTimersTest, FiveQuietSecondsHideTheCursor)
{
    FrameRig rig(RigOptions{});
    rig.frame->ShowCursor(TRUE);
    const int shown = FrameRig::CursorCount();
    rig.frame->OnIdleTick(4999);
    EXPECT_EQ(FrameRig::CursorCount(), shown);
    rig.frame->OnIdleTick(1);
    EXPECT_EQ(FrameRig::CursorCount(), shown - 1);
    // A size change does not bring it back; showing it again does, once.
    rig.Send(WM_SIZE);
    rig.frame->OnIdleTick(10000);
    EXPECT_EQ(FrameRig::CursorCount(), shown - 1);
    rig.frame->ShowCursor(TRUE);
    rig.frame->ShowCursor(TRUE);
    EXPECT_EQ(FrameRig::CursorCount(), shown);
}

// The Direct3D display method on the surfaceless platform, in a child process: a lost
// device comes back through full screen when full screen and through a reset otherwise;
// running out of video memory closes the program and stops the device work.
int RunDeviceRecoveryChild()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    for (bool fullScreen : {true, false}) {
        FrameRig rig(RigOptions{.mode = osmVMR9, .fullScreen = fullScreen});
        rig.frame->EnableRendering();
        ComPtr<IDirect3DDevice9> device;
        if (FAILED(rig.frame->GetDevice(device.GetAddressOf())) || !device)
            return d3d_test::Failed(10, "no device");
        rig.Send(WM_TIMER, FullScreenFrame::kDirect3DTickTimer);
        if (rig.player.Count("Tick 66") != 1)
            return d3d_test::Failed(11, "the Direct3D tick");
        SimulateDeviceLossForTests(device.Get());
        device.Reset();
        rig.player.Take();
        rig.Send(WM_TIMER, FullScreenFrame::kDeviceCheckTimer);
        const bool notTopmost = (rig.frame->Mode() & FullScreenFrame::kNotTopmostBit) != 0;
        if (notTopmost != fullScreen || (rig.player.Count("FitVideoWindow") == 1) != fullScreen)
            return d3d_test::Failed(12, "full screen is entered again only when full screen");
        if (rig.player.Count("HaltGraph") != 1 || rig.player.Count("ResumeGraph 7") != 1)
            return d3d_test::Failed(13, "the reset holds the player's graph");
        rig.player.Take();
        rig.Send(WM_TIMER, FullScreenFrame::kDirect3DTickTimer);
        if (rig.player.Count("Tick 66") != 1)
            return d3d_test::Failed(14, "the tick after the reset");
    }

    FrameRig rig(RigOptions{.mode = osmVMR9});
    rig.frame->EnableRendering();
    rig.frame->OnDisplayFailure(E_FAIL);
    if (rig.frame->HasDisplayFailed())
        return d3d_test::Failed(20, "another failure is no display failure");
    rig.frame->OnDisplayFailure(D3DERR_OUTOFVIDEOMEMORY);
    const std::vector<UINT> messages = rig.TakeHostMessages();
    if (!rig.frame->HasDisplayFailed() || std::count(messages.begin(), messages.end(), WM_CLOSE) != 1)
        return d3d_test::Failed(21, "out of video memory closes the program");
    rig.player.Take();
    rig.frame->ResetDevice(TRUE);
    rig.Send(WM_TIMER, FullScreenFrame::kDeviceCheckTimer);
    rig.Send(WM_TIMER, FullScreenFrame::kDirect3DTickTimer);
    if (!rig.player.Take().empty())
        return d3d_test::Failed(22, "the device work stops after the failure");
    return ChildOk;
}

// In a suite of its own: it forks, and its process must run no threads of other cases.
TEST(FrameDeviceCheckTest, TheDeviceCheckRecoversALostDeviceAndAFailureClosesTheProgram)
{
    EXPECT_EQ(RunChild(RunDeviceRecoveryChild), ChildOk);
}

// The Direct3D display method on the surfaceless platform, in a child process: the
// frame's ticks over a page that settled compose nothing and the render thread presents
// nothing; another page is composed; an exposed window is presented again at once.
int RunIdleDirect3DChild()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    constexpr char kButtonPage[] =
        "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='button'><controls>"
        "<c:button id='button' pos='20,20' size='100,40'/></controls><layout><group id='root' root='yes' "
        "size='640,480' resize='both'><control id='button'/></group></layout></page>\n";
    FrameRig rig(RigOptions{.mode = osmVMR9, .mainPage = kButtonPage});
    rig.engine->ShowOSD(VARIANT_TRUE);
    rig.frame->EnableRendering();
    ComPtr<ID3DPresenter> chain;
    if (FAILED(rig.frame->Presenter(chain.GetAddressOf())) || !chain)
        return d3d_test::Failed(10, "no presenter");
    const auto& presenter = *static_cast<D3DPresenter*>(chain.Get());
    // Ticks (66 ms of the frame's clock each) until five in a row composed nothing.
    const auto settle = [&] {
        for (int tick = 0, quiet = 0; tick < 200 && quiet < 5; ++tick) {
            const DWORD composed = presenter.InterfaceComposeCount();
            rig.Advance(66);
            quiet = presenter.InterfaceComposeCount() == composed ? quiet + 1 : 0;
        }
    };
    // The render thread, woken by the clock, presents what was composed.
    const auto presented = [&](DWORD frames) {
        for (int wait = 0; wait < 1000 && presenter.FrameCount() < frames; ++wait) {
            rig.Advance(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return presenter.FrameCount() >= frames;
    };
    settle();
    const DWORD composed = presenter.InterfaceComposeCount();
    if (composed == 0 || !presented(1))
        return d3d_test::Failed(11, "the page was never shown");
    const DWORD frames = presenter.FrameCount();
    for (int tick = 0; tick < 10; ++tick)
        rig.Advance(66);
    if (presenter.InterfaceComposeCount() != composed)
        return d3d_test::Failed(12, "a page that did not change was composed again");
    rig.Send(WM_PAINT);
    if (!presented(frames + 1) || presenter.FrameCount() != frames + 1) {
        std::fprintf(stderr, "%lu frames after the expose, %lu before the idle ticks\n",
                     static_cast<unsigned long>(presenter.FrameCount()), static_cast<unsigned long>(frames));
        return d3d_test::Failed(13, "the idle ticks presented frames, or the expose none");
    }
    if (presenter.InterfaceComposeCount() != composed)
        return d3d_test::Failed(14, "the expose composed the page");
    rig.Go("sub");
    rig.Advance(66);
    if (presenter.InterfaceComposeCount() == composed || !presented(frames + 2))
        return d3d_test::Failed(15, "another page was not shown");
    return ChildOk;
}

TEST(FrameIdleTest, TheDirect3DFrameShowsOnlyWhatChangedAndAnExposedWindowAgain)
{
    EXPECT_EQ(RunChild(RunIdleDirect3DChild), ChildOk);
}

} // namespace
