#include "platform/screen/ScreenWindow.h"

#include "platform/kernel/LastError.h"
#include "platform/screen/DesktopConnection.h"
#include "platform/screen/DesktopDrags.h"
#include "platform/screen/DisplayLoss.h"
#include "platform/screen/Focus.h"
#include "platform/screen/Painting.h"
#include "platform/screen/ScreenEvents.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/screen/VideoSession.h"
#include "platform/window/WindowGeometry.h"

#include <algorithm>

namespace {

constexpr const char* kHandleKey = "lumaro.window";
// How long the program's own move or resize may take to come back from the display.
constexpr Uint64 kSettleMilliseconds = 3000;
constexpr DWORD kFrameStyles = WS_CAPTION | WS_THICKFRAME;

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// SDL windows are at least one pixel a side.
int Width(const RECT& rect)
{
    return std::max<int>(rect.right - rect.left, 1);
}

int Height(const RECT& rect)
{
    return std::max<int>(rect.bottom - rect.top, 1);
}

// Without a window manager (a bare X server) nothing answers SDL's full-screen request:
// SDL would wait 100 ms for a change that never comes, as it enters and leaves full
// screen, and the window covers the monitor already. Elsewhere SDL is always told.
bool WindowManagerRuns()
{
    DesktopConnection* connection = DesktopConnection::Get();
    return connection == nullptr || connection->HasWindowManager();
}

RECT CurrentRect(SDL_Window* window)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return RECT{x, y, x + width, y + height};
}

}

std::shared_ptr<ScreenWindow> ScreenWindow::Create(HWND handle, const ScreenState& state)
{
    const RECT& rect = state.rect;
    std::lock_guard guard(VideoLock());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((state.style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_BORDERLESS;
    if ((state.style & WS_THICKFRAME) != 0)
        flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow("", rect.left, rect.top, Width(rect), Height(rect), flags);
    if (window == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SDL_SetWindowData(window, kHandleKey, handle);
    auto screen = std::make_shared<ScreenWindow>(window);
    screen->Apply(state);
    return screen;
}

ScreenWindow::~ScreenWindow()
{
    std::lock_guard guard(VideoLock());
    // SDL hides a window before it destroys it and waits for the server's answer, which
    // never comes on a lost display: the window is left to the end of the process.
    if (!IsDisplayLost())
        SDL_DestroyWindow(window_);
}

void ScreenWindow::Apply(const ScreenState& state)
{
    // Asked before the video lock: the desktop connection has a lock of its own.
    const bool toWindowManager = !fullScreen_ && (state.style & kFrameStyles) == 0 && WindowManagerRuns();
    std::lock_guard guard(VideoLock());
    if (IsDisplayLost())
        return;
    SDL_SetWindowBordered(window_, (state.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window_, (state.style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window_, (state.exStyle & WS_EX_TOPMOST) != 0 ? SDL_TRUE : SDL_FALSE);

    const bool fullScreen = (state.style & kFrameStyles) == 0 && IsMonitorRect(state.rect);
    if (fullScreen_ && !fullScreen) {
        if (sdlFullScreen_)
            SDL_SetWindowFullscreen(window_, 0);
        fullScreen_ = false;
        sdlFullScreen_ = false;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    const bool minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    // A minimised window keeps its place for when it comes back.
    if (!minimised && !SameRect(CurrentRect(window_), state.rect)) {
        settling_ = true;
        settleTarget_ = state.rect;
        settleUntil_ = SDL_GetTicks64() + kSettleMilliseconds;
        SDL_SetWindowPosition(window_, state.rect.left, state.rect.top);
        SDL_SetWindowSize(window_, Width(state.rect), Height(state.rect));
    }
    if (fullScreen && !fullScreen_) {
        if (toWindowManager)
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        fullScreen_ = true;
        sdlFullScreen_ = toWindowManager;
    }

    const bool shown = (flags & SDL_WINDOW_SHOWN) != 0;
    if (state.visible && !shown)
        SDL_ShowWindow(window_);
    else if (!state.visible && shown)
        SDL_HideWindow(window_);
    if (!state.visible)
        return;
    if (state.showState == SW_SHOWMINIMIZED && !minimised)
        SDL_MinimizeWindow(window_);
    else if (state.showState == SW_SHOWMAXIMIZED && (flags & SDL_WINDOW_MAXIMIZED) == 0)
        SDL_MaximizeWindow(window_);
    else if (state.showState == SW_SHOWNORMAL && (minimised || (flags & SDL_WINDOW_MAXIMIZED) != 0))
        SDL_RestoreWindow(window_);
}

void ScreenWindow::NoteReported()
{
    std::lock_guard guard(VideoLock());
    if (settling_ && SameRect(CurrentRect(window_), settleTarget_))
        settling_ = false;
}

bool ScreenWindow::TakeOutsideChange(const RECT& kept, RECT* reported)
{
    if (settling_ && SDL_GetTicks64() < settleUntil_)
        return false;
    settling_ = false;
    std::lock_guard guard(VideoLock());
    const RECT current = CurrentRect(window_);
    if (fullScreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0 || SameRect(current, kept))
        return false;
    *reported = current;
    return true;
}

HWND FindWindowOfSdlWindow(Uint32 sdlWindowId)
{
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    return window != nullptr ? static_cast<HWND>(SDL_GetWindowData(window, kHandleKey)) : nullptr;
}

bool IsMonitorRect(const RECT& rect)
{
    const int displays = SDL_GetNumVideoDisplays();
    for (int display = 0; display < displays; ++display) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) == 0
            && SameRect(rect, RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h}))
            return true;
    }
    return false;
}

SDL_Window* GetTopLevelSdlWindow(HWND handle)
{
    const std::shared_ptr<WindowRecord> top = TopLevelOf(FindWindowRecord(handle));
    std::lock_guard guard(VideoLock());
    return top && top->screen && !IsDisplayLost() ? top->screen->Window() : nullptr;
}

bool OpenSdlWindow(WindowRecord& window)
{
    if (!AcquireVideo())
        return false;
    ScreenState state;
    {
        std::lock_guard guard(window.stateLock);
        state.style = window.style;
        state.exStyle = window.exStyle;
        state.rect = RECT{window.x, window.y, window.x + window.width, window.y + window.height};
    }
    std::shared_ptr<ScreenWindow> screen = ScreenWindow::Create(window.handle, state);
    if (!screen) {
        ReleaseVideo();
        return false;
    }
    SDL_Window* sdlWindow = screen->Window();
    {
        std::lock_guard guard(VideoLock());
        SDL_SetWindowHitTest(sdlWindow, HitTestScreenWindow, nullptr);
        window.screen = std::move(screen);
    }
    // Outside the video lock: a drag holds the desktop connection's lock while its drop
    // target takes the frame's lock, under which the frame paints with the video lock.
    OfferDesktopDrags(sdlWindow);
    return true;
}

void ReleaseSdlWindow(WindowRecord& window)
{
    ForgetInputWindow(window.handle);
    ForgetWindowPicture(window.handle);
    std::shared_ptr<ScreenWindow> screen;
    {
        std::lock_guard guard(VideoLock());
        screen = std::move(window.screen);
    }
    if (!screen)
        return;
    screen.reset();
    ReleaseVideo();
}

void ApplySdlWindowState(const WindowRecord& window)
{
    if (!window.screen)
        return;
    ScreenState state;
    state.rect = KeptRect(window);
    {
        std::lock_guard guard(window.stateLock);
        state.style = window.style;
        state.exStyle = window.exStyle;
        state.showState = window.showState;
    }
    state.visible = window.visible;
    window.screen->Apply(state);
}
