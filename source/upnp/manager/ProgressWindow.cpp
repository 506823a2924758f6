/*
 * Binds each window to its sink and turns messages into sink calls. Create passes the sink as the
 * creation parameter, WndProc keeps it in the window's user data on WM_NCCREATE, and later
 * messages read it back through SinkOf. The class has to be registered before the first Create.
 */
#include "upnp/manager/ProgressWindow.h"

#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

IProgressWindowSink* SinkOf(HWND window)
{
    return reinterpret_cast<IProgressWindowSink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}

namespace ProgressWindow {

ATOM RegisterClass()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WndProc;
    windowClass.lpszClassName = ClassName;
    return RegisterClassW(&windowClass);
}

HRESULT Create(IProgressWindowSink* sink, HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = CreateWindowExW(0, ClassName, ClassName, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, sink);
    if (!*window)
        return E_FAIL;
    ShowWindow(*window, SW_HIDE);
    return S_OK;
}

void Destroy(HWND& window)
{
    if (!window)
        return;
    // Sent, not posted: DestroyWindow works only on the window's own thread, and the call returns
    // only once WndProc has handled the message there.
    SendMessageW(window, DestroyMessage, 0, 0);
    window = nullptr;
}

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_TIMER) {
        if (IProgressWindowSink* sink = SinkOf(window))
            sink->OnTimer(wParam);
        return 1;
    }
    // WM_USER + 2 arrives as index 2; DestroyMessage lies just above the range.
    if (message >= WM_USER && message <= LastSinkMessage) {
        if (IProgressWindowSink* sink = SinkOf(window))
            sink->OnMessage(message - WM_USER, wParam, lParam);
        return 1;
    }
    if (message == DestroyMessage) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}
