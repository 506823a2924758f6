#include "platform/window/Window.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/ThreadQueues.h"
#include "platform/window/WindowTable.h"

namespace {

LRESULT Call(const WindowRecord& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return window.procedure(window.handle, message, wParam, lParam);
}

// The window whose long value `index` names: only GWLP_USERDATA is kept.
std::shared_ptr<WindowRecord> FindUserDataOwner(HWND handle, int index)
{
    std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (window && index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return window;
}

// Makes the handle invalid: from now on nothing more reaches the procedure.
void Forget(const WindowRecord& window)
{
    window.queue->RemoveWindow(window.handle);
    RemoveWindowRecord(window.handle);
    UnpublishWindow(window.handle);
}

}

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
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
    if (!FindWindowClass(className, &windowClass, &window->className))
        return nullptr;
    window->queue = CurrentQueue();
    if (!window->queue)
        return nullptr;
    window->threadId = GetCurrentThreadId();
    window->procedure = windowClass.lpfnWndProc;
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
    window->visible = (style & WS_VISIBLE) != 0;
    const HWND handle = InsertWindow(window);
    window->queue->AddWindow(handle);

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
    if (Call(*window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE) {
        window->destroying = true;
        Call(*window, WM_NCDESTROY, 0, 0);
        Forget(*window);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (Call(*window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (parent == nullptr)
        PublishWindow(handle, window->className);
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window)
        return FALSE;
    if (window->destroying)
        return TRUE;
    window->destroying = true;
    Call(*window, WM_DESTROY, 0, 0);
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
    return windowName == nullptr ? FindPublishedWindow(className) : nullptr;
}

BOOL IsWindow(HWND handle)
{
    return FindWindowRecord(handle) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return FALSE;
    return window->visible.exchange(command != SW_HIDE) ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    const std::shared_ptr<WindowRecord> window = FindUserDataOwner(handle, index);
    return window ? window->userData.load() : 0;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    const std::shared_ptr<WindowRecord> window = FindUserDataOwner(handle, index);
    return window ? window->userData.exchange(value) : 0;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}
