#pragma once
// The SDL window behind an on-screen top-level window. Windows have no non-client
// area: the SDL window's client area is the window rectangle. A window whose frame
// styles (caption and sizing frame) are gone and that lies exactly on a monitor is
// shown as SDL desktop full screen. Only the video thread uses it.
#include "platform/window/ScreenTypes.h"
#include "platform/window/WindowTable.h"

#include <SDL.h>

#include <memory>

// What the window layer keeps of a window that its SDL window shows.
struct ScreenState {
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    bool visible = false;
    int showState = SW_SHOWNORMAL;
};

class ScreenWindow {
public:
    // A hidden OpenGL window, borderless unless the style has the whole caption and
    // resizable with the sizing frame, that SDL knows as the window's; null with the
    // last error set.
    static std::shared_ptr<ScreenWindow> Create(HWND handle, const ScreenState& state);
    explicit ScreenWindow(SDL_Window* window) : window_(window) {}
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    SDL_Window* Window() const { return window_; }

    // Brings the SDL window in line with the state: frame, always-on-top, full screen,
    // place and size, visibility and minimised or maximised.
    void Apply(const ScreenState& state);

    // SDL reports a move or a size: the program's own change may have arrived.
    void NoteReported();
    // True with SDL's rectangle when it differs from the kept one by a change the
    // program did not make (the user's or the window manager's).
    bool TakeOutsideChange(const RECT& kept, RECT* reported);

private:
    SDL_Window* const window_;
    bool fullScreen_ = false;
    // Whether SDL was told of the full screen: only with a window manager to do it.
    bool sdlFullScreen_ = false;
    // After the program moves or sizes the window, the reports that lead up to the new
    // rectangle are its own, not the user's.
    bool settling_ = false;
    Uint64 settleUntil_ = 0;
    RECT settleTarget_{};
};

// The window whose SDL window has this id; null when none.
HWND FindWindowOfSdlWindow(Uint32 sdlWindowId);

// Whether the rectangle is exactly that of a monitor.
bool IsMonitorRect(const RECT& rect);

// The screen's side of OpenScreenWindow, ReleaseScreenParts and ApplyScreenState
// (platform/window/ScreenHooks.h).
bool OpenSdlWindow(WindowRecord& window);
void ReleaseSdlWindow(WindowRecord& window);
void ApplySdlWindowState(const WindowRecord& window);
