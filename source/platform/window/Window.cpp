/*
 * Creates, finds, shows, restyles and destroys windows, calling a window's procedure directly
 * wherever it must hear of a change. CreateWindowExW fills a shared record from the class, enters
 * it in the window table and in its thread's queue, and gives the procedure two chances to refuse
 * before the class name is published. DestroyWindow and the failed creations end in Forget.
 * ShowWindow and SetWindowLongPtrW change the record first and then call ApplyScreenState, so the
 * screen follows the record. The record's stateLock is released before a procedure runs, since the
 * procedure may call back into these functions.
 */
#include "platform/window/Window.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/ScreenHooks.h"
#include "platform/window/ScreenTypes.h"
#include "platform/window/ThreadQueues.h"
#include "platform/window/WindowGeometry.h"

namespace {

// Runs the procedure at once on the calling thread, past the queue, so callers must be on the
// window's own thread: CreateWindowExW makes the window there, and DestroyWindow checks it.
LRESULT Call(const WindowRecord& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return window.procedure(window.handle, message, wParam, lParam);
}

// The styles and the user data are a window's long values.
bool IsLongIndex(int index)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWLP_USERDATA)
        return true;
    // Both callers look the window up first, so a bad handle keeps its own error and this one
    // means a good handle with an unknown index.
    SetLastError(ERROR_INVALID_INDEX);
    return false;
}

// A top-level window with a caption or a sizing frame is shown on screen.
bool IsOnScreenStyle(HWND parent, DWORD style)
{
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and either one is enough here.
    // HWND_MESSAGE is not null, so a message-only window does not qualify whatever its style.
    return parent == nullptr && (style & (WS_CAPTION | WS_THICKFRAME)) != 0;
}

// Makes the handle invalid: from now on nothing more reaches the procedure.
void Forget(WindowRecord& window)
{
    ReleaseScreenParts(window);
    window.queue->RemoveWindow(window.handle);
    // Drops the table's reference to the record. The callers hold a shared_ptr of their own, which
    // is why the handle can still be read on the next line.
    RemoveWindowRecord(window.handle);
    UnpublishWindow(window.handle);
}

}

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    // AddWindowClass builds a string from the name, so a null name has to be stopped here.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddWindowClass(*windowClass);
}

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter)
{
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WNDCLASSW windowClass{};
    auto window = std::make_shared<WindowRecord>();
    // The record takes the name as it was registered, not as this caller spelled it: a class
    // registered as "Main" and asked for as "MAIN" gives "Main".
    if (!FindWindowClass(className, &windowClass, &window->className))
        return nullptr;
    // Fetched before the window enters the table, so that a failure here leaves nothing to undo.
    window->queue = CurrentQueue();
    if (!window->queue)
        return nullptr;
    window->threadId = GetCurrentThreadId();
    window->procedure = windowClass.lpfnWndProc;
    window->classStyle = windowClass.style;
    window->windowName = windowName != nullptr ? windowName : L"";
    window->style = style;
    window->exStyle = exStyle;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->parent = parent;
    window->menu = menu;
    window->instance = instance;
    // Visibility is kept apart from the style from here on; GetWindowLongPtrW puts the two
    // together again.
    window->visible = (style & WS_VISIBLE) != 0;
    // The handle must exist before the first message, because the procedure receives it and may
    // pass it to other window calls.
    const HWND handle = InsertWindow(window);
    window->queue->AddWindow(handle);
    if (IsOnScreenStyle(parent, style) && !OpenScreenWindow(*window)) {
        // Read before the clean-up, so that nothing Forget calls can replace the reason for the
        // failure.
        const DWORD error = GetLastError();
        Forget(*window);
        SetLastError(error);
        return nullptr;
    }

    // The structure lists height before width and y before x. Its two strings point into the
    // record, which outlives both messages.
    CREATESTRUCTW create{parameter,
                         instance,
                         menu,
                         parent,
                         height,
                         width,
                         y,
                         x,
                         static_cast<LONG>(style),
                         window->windowName.c_str(),
                         window->className.c_str(),
                         exStyle};
    // A window refused this early gets WM_NCDESTROY but no WM_DESTROY. With `destroying` already
    // set, a DestroyWindow from inside the procedure returns at once instead of sending the
    // messages again.
    if (Call(*window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE) {
        window->destroying = true;
        Call(*window, WM_NCDESTROY, 0, 0);
        Forget(*window);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // By now the procedure may have made children, so the refusal takes the full path through
    // DestroyWindow. The last error is set afterwards, since handlers run on that path.
    if (Call(*window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Published only once the procedure has accepted the window, so other processes do not find
    // one that is still being refused.
    if (parent == nullptr)
        PublishWindow(handle, window->className);
    ApplyScreenState(*window);
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    // This reference keeps the record alive to the end of the function, even after Forget has
    // taken it out of the table.
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window)
        return FALSE;
    // Reached when the procedure calls DestroyWindow again while handling WM_DESTROY or
    // WM_NCDESTROY; the outer call finishes the work.
    if (window->destroying)
        return TRUE;
    window->destroying = true;
    // The children are listed only after this returns, so those the procedure destroys or creates
    // while handling it are accounted for.
    Call(*window, WM_DESTROY, 0, 0);
    // Children go with their parent, after its WM_DESTROY.
    for (const std::shared_ptr<WindowRecord>& child : ChildWindows(handle))
        DestroyWindow(child->handle);
    Call(*window, WM_NCDESTROY, 0, 0);
    Forget(*window);
    return TRUE;
}

HWND FindWindowW(const wchar_t* className, const wchar_t* windowName)
{
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const HWND own = FindTopLevelWindow(className, windowName))
        return own;
    // PublishWindow is given the class but no window name, so a search by name cannot be answered
    // from other processes and ends here.
    return windowName == nullptr ? FindPublishedWindow(className) : nullptr;
}

BOOL IsWindow(HWND handle)
{
    // A window being destroyed still counts until Forget removes it, so this is TRUE inside
    // WM_NCDESTROY.
    return FindWindowRecord(handle) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return FALSE;
    // What shows on screen changes on the user-interface thread only.
    if (window->threadId != GetCurrentThreadId() && IsTopLevelOnScreen(handle)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return window->visible ? TRUE : FALSE;
    }
    // One exchange reads the old value and stores the new one, so two threads showing the window
    // at once cannot both see it as hidden. Every command but SW_HIDE makes it visible, minimising
    // included.
    const bool wasVisible = window->visible.exchange(command != SW_HIDE);
    // SW_RESTORE and SW_SHOWNORMAL pass through the chain and keep this value. SW_SHOW and
    // SW_HIDE, among others, take the last branch and leave the show state alone.
    int showState = SW_SHOWNORMAL;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
        showState = SW_SHOWMINIMIZED;
    else if (command == SW_MAXIMIZE)
        showState = SW_SHOWMAXIMIZED;
    else if (command != SW_RESTORE && command != SW_SHOWNORMAL) {
        // Showing or hiding keeps the window as it is.
        ApplyScreenState(*window);
        return wasVisible ? TRUE : FALSE;
    }
    // Changing the show state sends messages: the owning thread only.
    if (window->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return wasVisible ? TRUE : FALSE;
    }
    int previous = SW_SHOWNORMAL;
    RECT normal{};
    {
        // The rectangle is saved only on entering the maximised state. A window at (100, 50) of
        // 800 by 600 saves {100, 50, 900, 650}; maximising it again straight away must not
        // overwrite that with the enlarged rectangle. The copy in `normal` lets the lock go before
        // PlaceWindow takes it.
        std::lock_guard guard(window->stateLock);
        previous = window->showState;
        window->showState = showState;
        if (showState == SW_SHOWMAXIMIZED && previous != SW_SHOWMAXIMIZED)
            window->normalRect = RECT{window->x, window->y, window->x + window->width, window->y + window->height};
        normal = window->normalRect;
    }
    // Nothing but the visibility can have changed, so no WM_SIZE is sent.
    if (showState == previous) {
        ApplyScreenState(*window);
    } else if (showState == SW_SHOWMINIMIZED) {
        ApplyScreenState(*window);
        SendSize(*window, SIZE_MINIMIZED);
    } else if (showState == SW_SHOWMAXIMIZED) {
        // The show state is already stored, so a WM_SIZE that PlaceWindow sends carries
        // SIZE_MAXIMIZED.
        RECT workArea{};
        if (GetWorkAreaOfWindow(handle, &workArea))
            PlaceWindow(*window, workArea);
        else
            ApplyScreenState(*window);
        // Sent whatever PlaceWindow did, so the procedure learns of the new state even when the
        // size stays the same or no work area is found.
        SendSize(*window, SIZE_MAXIMIZED);
    } else {
        if (previous == SW_SHOWMAXIMIZED)
            PlaceWindow(*window, normal);
        else
            ApplyScreenState(*window);
        SendSize(*window, SIZE_RESTORED);
    }
    return wasVisible ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window || !IsLongIndex(index))
        return 0;
    if (index == GWLP_USERDATA)
        return window->userData.load();
    std::lock_guard guard(window->stateLock);
    DWORD style = index == GWL_STYLE ? window->style : window->exStyle;
    if (index == GWL_STYLE) {
        // The stored style may be out of date in these three bits: a window created with
        // WS_VISIBLE and then hidden still has the bit stored, but must be reported without it.
        style = (style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | (window->visible ? WS_VISIBLE : 0)
            | (window->showState == SW_SHOWMINIMIZED ? WS_MINIMIZE : 0)
            | (window->showState == SW_SHOWMAXIMIZED ? WS_MAXIMIZE : 0);
    }
    // Going through the signed LONG extends the top bit: where LONG_PTR has 64 bits, a style with
    // WS_POPUP (0x80000000) comes back negative.
    return static_cast<LONG_PTR>(static_cast<LONG>(style));
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window || !IsLongIndex(index))
        return 0;
    if (index == GWLP_USERDATA)
        return window->userData.exchange(value);
    // A style shows on screen at once: the owning thread only.
    if (window->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Read before anything changes, and through the getter, so the result holds the live state
    // bits. The getter takes stateLock, so this must stay outside the guard below.
    const LONG_PTR previous = GetWindowLongPtrW(handle, index);
    const auto style = static_cast<DWORD>(value);
    // WS_VISIBLE in the new style shows or hides the window. WS_MINIMIZE and WS_MAXIMIZE are
    // merely stored: they do not change the show state, and the getter masks them out.
    if (index == GWL_STYLE)
        window->visible = (style & WS_VISIBLE) != 0;
    {
        std::lock_guard guard(window->stateLock);
        (index == GWL_STYLE ? window->style : window->exStyle) = style;
    }
    ApplyScreenState(*window);
    return previous;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // A procedure that hands this message on would otherwise have its window refused by
    // CreateWindowExW.
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_PAINT:
        ValidateScreenPaint(window);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are cleared before
        // comparing: 0xF022 becomes 0xF020, SC_MINIMIZE.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        case SC_CLOSE:
            // Sent as a message, not done with DestroyWindow, so that the procedure can decide to
            // stay open.
            SendMessageW(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    // For WM_CREATE this 0 means acceptance, since only -1 refuses the window.
    default:
        return 0;
    }
}
