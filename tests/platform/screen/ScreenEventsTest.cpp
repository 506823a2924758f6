/*
 * Checks how SDL's input and window events turn into window messages, and how drawing reaches the
 * window's surface. The tests push made-up events into SDL's queue; the message calls
 * (PumpUntilQuiet, GetMessageW, PeekMessageW) take them out, and the windows' procedures record
 * what arrives. Routing depends on the capture and focus at the time an event is taken, not when
 * it is pushed, so the tests pump before changing either.
 */
#include "platform/kernel/Wait.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Focus.h"
#include "platform/screen/Painting.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A 640 x 480 client area with its origin at (100, 50); adding that origin turns the host's client
// points into screen points.
constexpr RECT kHostPlace{100, 50, 740, 530};

// Children share their top-level window's SDL window, so this accepts either kind of handle.
Uint32 SdlId(HWND window)
{
    return SDL_GetWindowID(GetTopLevelSdlWindow(window));
}

void PushWindowEvent(HWND window, Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlId(window);
    event.window.event = kind;
    SDL_PushEvent(&event);
}

// The point is in the SDL window's coordinates, which are the host's client coordinates, whichever
// child lies there. A clicks value of 2 makes the press a double-click.
void PushButton(HWND window, Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = SdlId(window);
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

using ScreenEventsTest = OffscreenTest;

TEST_F(ScreenEventsTest, MouseGoesToTheDeepestVisibleChildOrTheCaptureInClientCoordinates)
{
    const std::vector<UINT> mouse{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MOUSEWHEEL};
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr, Recorder(&seen, mouse));
    TestWindow panel(WS_CHILD | WS_VISIBLE, RECT{100, 100, 300, 300}, host.Get(), Recorder(&seen, mouse));
    TestWindow button(WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, panel.Get(), Recorder(&seen, mouse));
    // Lies over the whole host but is not visible; if hidden windows were not passed over, it
    // would take the presses below.
    TestWindow hiddenCover(WS_CHILD, RECT{0, 0, 640, 480}, host.Get(), Recorder(&seen, mouse));
    PumpUntilQuiet();
    seen.clear();

    // The panel's origin (100, 100) and then the button's (10, 10) come off the point: 120 - 100 -
    // 10 = 10 both ways.
    PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 120);
    PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 120, 2);
    PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 150, 150);
    PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    // The presses have to be routed by position, so they are handled before the capture is set.
    PumpUntilQuiet();
    SetCapture(panel.Get());
    // The point lies outside the panel, which still gets the release through the capture: 5 - 100
    // = -95 and 6 - 100 = -94, so client coordinates can be negative.
    PushButton(host.Get(), SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6);
    PumpUntilQuiet();
    ReleaseCapture();
    SetFocus(panel.Get());
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SdlId(host.Get());
    wheel.wheel.y = -2;
    // Over the host but beyond the panel's edge at 300, to show that the wheel follows the focus
    // and not the pointer.
    wheel.wheel.mouseX = 400;
    wheel.wheel.mouseY = 300;
    SDL_PushEvent(&wheel);
    PumpUntilQuiet();

    // Two notches towards the user are 2 x -120 = -240. The casts cut this to sixteen bits,
    // 0xFF10, before it moves to the high word, so that no sign bits spill over. The wheel's point
    // is in screen coordinates: 400 + 100 and 300 + 50.
    const auto wheelDelta = static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(-240))) << 16;
    const std::vector<SeenMessage> expected{
        {button.Get(), WM_LBUTTONDOWN, 0, MakePointParam(10, 10)},
        {button.Get(), WM_LBUTTONDBLCLK, 0, MakePointParam(10, 10)},
        {panel.Get(), WM_RBUTTONDOWN, 0, MakePointParam(50, 50)},
        {host.Get(), WM_LBUTTONDOWN, 0, MakePointParam(5, 6)},
        {panel.Get(), WM_LBUTTONUP, 0, MakePointParam(-95, -94)},
        {panel.Get(), WM_MOUSEWHEEL, wheelDelta, MakePointParam(500, 350)},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ScreenEventsTest, SdlEventsComeAfterPostedMessages)
{
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr, Recorder(&seen, {WM_USER, WM_LBUTTONDOWN}));
    PumpUntilQuiet();
    // Pushed before the message is posted, yet expected after it.
    PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    PostMessageW(host.Get(), WM_USER, 0, 0);
    MSG message;
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_LBUTTONDOWN);
    // The message's pt is on the screen, unlike the client point in lParam.
    EXPECT_EQ(message.pt.x, kHostPlace.left + 1);
}

// The user-interface thread's waits take SDL's events too, though SDL gives the
// offscreen driver no descriptor to wait on.
TEST_F(ScreenEventsTest, WaitsEndForSdlEvents)
{
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr, Recorder(&seen, {WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
    PumpUntilQuiet();
    // SDL's queue takes events from any thread.
    std::thread pusher([&] { PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4); });
    MSG message;
    // The press may come before or during this call, and both have to end it.
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    // Joined before the variable is used again, as assigning to a std::thread that is still
    // joinable ends the program.
    pusher.join();
    EXPECT_EQ(message.message, WM_LBUTTONDOWN);
    EXPECT_EQ(message.lParam, MakePointParam(3, 4));

    pusher = std::thread([&] { PushButton(host.Get(), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6); });
    // With no handles to wait for, the index for input is 0, so WAIT_OBJECT_0 means that input
    // came. The wait does not take the message; PeekMessageW does that next.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    pusher.join();
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_RBUTTONDOWN);
}

TEST_F(ScreenEventsTest, CursorDisplayCountFollowsShowCursor)
{
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr);
    // The count starts at 0 and the cursor shows while it is 0 or more, so two hides need two
    // shows: after the first show it is -1 and SDL's cursor is still off.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(ScreenEventsTest, FocusActivationAndCloseAreSentInOrder)
{
    const std::vector<UINT> kinds{WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS, WM_CLOSE, WM_PAINT};
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr,
                    [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                        // The lParam is recorded as 0 whatever it was, which leaves it out of the
                        // comparison.
                        if (std::find(kinds.begin(), kinds.end(), message) != kinds.end())
                            seen.push_back(SeenMessage{window, message, wParam, 0});
                        // The close button never destroys the window by itself here.
                        return message == WM_CLOSE ? std::optional<LRESULT>(0) : std::nullopt;
                    });
    PumpUntilQuiet();
    seen.clear();
    const HWND window = host.Get();
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    // Pushed before the close, but WM_PAINT is expected after WM_CLOSE: painting waits until no
    // other message is left.
    PushWindowEvent(window, SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    // Handled before the focus is lost, so the paint falls between the two activations and the
    // foreground window can be checked in between.
    PumpUntilQuiet();
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    PumpUntilQuiet();
    EXPECT_TRUE(IsWindow(window));
    const std::vector<SeenMessage> expected{
        {window, WM_ACTIVATEAPP, TRUE, 0}, {window, WM_SETFOCUS, 0, 0},        {window, WM_CLOSE, 0, 0},
        {window, WM_PAINT, 0, 0},          {window, WM_ACTIVATEAPP, FALSE, 0}, {window, WM_KILLFOCUS, 0, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ScreenEventsTest, ReleasedContextShowsOnTheWindowSurface)
{
    TestWindow host(kHostStyle | WS_VISIBLE, kHostPlace, nullptr);
    // 40 x 20 pixels, covering columns 100 to 139 and rows 50 to 69 of the host's surface.
    TestWindow child(WS_CHILD | WS_VISIBLE, RECT{100, 50, 140, 70}, host.Get());
    PumpUntilQuiet();
    const HDC context = GetDC(child.Get());
    ASSERT_NE(context, nullptr);
    Bitmap* picture = context->GetBitmap();
    ASSERT_EQ(picture->GetWidth(), 40);
    BitmapData data{};
    ASSERT_EQ(picture->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    for (UINT y = 0; y < data.Height; ++y) {
        // The stride counts bytes, so the row's address is worked out on a byte pointer before the
        // cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0) + y * data.Stride);
        std::fill(row, row + data.Width, 0xFF20C040u);
    }
    picture->UnlockBits(&data);
    // The release is the step that brings the picture to the window; the surface is read only
    // after it.
    EXPECT_EQ(ReleaseDC(child.Get(), context), 1);

    SDL_Surface* surface = SDL_GetWindowSurface(GetTopLevelSdlWindow(host.Get()));
    ASSERT_NE(surface, nullptr);
    // Reads one pixel of the surface, taking four bytes for each, and lets SDL unpack the channels
    // so that their order does not matter.
    const auto pixelAt = [surface](int x, int y) {
        Uint32 pixel = 0;
        std::memcpy(&pixel, static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 b = 0;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // The child's first and last pixels have the colour and the one just left of it does not,
    // which catches a picture shifted or copied too large.
    EXPECT_EQ(pixelAt(100, 50), (std::array<int, 3>{0x20, 0xC0, 0x40}));
    EXPECT_EQ(pixelAt(139, 69), (std::array<int, 3>{0x20, 0xC0, 0x40}));
    EXPECT_NE(pixelAt(99, 50), (std::array<int, 3>{0x20, 0xC0, 0x40}));
    // The context was already given back through the child, so returning it again releases
    // nothing.
    EXPECT_EQ(ReleaseDC(host.Get(), context), 0);
}

}
