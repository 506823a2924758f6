#pragma once
// The seam between windows and the screen. Windows, their queues and timers and hidden
// windows need no display; the on-screen side (SDL windows, their events, monitors,
// painting) lives in platform/screen/, which a program that shows windows installs
// once, before its first window (InstallScreenWindows). Until then nothing is on
// screen: a top-level window with a caption or a sizing frame is refused with
// ERROR_NOT_SUPPORTED, and every other call behaves as when no video runs.
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

struct WindowRecord;

// What the video thread waits on beside its queue, and how long at most before it
// pumps again; a null handle and -1 on every other thread and once the display is lost.
struct ScreenWait {
    HANDLE display = nullptr;
    int maxMilliseconds = -1;
};

// The screen's side of the calls below. The table must live as long as the process.
struct ScreenHooks {
    bool (*openWindow)(WindowRecord& window);
    void (*releaseWindow)(WindowRecord& window);
    void (*applyState)(const WindowRecord& window);
    bool (*isTopLevelOnScreen)(HWND window);
    bool (*workArea)(HWND window, RECT* area);
    void (*validatePaint)(HWND window);
    bool (*pumpEvents)();
    ScreenWait (*waitOfThisThread)();
};
void InstallScreenHooks(const ScreenHooks* hooks);

// Gives a new window its SDL window, which answers SDL's hit tests; false with the last
// error set.
bool OpenScreenWindow(WindowRecord& window);
// What a window that goes leaves on screen: its SDL window, its focus, activation and
// capture, and its picture.
void ReleaseScreenParts(WindowRecord& window);
// Gives the window's SDL window (when it has one) the window's current state.
void ApplyScreenState(const WindowRecord& window);
// Whether the window's top-level window is shown by an SDL window.
bool IsTopLevelOnScreen(HWND window);
// The work area of the monitor nearest the window; false when there is none.
bool GetWorkAreaOfWindow(HWND window, RECT* area);
// Answers the window's waiting WM_PAINT without painting.
void ValidateScreenPaint(HWND window);
// Takes SDL's pending events and turns them into messages. False, doing nothing, on
// any thread but the video thread, inside a procedure that a pump called and once the
// display is lost.
bool PumpScreenEvents();
ScreenWait ScreenWaitOfThisThread();
