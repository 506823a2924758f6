/*
 * Holds the foreground, focus and capture windows as atomic handles in one static record, so that
 * they can be read without a lock. Activation moves the focus through SetFocus, which stores the
 * new handle first and then sends the messages. SDL is told of raising and capture only on the
 * video thread, under VideoLock; elsewhere just the record changes.
 */
#include "platform/screen/Focus.h"

#include "platform/kernel/Thread.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/screen/VideoSession.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowGeometry.h"

#include <SDL.h>

#include <atomic>

namespace {

struct InputWindows {
    std::atomic<HWND> foreground{nullptr};
    std::atomic<HWND> focus{nullptr};
    std::atomic<HWND> capture{nullptr};
    std::atomic<bool> active{false};
};

InputWindows& TheInputWindows()
{
    static InputWindows windows;
    return windows;
}

}

BOOL SetForegroundWindow(HWND handle)
{
    const std::shared_ptr<WindowRecord> top = TopLevelOf(FindWindowRecord(handle));
    if (!top)
        return FALSE;
    TheInputWindows().foreground = top->handle;
    if (top->screen && IsVideoThread()) {
        // The lock ends with this block, so the focus messages below are not sent under it.
        std::lock_guard guard(VideoLock());
        SDL_RaiseWindow(top->screen->Window());
    }
    // A focus already inside this top-level window, on a child for instance, stays where it is.
    const std::shared_ptr<WindowRecord> focus = FindWindowRecord(GetFocus());
    if (!focus || TopLevelOf(focus) != top)
        SetFocus(top->handle);
    return TRUE;
}

HWND GetForegroundWindow()
{
    return TheInputWindows().foreground;
}

HWND SetFocus(HWND handle)
{
    if (handle != nullptr && !FindWindowRecord(handle))
        return nullptr;
    // Exchanged before any message goes out, so GetFocus called from a WM_KILLFOCUS handler
    // already gives the new window.
    const HWND previous = TheInputWindows().focus.exchange(handle);
    if (previous == handle)
        return previous;
    if (previous != nullptr)
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    if (handle != nullptr)
        SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    return TheInputWindows().focus;
}

HWND SetCapture(HWND handle)
{
    if (!FindWindowRecord(handle))
        return nullptr;
    if (IsVideoThread()) {
        std::lock_guard guard(VideoLock());
        SDL_CaptureMouse(SDL_TRUE);
    }
    return TheInputWindows().capture.exchange(handle);
}

BOOL ReleaseCapture()
{
    // The exchange tells whether there was a capture to end; a second release leaves SDL alone.
    if (TheInputWindows().capture.exchange(nullptr) != nullptr && IsVideoThread()) {
        std::lock_guard guard(VideoLock());
        SDL_CaptureMouse(SDL_FALSE);
    }
    return TRUE;
}

HWND GetCapture()
{
    return TheInputWindows().capture;
}

void ForgetInputWindow(HWND window)
{
    InputWindows& windows = TheInputWindows();
    // A failed compare_exchange_strong overwrites expected with the handle it found, hence the
    // reset before each one. Roles held by other windows are kept.
    HWND expected = window;
    windows.foreground.compare_exchange_strong(expected, nullptr);
    expected = window;
    windows.focus.compare_exchange_strong(expected, nullptr);
    expected = window;
    if (windows.capture.compare_exchange_strong(expected, nullptr) && IsVideoThread()) {
        std::lock_guard guard(VideoLock());
        SDL_CaptureMouse(SDL_FALSE);
    }
}

void SetApplicationActive(bool active, HWND window)
{
    InputWindows& windows = TheInputWindows();
    if (windows.active.exchange(active) == active)
        return;
    // Sent before the foreground changes below, so a handler of WM_ACTIVATEAPP still reads the
    // earlier foreground window.
    for (const std::shared_ptr<WindowRecord>& each : WindowsOfThread(GetCurrentThreadId())) {
        if (each->screen)
            SendMessageW(each->handle, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
    }
    if (active) {
        windows.foreground = window;
    } else {
        windows.foreground = nullptr;
        SetFocus(nullptr);
    }
}
