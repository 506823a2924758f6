#pragma once
// Window classes and windows. A window is a procedure with its kept style, position
// and size, owned by the thread that created it. Only that thread may destroy it
// (another gets ERROR_ACCESS_DENIED). When the thread ends its windows go without
// WM_DESTROY, since no thread is left to run their procedure. Invalid handles fail
// with ERROR_INVALID_WINDOW_HANDLE.
//
// A top-level window with a caption or a sizing frame (WS_CAPTION, WS_THICKFRAME) is
// on screen: an SDL OpenGL window, borderless unless it has the whole caption,
// resizable with the sizing frame, hidden until shown. The first such window starts
// SDL's video on its thread, the user-interface thread, which alone may create more;
// without a display the creation fails with ERROR_NOT_SUPPORTED. Child windows lie
// inside their parent and have no SDL window of their own; every other window is
// hidden and nothing of it is drawn.
#include "platform/window/WindowTypes.h"

// Registers a class by name for the whole process; a name registered again fails
// with ERROR_CLASS_ALREADY_EXISTS. Returns the class atom, or 0.
ATOM RegisterClassW(const WNDCLASSW* windowClass);

// Creates a window of a registered class on the calling thread (hidden unless the
// style has WS_VISIBLE; parent HWND_MESSAGE makes a message-only window). The
// procedure first gets WM_NCCREATE, then WM_CREATE, both with a CREATESTRUCTW
// in lParam whose lpCreateParams is `parameter`. FALSE from WM_NCCREATE or -1
// from WM_CREATE destroys the window and the result is null.
HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter);

// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY, then the handle is
// invalid: the window's timers die and messages still posted to it are dropped. Safe
// inside the window's own procedure.
BOOL DestroyWindow(HWND window);
// A top-level window of the class (names compare without regard to case) and, when
// windowName is given, of that name: this process's first, else, without a name, the
// one another process of the user publishes (PublishedWindows.h). Null when none.
HWND FindWindowW(const wchar_t* className, const wchar_t* windowName);
BOOL IsWindow(HWND window);
// Returns whether the window was visible before. SW_HIDE hides; the minimising,
// maximising (onto the monitor's work area) and restoring commands change the show
// state and send WM_SIZE (minimised: SIZE_MINIMIZED), from the owning thread only;
// the others show the window as it is. Another thread may show and hide only a window
// that is not on screen (else ERROR_ACCESS_DENIED).
BOOL ShowWindow(HWND window, int command);

// GWL_STYLE (with WS_VISIBLE, WS_MINIMIZE and WS_MAXIMIZE as the window is),
// GWL_EXSTYLE and GWLP_USERDATA; others fail with ERROR_INVALID_INDEX. Set returns the
// previous value; a style takes effect on screen at once, so only the owning thread
// may set one. A top-level window without caption and sizing frame that lies exactly
// on a monitor is shown as SDL desktop full screen, until either changes.
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// WM_NCCREATE gives TRUE, WM_CLOSE destroys the window, WM_NCHITTEST gives HTCLIENT,
// WM_PAINT paints nothing, WM_SYSCOMMAND minimises, maximises, restores or sends
// WM_CLOSE; anything else gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
