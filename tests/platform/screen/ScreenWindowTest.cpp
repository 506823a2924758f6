/*
 * Checks how top-level windows map onto SDL windows: which of them get one, and how place, styles,
 * full screen, user sizing and hit tests carry over. Most tests change one side, pump the messages
 * and compare both views, the emulated one through WindowRect and SDL's own through SdlRect.
 * Recording procedures show which messages the change caused. All of it runs on SDL's offscreen
 * driver, set up by OffscreenTest.
 */
#include "platform/screen/Monitors.h"
#include "platform/screen/ScreenEvents.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/WindowPosition.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace {

// Exactly the 640 x 480 minimum that KeepMinimumSize holds, so that a drag inwards from here has
// to be undone.
constexpr RECT kPlace{100, 50, 740, 530};

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The place as SDL reports it, turned from position and size into edges so that it compares
// directly with WindowRect.
RECT SdlRect(HWND window)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(GetTopLevelSdlWindow(window), &x, &y);
    SDL_GetWindowSize(GetTopLevelSdlWindow(window), &width, &height);
    return RECT{x, y, x + width, y + height};
}

// The rectangle of the monitor nearest the window. The structure's size has to be filled in before
// the call, which is why it comes first in the initialiser.
RECT PrimaryMonitor(HWND window)
{
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    EXPECT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
    return info.rcMonitor;
}

// SDL_WINDOW_FULLSCREEN_DESKTOP is made of more than one bit and includes plain
// SDL_WINDOW_FULLSCREEN, so the whole mask is compared; a test for non-zero would accept the other
// mode too.
bool IsSdlFullScreen(HWND window)
{
    return (SDL_GetWindowFlags(GetTopLevelSdlWindow(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP)
        == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

using ScreenWindowTest = OffscreenTest;

TEST_F(ScreenWindowTest, FramedTopLevelWindowsAreOnScreenAndOthersAreNot)
{
    // Created without WS_VISIBLE, so the SDL window exists from the start but is hidden until
    // ShowWindow.
    TestWindow host(kHostStyle, kPlace, nullptr);
    ASSERT_NE(host.Get(), nullptr);
    SDL_Window* sdlWindow = GetTopLevelSdlWindow(host.Get());
    ASSERT_NE(sdlWindow, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(sdlWindow);
    EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    // SDL draws no border although the style has a sizing frame, so the client area is as large as
    // the window: 740 - 100 = 640 by 530 - 50 = 480.
    EXPECT_NE(flags & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_TRUE(SameRect(WindowRect(host.Get()), kPlace));
    EXPECT_TRUE(SameRect(SdlRect(host.Get()), kPlace));
    RECT client{};
    ASSERT_TRUE(GetClientRect(host.Get(), &client));
    EXPECT_TRUE(SameRect(client, RECT{0, 0, 640, 480}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host.Get(), GWL_STYLE)), kHostStyle);

    ShowWindow(host.Get(), SW_SHOW);
    EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN, 0u);
    // Showing the window is also seen in its style, where WS_VISIBLE is added and nothing else
    // changes.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host.Get(), GWL_STYLE)), kHostStyle | WS_VISIBLE);

    // A child lies inside its parent's SDL window, in the parent's client coordinates.
    TestWindow child(WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 70}, host.Get());
    EXPECT_EQ(GetTopLevelSdlWindow(child.Get()), sdlWindow);
    // The child's place plus the host's origin: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_TRUE(SameRect(WindowRect(child.Get()), RECT{110, 70, 210, 120}));
    // A pop-up without a frame (a service's or a dialog's hidden window) stays off screen.
    TestWindow hidden(WS_POPUP, RECT{0, 0, 0, 0}, nullptr);
    EXPECT_NE(hidden.Get(), nullptr);
    EXPECT_EQ(GetTopLevelSdlWindow(hidden.Get()), nullptr);
}

// SDL's offscreen driver has no always-on-top (the test on a real display looks at it).
TEST_F(ScreenWindowTest, TopmostIsKeptInTheExtendedStyle)
{
    TestWindow host(kHostStyle, kPlace, nullptr);
    // The zeros are not a place or size, as the two flags leave both alone; the last check
    // confirms that the window stayed put.
    ASSERT_TRUE(SetWindowPos(host.Get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_NE(GetWindowLongPtrW(host.Get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    ASSERT_TRUE(SetWindowPos(host.Get(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetWindowLongPtrW(host.Get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(SameRect(WindowRect(host.Get()), kPlace));
}

TEST_F(ScreenWindowTest, FullScreenNeedsBothTheFrameGoneAndTheMonitorRectangle)
{
    TestWindow host(kHostStyle | WS_VISIBLE, kPlace, nullptr);
    const RECT monitor = PrimaryMonitor(host.Get());
    // Read from the window, so it includes WS_VISIBLE. Taking away kFrameStyles leaves that bit,
    // and the window stays visible throughout.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(host.Get(), GWL_STYLE));

    // The monitor rectangle alone, with the sizing frame, is a large window.
    SetWindowPos(host.Get(), HWND_TOPMOST, monitor.left, monitor.top, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    EXPECT_FALSE(IsSdlFullScreen(host.Get()));
    // Back to the small rectangle, so that the next step changes the styles alone.
    SetWindowPos(host.Get(), HWND_NOTOPMOST, kPlace.left, kPlace.top, 640, 480, SWP_NOACTIVATE);

    // The full-screen step: styles first, then the monitor rectangle.
    SetWindowLongPtrW(host.Get(), GWL_STYLE, static_cast<LONG_PTR>(style & ~kFrameStyles));
    // Without the frame, a window of 640 x 480 is still not full screen; it takes the rectangle
    // below to complete the pair.
    EXPECT_FALSE(IsSdlFullScreen(host.Get()));
    SetWindowPos(host.Get(), HWND_TOPMOST, monitor.left, monitor.top, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    PumpUntilQuiet();
    EXPECT_TRUE(IsSdlFullScreen(host.Get()));
    EXPECT_TRUE(SameRect(WindowRect(host.Get()), monitor));

    // Giving the styles back leaves full screen; so does another rectangle.
    SetWindowLongPtrW(host.Get(), GWL_STYLE, static_cast<LONG_PTR>(style));
    // The style change is enough by itself, with no SetWindowPos after it.
    EXPECT_FALSE(IsSdlFullScreen(host.Get()));
    SetWindowLongPtrW(host.Get(), GWL_STYLE, static_cast<LONG_PTR>(style & ~kFrameStyles));
    // The window still has the monitor's rectangle, so removing the frame again makes it full
    // screen at once. The state is worked out anew after a change of either condition, in
    // whichever order they come.
    EXPECT_TRUE(IsSdlFullScreen(host.Get()));
    SetWindowPos(host.Get(), HWND_NOTOPMOST, kPlace.left, kPlace.top, 640, 480, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    PumpUntilQuiet();
    EXPECT_FALSE(IsSdlFullScreen(host.Get()));
    EXPECT_TRUE(SameRect(WindowRect(host.Get()), kPlace));
    // SDL's window has to return to the old place as well, not only the emulated record of it.
    EXPECT_TRUE(SameRect(SdlRect(host.Get()), kPlace));
}

TEST_F(ScreenWindowTest, MovesSizesAndShowStatesTellTheProcedure)
{
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, kPlace, nullptr, Recorder(&seen, {WM_MOVE, WM_SIZE}));
    PumpUntilQuiet();
    // Drops what creating and showing the window recorded, so the list starts with the move below.
    seen.clear();
    const HWND window = host.Get();

    // One call that changes both place and size gives two messages, WM_MOVE before WM_SIZE.
    SetWindowPos(window, nullptr, 200, 100, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    // Minimising tells the procedure a size of 0 and no move; restoring brings back 800 x 600,
    // again without a move.
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    PumpUntilQuiet();
    const std::vector<SeenMessage> expected{
        {window, WM_MOVE, 0, MakePointParam(200, 100)},
        {window, WM_SIZE, SIZE_RESTORED, MakePointParam(800, 600)},
        {window, WM_SIZE, SIZE_MINIMIZED, 0},
        {window, WM_SIZE, SIZE_RESTORED, MakePointParam(800, 600)},
    };
    EXPECT_EQ(seen, expected);

    WINDOWPLACEMENT placement{sizeof(WINDOWPLACEMENT), 0, 0, {}, {}, {}};
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    // Edges and not sizes: 200 + 800 = 1000 and 100 + 600 = 700.
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, RECT{200, 100, 1000, 700}));
    placement.rcNormalPosition = kPlace;
    // The structure read above goes back with only its rectangle changed, so the window moves and
    // its show state stays normal.
    ASSERT_TRUE(SetWindowPlacement(window, &placement));
    EXPECT_TRUE(SameRect(WindowRect(window), kPlace));
}

// The user drags an edge or corner (SDL reports the window's new place and size); the
// procedure keeps the client area at least 640 x 480.
struct DragCase {
    // Each case gives the rectangle SDL is set to, the edge the procedure should be told, and the
    // place where both views should end.
    const char* name;
    RECT dragged;
    WPARAM edge;
    RECT corrected;
};

TEST_F(ScreenWindowTest, UserSizesAreOfferedAsSizingAndCorrected)
{
    // The edge has to be found by comparing with kPlace: {240, 50, 740, 530} differs only on the
    // left, so it is WMSZ_LEFT, and the correction moves left back to 740 - 640 = 100. The last
    // case is 740 x 550, above the minimum, and has to stay as dragged.
    const DragCase cases[] = {
        {"left edge to 500 wide", {240, 50, 740, 530}, WMSZ_LEFT, {100, 50, 740, 530}},
        {"right edge to 500 wide", {100, 50, 600, 530}, WMSZ_RIGHT, {100, 50, 740, 530}},
        {"top edge to 400 high", {100, 130, 740, 530}, WMSZ_TOP, {100, 50, 740, 530}},
        {"bottom-right corner", {100, 50, 600, 450}, WMSZ_BOTTOMRIGHT, {100, 50, 740, 530}},
        {"top-left corner", {240, 130, 740, 530}, WMSZ_TOPLEFT, {100, 50, 740, 530}},
        {"bottom-left corner, larger", {0, 50, 740, 600}, WMSZ_BOTTOMLEFT, {0, 50, 740, 600}},
    };
    for (const DragCase& drag : cases) {
        SCOPED_TRACE(drag.name);
        std::vector<WPARAM> edges;
        // A new window for each case, so that every drag starts from kPlace.
        TestWindow host(kHostStyle | WS_VISIBLE, kPlace, nullptr,
                        [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
                            if (message != WM_SIZING)
                                return std::nullopt;
                            edges.push_back(wParam);
                            return KeepMinimumSize(wParam, reinterpret_cast<RECT*>(lParam));
                        });
        PumpUntilQuiet();
        SDL_Window* sdlWindow = GetTopLevelSdlWindow(host.Get());
        // A drag from the left or top changes both position and size, which takes two SDL calls.
        // No messages are pumped between them, so the procedure sees the finished rectangle.
        SDL_SetWindowPosition(sdlWindow, drag.dragged.left, drag.dragged.top);
        SDL_SetWindowSize(sdlWindow, drag.dragged.right - drag.dragged.left, drag.dragged.bottom - drag.dragged.top);
        PumpUntilQuiet();
        // Exactly one WM_SIZING: the two SDL calls count as one drag, and putting the window back
        // must not be taken for another.
        EXPECT_EQ(edges, std::vector<WPARAM>{drag.edge});
        EXPECT_TRUE(SameRect(WindowRect(host.Get()), drag.corrected));
        // The correction has to reach SDL's window too, or the two views would drift apart.
        EXPECT_TRUE(SameRect(SdlRect(host.Get()), drag.corrected));
    }
}

// The window's answer to WM_NCHITTEST (the child's first, HTTRANSPARENT passing to the
// parent) becomes SDL's drag or resize area.
TEST_F(ScreenWindowTest, HitTestsBecomeSdlAreas)
{
    struct HitCase {
        // The answers given by the child and the parent, and the SDL area that should come of
        // them.
        LRESULT child;
        LRESULT parent;
        SDL_HitTestResult area;
    };
    // In the last two rows the child answers for itself, so the parent's answer must not matter: a
    // child's HTCAPTION drags although the parent says HTCLIENT, and a child's HTCLIENT stays
    // normal although the parent says HTCAPTION.
    const HitCase cases[] = {
        {HTTRANSPARENT, HTCAPTION, SDL_HITTEST_DRAGGABLE},
        {HTTRANSPARENT, HTBOTTOMRIGHT, SDL_HITTEST_RESIZE_BOTTOMRIGHT},
        {HTTRANSPARENT, HTLEFT, SDL_HITTEST_RESIZE_LEFT},
        {HTTRANSPARENT, HTRIGHT, SDL_HITTEST_RESIZE_RIGHT},
        {HTTRANSPARENT, HTTOP, SDL_HITTEST_RESIZE_TOP},
        {HTTRANSPARENT, HTBOTTOM, SDL_HITTEST_RESIZE_BOTTOM},
        {HTTRANSPARENT, HTTOPLEFT, SDL_HITTEST_RESIZE_TOPLEFT},
        {HTTRANSPARENT, HTTOPRIGHT, SDL_HITTEST_RESIZE_TOPRIGHT},
        {HTTRANSPARENT, HTBOTTOMLEFT, SDL_HITTEST_RESIZE_BOTTOMLEFT},
        {HTTRANSPARENT, HTCLIENT, SDL_HITTEST_NORMAL},
        {HTCAPTION, HTCLIENT, SDL_HITTEST_DRAGGABLE},
        {HTCLIENT, HTCAPTION, SDL_HITTEST_NORMAL},
    };
    // The procedures below capture these by reference, so each case changes the answers without
    // making new windows.
    LRESULT childAnswer = HTCLIENT;
    LRESULT parentAnswer = HTCLIENT;
    std::vector<LPARAM> points;
    TestWindow host(kHostStyle | WS_VISIBLE, kPlace, nullptr,
                    [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                        if (message != WM_NCHITTEST)
                            return std::nullopt;
                        points.push_back(lParam);
                        return parentAnswer;
                    });
    TestWindow child(WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 40}, host.Get(),
                     [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                         return message == WM_NCHITTEST ? std::optional<LRESULT>(childAnswer) : std::nullopt;
                     });
    SDL_Window* sdlWindow = GetTopLevelSdlWindow(host.Get());
    // Inside the child, which covers the top 40 rows of the host.
    const SDL_Point inChild{20, 10};
    for (const HitCase& hit : cases) {
        childAnswer = hit.child;
        parentAnswer = hit.parent;
        EXPECT_EQ(HitTestScreenWindow(sdlWindow, &inChild, nullptr), hit.area) << hit.child << " " << hit.parent;
    }
    // Outside the child the parent answers alone, with the point on the screen.
    points.clear();
    // The list was emptied first because every HTTRANSPARENT case above also asked the parent and
    // recorded its point.
    parentAnswer = HTBOTTOMRIGHT;
    // Below the child's strip, in the host's client coordinates; on the screen it is 630 + 100 =
    // 730 and 470 + 50 = 520.
    const SDL_Point corner{630, 470};
    EXPECT_EQ(HitTestScreenWindow(sdlWindow, &corner, nullptr), SDL_HITTEST_RESIZE_BOTTOMRIGHT);
    EXPECT_EQ(points, std::vector<LPARAM>{MakePointParam(730, 520)});
}

}
