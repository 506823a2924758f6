/*
 * Receives button presses as a registered window message and forwards them to the host's input
 * map. Create registers the message before the window exists, so the procedure can compare against
 * its number from the start. The host is held by reference and must outlive this object.
 */
#include "Lumaro/shell/StreamzapWindow.h"

#include "Lumaro/shell/HostWindow.h"
#include "platform/window/Atoms.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/Window.h"

HWND StreamzapWindow::Create()
{
    buttonMessage_ = RegisterWindowMessageW(kStreamzapMessageName);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.lpszClassName = kStreamzapWindowClass;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kStreamzapWindowClass, L"LumaroStreamZap", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, this);
    // Registration returns 0 on failure, in which case the window exists but handles no buttons.
    if (window_ != nullptr && buttonMessage_ != 0)
        AcceptRemoteMessages(window_, {buttonMessage_});
    return window_;
}

void StreamzapWindow::Destroy()
{
    if (window_ != nullptr)
        ::DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT StreamzapWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stores the object passed to CreateWindowExW. Messages arriving earlier find null and get
    // default handling, as does WM_NCCREATE itself, whose default result lets creation continue.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StreamzapWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->buttonMessage_ == 0 || message != self->buttonMessage_)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->OnButton(wParam);
}

LRESULT StreamzapWindow::OnButton(WPARAM code)
{
    if (host_.InputBlocked())
        return 0;
    host_.DispatchName(host_.Inputs().StreamzapButtonName(static_cast<int32_t>(code)));
    return 1;
}
