/*
 * Checks a framed window's geometry, topmost state and pointer against a real X server instead of
 * SDL's offscreen driver. The test has two roles: without the marker variable it starts its own
 * program again under xvfb-run, filtered to this one test, and judges that run by its exit status;
 * with the marker it does the window work. There xdotool reads and changes the window from outside
 * the process, and WaitForGeometry pumps messages until the server's view matches the wanted one.
 */
#include "platform/screen/Cursor.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/WindowPosition.h"
#include "support/ProgramRun.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// The test runs its own body again under xvfb-run, which gives that run a display of
// its own; this variable marks the run on the display.
constexpr const char* kOnDisplay = "LUMARO_TEST_ON_XVFB";

// The program's full path on PATH; empty when it is not installed.
std::string FindProgram(const std::string& name)
{
    // A shell is needed because "command" is built into it. The name goes into the command line
    // unquoted, so it has to be a plain program name.
    const test_support::ProgramOutput found = test_support::RunProgram("/bin/sh", {"-c", "command -v " + name});
    // Takes the first line only; without a newline, find gives npos and substr keeps the whole
    // output.
    std::string path = found.output.substr(0, found.output.find('\n'));
    return found.exitStatus == 0 ? path : std::string();
}

// The path of the running test program, read from Linux's /proc; empty when the link cannot be
// read.
std::string OwnProgram()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the length, and a result of
    // -1 becomes length 0.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Runs the current test again on a display of its own; its exit status.
test_support::ProgramOutput RunOnDisplay(const std::string& xvfbRun)
{
    // Null outside a running test, so this function may be called only from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The -a option lets xvfb-run pick a free server number, so that parallel runs do not collide.
    // The screen size given here is the one HostWindowOnTheDisplay expects of the virtual screen,
    // so the two must change together.
    return test_support::RunProgram(xvfbRun,
                                    {"-a", "-s", "-screen 0 1280x1024x24", "env", std::string(kOnDisplay) + "=1",
                                     OwnProgram(),
                                     std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
}

// The X server's view of a window: where it is and how large.
RECT XGeometry(const std::string& xdotool, unsigned long xWindow)
{
    // With --shell the answer comes as lines of the form NAME=number, which the loop below splits
    // at the equals sign.
    const test_support::ProgramOutput shell =
        test_support::RunProgram(xdotool, {"getwindowgeometry", "--shell", std::to_string(xWindow)});
    std::istringstream lines(shell.output);
    std::string line;
    std::map<std::string, LONG> values;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = static_cast<LONG>(std::strtol(line.c_str() + equals + 1, nullptr, 10));
    }
    // Turns position and size into edges: X=320 and WIDTH=640 give a right edge of 960. A name
    // missing from the output reads as 0, so a failed call gives an empty rectangle, which matches
    // no wanted one here.
    return RECT{values["X"], values["Y"], values["X"] + values["WIDTH"], values["Y"] + values["HEIGHT"]};
}

// Runs the window's messages until the X server shows the rectangle (and the extra
// condition holds), or a generous deadline passes; what the server showed last.
RECT WaitForGeometry(
    const std::string& xdotool, unsigned long xWindow, const RECT& wanted,
    const std::function<bool()>& also = [] { return true; })
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    RECT shown{};
    for (;;) {
        // Pumped before each look, because the window's own answers to the server's events may
        // still have to move it.
        PumpUntilQuiet();
        shown = XGeometry(xdotool, xWindow);
        // The deadline is checked after the comparison, so the server is asked at least once, and
        // the caller gets the last rectangle to compare and print.
        if ((SameRect(shown, wanted) && also()) || std::chrono::steady_clock::now() > deadline)
            return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Left and top, then width and height, as in "320,272 640x480", for failure messages.
std::string Describe(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left)
        + "x" + std::to_string(rect.bottom - rect.top);
}

// The host window's geometry on a real X server: a 640 x 480 client centred on the
// monitor, a user resize below the minimum undone through WM_SIZING, and the
// full-screen step (frame styles off, the monitor rectangle) and its way back.
void HostWindowOnTheDisplay(const std::string& xdotool)
{
    // No video driver is forced here, unlike in the offscreen tests; the X11 check below makes
    // sure SDL chose the real server.
    InstallScreenWindows();
    int sizings = 0;
    TestWindow host(kHostStyle, RECT{0, 0, 640, 480}, nullptr,
                    [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
                        if (message != WM_SIZING)
                            return std::nullopt;
                        ++sizings;
                        return KeepMinimumSize(wParam, reinterpret_cast<RECT*>(lParam));
                    });
    ASSERT_NE(host.Get(), nullptr);
    SDL_SysWMinfo info;
    // SDL fills the structure by the version found in it, so this must be set before the call.
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(GetTopLevelSdlWindow(host.Get()), &info), SDL_TRUE);
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const unsigned long xWindow = info.info.x11.window;

    MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(host.Get(), MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT screen = monitor.rcMonitor;
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);
    // On a 1280 x 1024 monitor at the origin this gives x = (1280 - 640) / 2 = 320 and y = (1024 -
    // 480) / 2 = 272.
    const int x = screen.left + (screen.right - screen.left - 640) / 2;
    const int y = screen.top + (screen.bottom - screen.top - 480) / 2;
    const RECT centred{x, y, x + 640, y + 480};
    SetWindowPos(host.Get(), nullptr, x, y, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(host.Get(), SW_SHOW);
    RECT shown = WaitForGeometry(xdotool, xWindow, centred);
    ASSERT_TRUE(SameRect(shown, centred)) << Describe(shown);

    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
    // stacking changes.
    SetWindowPos(host.Get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_NE(SDL_GetWindowFlags(GetTopLevelSdlWindow(host.Get())) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    SetWindowPos(host.Get(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(SDL_GetWindowFlags(GetTopLevelSdlWindow(host.Get())) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);

    // The pointer moves on the X server's screen.
    ASSERT_TRUE(SetCursorPos(x + 10, y + 20));
    POINT pointer{};
    ASSERT_TRUE(GetCursorPos(&pointer));
    EXPECT_EQ(pointer.x, x + 10);
    EXPECT_EQ(pointer.y, y + 20);

    // The resize comes from outside the process, as a user's would, and asks for less than the 640
    // x 480 minimum in both directions.
    ASSERT_EQ(test_support::RunProgram(xdotool, {"windowsize", std::to_string(xWindow), "500", "400"}).exitStatus, 0);
    // The wanted rectangle is the one the window already has, so geometry alone could match before
    // the resize arrives. Waiting for a WM_SIZING as well proves that it came and was undone.
    shown = WaitForGeometry(xdotool, xWindow, centred, [&] { return sizings > 0; });
    EXPECT_GT(sizings, 0);
    EXPECT_TRUE(SameRect(shown, centred)) << Describe(shown);
    // The window's own record has to agree with the server, not just the server with the wish.
    RECT kept{};
    GetWindowRect(host.Get(), &kept);
    EXPECT_TRUE(SameRect(kept, centred)) << Describe(kept);

    // Saved whole, so that the way back restores exactly these styles.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(host.Get(), GWL_STYLE));
    SetWindowLongPtrW(host.Get(), GWL_STYLE, static_cast<LONG_PTR>(style & ~kFrameStyles));
    SetWindowPos(host.Get(), HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    shown = WaitForGeometry(xdotool, xWindow, screen);
    EXPECT_TRUE(SameRect(shown, screen)) << Describe(shown);

    // The way back takes the same order as the way in: styles first, then the rectangle.
    SetWindowLongPtrW(host.Get(), GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowPos(host.Get(), HWND_NOTOPMOST, centred.left, centred.top, 640, 480, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    shown = WaitForGeometry(xdotool, xWindow, centred);
    EXPECT_TRUE(SameRect(shown, centred)) << Describe(shown);
    GetWindowRect(host.Get(), &kept);
    EXPECT_TRUE(SameRect(kept, centred)) << Describe(kept);
}

TEST(RealScreenTest, HostWindowGeometryOnAnXServer)
{
    // The inner run, already on its display. A missing xdotool fails the test here, whereas a
    // missing xvfb-run below only skips it.
    if (std::getenv(kOnDisplay) != nullptr) {
        const std::string xdotool = FindProgram("xdotool");
        ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
        HostWindowOnTheDisplay(xdotool);
        return;
    }
    const std::string xvfbRun = FindProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): no X server to run the windows on";
    const test_support::ProgramOutput run = RunOnDisplay(xvfbRun);
    // xvfb-run passes on the exit status of the program it ran, so a failed check inside fails
    // this test, with the inner run's output as the message.
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
}

}
