#pragma once
// The hidden "LumaroProgressWindow" through which a request hands work from the UPnP
// worker and the SOAP workers to the thread that created it. Any thread posts
// WM_USER + index (index 0 to 5) to the window; the creating thread's message loop
// then runs the sink's OnMessage(index, wParam, lParam). WM_TIMER reaches OnTimer.
// WM_USER + 6 destroys the window: the owner sends it from its destructor, so the
// window always goes on its own thread, and no message reaches the owner afterwards.
#include "platform/window/WindowTypes.h"

class IProgressWindowSink {
public:
    virtual void OnMessage(UINT index, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnTimer(UINT_PTR timerId) = 0;

protected:
    ~IProgressWindowSink() = default;
};

namespace ProgressWindow {

inline constexpr wchar_t ClassName[] = L"LumaroProgressWindow";
inline constexpr UINT LastSinkMessage = WM_USER + 5;
inline constexpr UINT DestroyMessage = WM_USER + 6;

// Registers the class; a second registration fails with ERROR_CLASS_ALREADY_EXISTS,
// which callers ignore. The atom, or 0.
ATOM RegisterClass();
// A hidden window of the class on the calling thread whose messages go to the sink;
// E_FAIL when it cannot be made (the class was never registered, for one).
HRESULT Create(IProgressWindowSink* sink, HWND* window);
// Sends DestroyMessage to the window when there is one and forgets it.
void Destroy(HWND& window);
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}
