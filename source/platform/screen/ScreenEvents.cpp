/*
 * Takes SDL's queued events on the video thread and hands them to the windows they concern.
 * PumpSdlEvents collects a batch under the video lock, releases it and passes each event through
 * Translate; desktop drags, outside moves and the loss of focus are settled after the batch.
 * Window events mostly call the procedure at once, while mouse input goes into the target window's
 * queue. SdlWaitOfThisThread tells the thread what to wait on between pumps, and
 * HitTestScreenWindow answers SDL's own questions about a point.
 */
#include "platform/screen/ScreenEvents.h"

#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Thread.h"
#include "platform/screen/DesktopDrags.h"
#include "platform/screen/DisplayLoss.h"
#include "platform/screen/DropEvents.h"
#include "platform/screen/Focus.h"
#include "platform/screen/KeyboardEvents.h"
#include "platform/screen/Painting.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/screen/VideoSession.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowGeometry.h"

#include <atomic>
#include <vector>

#include <sys/epoll.h>

namespace {

// Xlib may read display events into its own queue during any call on the connection
// (a paint's flush among them), leaving the descriptor quiet: a pump now and then
// picks those up as well.
constexpr int kDisplayWaitMilliseconds = 100;
// Without a descriptor to wait on, SDL is pumped at least this often.
constexpr int kPollMilliseconds = 10;

// Null until a sink is set, and keyboard events are dropped meanwhile. Each use loads it once, so
// the pointer tested is the pointer called.
std::atomic<KeyboardEventSink> keyboardSink{nullptr};
// Stops a nested pump: a procedure called during translation may run a message loop of its own.
thread_local bool pumping = false;

// One handle that is ready when SDL's display connection or the layer's own connection,
// which carries the desktop's drags, has something to read; SDL's alone without the
// latter. Made once, on the video thread.
HANDLE DisplayAndDragsHandle(HANDLE display)
{
    // Only success is kept. While there is no drag descriptor, or if the setup fails, the
    // display's handle is returned and the next call tries again.
    static HANDLE both = nullptr;
    if (both != nullptr || display == nullptr)
        return both != nullptr ? both : display;
    const int drags = DesktopDragDescriptor();
    if (drags < 0)
        return display;
    UniqueFd poller(epoll_create1(EPOLL_CLOEXEC));
    // An epoll descriptor is itself readable while one it watches is. Without EPOLLET it stays
    // ready until the waiting data has been read.
    for (const int descriptor : {GetHandleDescriptor(display), drags}) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.fd = descriptor;
        if (!poller || epoll_ctl(poller.Get(), EPOLL_CTL_ADD, descriptor, &interest) != 0)
            return display;
    }
    both = CreateDescriptorHandle(std::move(poller));
    return both != nullptr ? both : display;
}

std::shared_ptr<WindowRecord> WindowOfEvent(Uint32 sdlWindowId)
{
    const HWND handle = FindWindowOfSdlWindow(sdlWindowId);
    return handle != nullptr ? FindWindowRecord(handle) : nullptr;
}

// The edge or corner the user dragged, from which sides moved.
WPARAM SizingEdge(const RECT& before, const RECT& after)
{
    // A side counts as dragged only if the opposite one stayed. From 100..500 to 80..500 the left
    // edge moved and the right did not, so with the height unchanged the result is WMSZ_LEFT. If
    // both sides moved, the change counts as right or bottom.
    const bool left = after.left != before.left && after.right == before.right;
    const bool top = after.top != before.top && after.bottom == before.bottom;
    const bool vertical = after.bottom - after.top != before.bottom - before.top;
    const bool horizontal = after.right - after.left != before.right - before.left;
    if (!vertical)
        return left ? WMSZ_LEFT : WMSZ_RIGHT;
    if (!horizontal)
        return top ? WMSZ_TOP : WMSZ_BOTTOM;
    if (left)
        return top ? WMSZ_TOPLEFT : WMSZ_BOTTOMLEFT;
    return top ? WMSZ_TOPRIGHT : WMSZ_BOTTOMRIGHT;
}

// A place or size the program did not set: a size change is offered to the procedure
// as WM_SIZING and the rectangle it leaves is applied.
void TakeOutsideChange(WindowRecord& window)
{
    const RECT kept = KeptRect(window);
    RECT reported;
    if (!window.screen || !window.screen->TakeOutsideChange(kept, &reported))
        return;
    // A pure move skips WM_SIZING. For a new size the procedure may edit the rectangle through the
    // pointer, and PlaceWindow gets the edited one.
    if (reported.right - reported.left != kept.right - kept.left
        || reported.bottom - reported.top != kept.bottom - kept.top)
        window.procedure(window.handle, WM_SIZING, SizingEdge(kept, reported), reinterpret_cast<LPARAM>(&reported));
    PlaceWindow(window, reported);
}

void SetShowState(WindowRecord& window, int showState, WPARAM sizeKind)
{
    {
        std::lock_guard guard(window.stateLock);
        // An event that repeats the recorded state sends no size message. The lock is released
        // before SendSize, so the message does not go out with it held.
        if (window.showState == showState)
            return;
        window.showState = showState;
    }
    SendSize(window, sizeKind);
}

void OnWindowEvent(const SDL_WindowEvent& event, bool* focusLost)
{
    const std::shared_ptr<WindowRecord> window = WindowOfEvent(event.windowID);
    if (!window || !window->screen)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Only ends the wait for the program's own move if its target has been reached; a change
        // from outside is picked up after the batch.
        window->screen->NoteReported();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        SetShowState(*window, SW_SHOWMINIMIZED, SIZE_MINIMIZED);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        SetShowState(*window, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SetShowState(*window, SW_SHOWNORMAL, SIZE_RESTORED);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        SetApplicationActive(true, window->handle);
        SetForegroundWindow(window->handle);
        // Keys let go while another program had the focus are up again.
        SDL_Event focus{};
        // SDL_Event is a union whose members all begin with the type, so copying the window event
        // in also makes this a valid SDL_WINDOWEVENT for the sink.
        focus.window = event;
        if (const KeyboardEventSink sink = keyboardSink.load())
            sink(focus);
        break;
    }
    // Only noted here, since a later event of the same batch may give the focus to another of the
    // program's windows.
    case SDL_WINDOWEVENT_FOCUS_LOST:
        *focusLost = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Closing is left to the procedure; the SDL window is not touched here.
        window->procedure(window->handle, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        InvalidateWindow(window->handle);
        break;
    default:
        break;
    }
}

WPARAM MouseKeys(Uint32 buttons)
{
    // Shift and Ctrl are read as they stand now, not as they were when the event arose; only the
    // buttons come from the caller.
    const SDL_Keymod modifiers = SDL_GetModState();
    WPARAM keys = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0)
        keys |= MK_LBUTTON;
    if ((buttons & SDL_BUTTON_RMASK) != 0)
        keys |= MK_RBUTTON;
    if ((buttons & SDL_BUTTON_MMASK) != 0)
        keys |= MK_MBUTTON;
    if ((modifiers & KMOD_SHIFT) != 0)
        keys |= MK_SHIFT;
    if ((modifiers & KMOD_CTRL) != 0)
        keys |= MK_CONTROL;
    return keys;
}

UINT ButtonMessage(const SDL_MouseButtonEvent& event, bool doubleClicks)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // Only a press can become a double click; its release stays the plain button-up message.
    const bool twice = down && doubleClicks && event.clicks >= 2;
    switch (event.button) {
    case SDL_BUTTON_LEFT:
        return twice ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT:
        return twice ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE:
        return twice ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        // Other buttons have no message here; OnPointer drops WM_NULL.
        return WM_NULL;
    }
}

void PostInput(const WindowRecord& window, UINT message, WPARAM wParam, LPARAM lParam, Uint32 time, POINT point)
{
    // Queued rather than sent, with the event's own time and screen point, as the procedure may
    // run much later.
    window.queue->Post(MSG{window.handle, message, wParam, lParam, time, point});
}

// A pointer message to the capture window, else the deepest visible child under the
// point, in that window's client coordinates.
void OnPointer(Uint32 sdlWindowId, int x, int y, UINT message, Uint32 buttons, Uint32 time)
{
    const std::shared_ptr<WindowRecord> top = WindowOfEvent(sdlWindowId);
    if (!top || message == WM_NULL)
        return;
    const RECT topRect = ScreenRectOf(*top);
    // SDL counts from the top-level window's corner. With that window at (200, 100), an event at
    // (30, 40) is screen point (230, 140); a child at (220, 110) then receives (10, 30).
    const POINT point{topRect.left + x, topRect.top + y};
    // The capture window keeps receiving input when the pointer is outside it, so its client
    // coordinates can be negative.
    std::shared_ptr<WindowRecord> target = FindWindowRecord(GetCapture());
    if (!target)
        target = DeepestWindowAt(top, point);
    const RECT targetRect = ScreenRectOf(*target);
    PostInput(*target, message, MouseKeys(buttons), MakePointParam(point.x - targetRect.left, point.y - targetRect.top),
              time, point);
}

void OnWheel(const SDL_MouseWheelEvent& event)
{
    const std::shared_ptr<WindowRecord> top = WindowOfEvent(event.windowID);
    if (!top)
        return;
    std::shared_ptr<WindowRecord> target = FindWindowRecord(GetFocus());
    if (!target)
        target = top;
    const RECT topRect = ScreenRectOf(*top);
    const POINT point{topRect.left + event.mouseX, topRect.top + event.mouseY};
    // SDL negates its values for a flipped wheel; negating them again restores the usual
    // direction.
    const int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    // One notch down is -120, which as a WORD is 0xFF88. Cut to 16 bits first, the sign cannot
    // spill past the high word of wParam.
    const auto delta = static_cast<WORD>(static_cast<SHORT>(notches * WHEEL_DELTA));
    const WPARAM wParam = (static_cast<WPARAM>(delta) << 16) | MouseKeys(SDL_GetMouseState(nullptr, nullptr));
    // The wheel message carries screen coordinates, unlike those from OnPointer.
    PostInput(*target, WM_MOUSEWHEEL, wParam, MakePointParam(point.x, point.y), event.timestamp, point);
}

void Translate(SDL_Event& event, bool* focusLost)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        OnWindowEvent(event.window, focusLost);
        break;
    case SDL_MOUSEMOTION:
        NotePointerMotion(event.motion.windowID, event.motion.x, event.motion.y);
        OnPointer(event.motion.windowID, event.motion.x, event.motion.y, WM_MOUSEMOVE, event.motion.state,
                  event.motion.timestamp);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const std::shared_ptr<WindowRecord> top = WindowOfEvent(event.button.windowID);
        const std::shared_ptr<WindowRecord> capture = FindWindowRecord(GetCapture());
        const WindowRecord* target = capture ? capture.get() : top.get();
        const bool doubleClicks = target != nullptr && (target->classStyle & CS_DBLCLKS) != 0;
        OnPointer(event.button.windowID, event.button.x, event.button.y, ButtonMessage(event.button, doubleClicks),
                  SDL_GetMouseState(nullptr, nullptr), event.button.timestamp);
        break;
    }
    case SDL_MOUSEWHEEL:
        OnWheel(event.wheel);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
        if (const KeyboardEventSink sink = keyboardSink.load())
            sink(event);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        // Zero passes no mouse buttons, so the drop sees only Shift and Ctrl.
        OnDropEvent(event.drop, MouseKeys(0));
        break;
    default:
        break;
    }
}

}

void SetKeyboardEventSink(KeyboardEventSink sink)
{
    keyboardSink = sink;
}

bool PumpSdlEvents()
{
    // False means nothing was pumped: a nested call, another thread or a lost display. True does
    // not promise that there were events.
    if (pumping || !IsVideoThread() || IsDisplayLost())
        return false;
    pumping = true;
    std::vector<SDL_Event> events;
    {
        // Events are copied out first and translated without the lock. Procedures take locks of
        // their own and paint under the video lock, so calling them with it held would reverse
        // that order.
        std::lock_guard guard(VideoLock());
        SDL_PumpEvents();
        SDL_Event event;
        // Peeping takes what is already queued without pumping again, so a steady stream of
        // display events does not feed this loop.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            events.push_back(event);
    }
    bool focusLost = false;
    for (SDL_Event& event : events)
        Translate(event, &focusLost);
    PumpDesktopDrags(MouseKeys(0));
    // After the whole batch, since a move and a size arrive as several events (and
    // some drivers report a move by no event at all).
    for (const std::shared_ptr<WindowRecord>& window : WindowsOfThread(GetCurrentThreadId()))
        TakeOutsideChange(*window);
    // When focus passes between two of the program's windows, SDL still names a focused window and
    // the application stays active.
    if (focusLost && SDL_GetKeyboardFocus() == nullptr)
        SetApplicationActive(false, nullptr);
    pumping = false;
    return true;
}

ScreenWait SdlWaitOfThisThread()
{
    // A lost display's descriptor reads as ready for ever.
    if (!IsVideoThread() || IsDisplayLost())
        return {};
    const HANDLE display = DisplayAndDragsHandle(DisplayConnectionHandle());
    // The timeout is 100 ms with a handle to wait on and 10 ms without one.
    return ScreenWait{display, display != nullptr ? kDisplayWaitMilliseconds : kPollMilliseconds};
}

SDL_HitTestResult HitTestScreenWindow(SDL_Window* sdlWindow, const SDL_Point* point, void*)
{
    const std::shared_ptr<WindowRecord> top = WindowOfEvent(SDL_GetWindowID(sdlWindow));
    if (!top)
        return SDL_HITTEST_NORMAL;
    const RECT topRect = ScreenRectOf(*top);
    const POINT screen{topRect.left + point->x, topRect.top + point->y};
    std::shared_ptr<WindowRecord> window = DeepestWindowAt(top, screen);
    LRESULT hit = HTCLIENT;
    // Asks from the deepest window upwards. If a label answers HTTRANSPARENT and its parent
    // HTCAPTION, SDL gets a draggable area. The walk stops at the top-level window or at a missing
    // parent, and a remaining HTTRANSPARENT then counts as normal.
    for (;;) {
        hit = window->procedure(window->handle, WM_NCHITTEST, 0, MakePointParam(screen.x, screen.y));
        if (hit != HTTRANSPARENT || window == top)
            break;
        std::shared_ptr<WindowRecord> parent = FindWindowRecord(window->parent);
        if (!parent)
            break;
        window = std::move(parent);
    }
    switch (hit) {
    case HTCAPTION:
        return SDL_HITTEST_DRAGGABLE;
    case HTLEFT:
        return SDL_HITTEST_RESIZE_LEFT;
    case HTRIGHT:
        return SDL_HITTEST_RESIZE_RIGHT;
    case HTTOP:
        return SDL_HITTEST_RESIZE_TOP;
    case HTTOPLEFT:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case HTTOPRIGHT:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HTBOTTOM:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case HTBOTTOMLEFT:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HTBOTTOMRIGHT:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    // Everything else, HTCLIENT included, is left to ordinary mouse events.
    default:
        return SDL_HITTEST_NORMAL;
    }
}
