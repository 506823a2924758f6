// How commands reach the frame, and the switch between full screen and the window.
#include "Lumaro/shell/HostWindow.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Vmsg.h"
#include "platform/screen/Focus.h"
#include "platform/window/WindowPosition.h"

// Tries the record's commands in their order and stops at the first one handled, so later entries
// serve as fallbacks for earlier ones.
void HostWindow::DispatchVmsgList(const ButtonRecord* record)
{
    if (record == nullptr)
        return;
    for (const int32_t vmsg : record->vmsgs) {
        BOOL handled = FALSE;
        // The window command counts as handled even where it toggles nothing.
        DispatchVmsg(vmsg, &handled);
        if (handled)
            return;
    }
}

void HostWindow::DispatchVmsg(int32_t vmsg, BOOL* handled)
{
    *handled = FALSE;
    // Leaves the command unhandled, so a list dispatched while input is blocked runs through to
    // its end without effect.
    if (inputBlocked_ || frame_ == nullptr)
        return;
    if (vmsg == vmsgWindows) {
        if (displayMethod_ != osmXcard)
            SetFullScreen(frame_->IsFullScreen() == 0);
        *handled = TRUE;
        return;
    }
    frame_->OnCommand(vmsg, handled);
}

void HostWindow::SetFullScreen(bool on)
{
    if (displayMethod_ == osmXcard || frame_ == nullptr)
        return;
    // The frame is told only about a real change; a call for the current state just takes the
    // focus back.
    if ((frame_->IsFullScreen() != 0) != on) {
        frame_->SetFullScreen(on ? TRUE : FALSE);
        // SetWindowPos wants a width and height, not corners: left 100 and right 900 give 800.
        if (!on)
            SetWindowPos(window_, nullptr, normalRect_.left, normalRect_.top, normalRect_.right - normalRect_.left,
                         normalRect_.bottom - normalRect_.top, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    SetFocus(window_);
}

void HostWindow::FitFrameWindow()
{
    HWND frameWindow = nullptr;
    if (frame_ == nullptr || FAILED(frame_->GetWindow(&frameWindow)) || frameWindow == nullptr)
        return;
    // A client rectangle starts at 0,0, so its right and bottom are already the width and height.
    RECT client{};
    GetClientRect(window_, &client);
    SetWindowPos(frameWindow, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}
