// What the host window does when the machine sleeps and wakes, and when another
// program borrows the screen and gives it back.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/shell/HostWindow.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/com/ComPtr.h"
#include "platform/screen/Focus.h"
#include "platform/window/Messages.h"

namespace {

// The application object's suspend notice, when the frame hands one out.
ComPtr<IAppSuspendNotify> SuspendNotifyOf(IFullScreenFrame* frame)
{
    // Null when the frame gives no application object or that object lacks the interface, so
    // callers test the result. The returned pointer holds its own reference and does not depend on
    // app.
    ComPtr<ILumaro> app;
    ComPtr<IAppSuspendNotify> notify;
    if (SUCCEEDED(frame->GetAppObject(app.GetAddressOf())) && app)
        app->QueryInterface(IAppSuspendNotify::Iid, reinterpret_cast<void**>(notify.GetAddressOf()));
    return notify;
}

}

void HostWindow::OnSuspending()
{
    if (player_ != nullptr)
        Player::Suspend(player_);
    // Saved before the receiver is closed, so that OnResumed can select the same type again.
    savedReceiverType_ = receiverType_;
    CloseRemoteReceiver();
    if (frame_ == nullptr)
        return;
    frame_->LockParentalControl();
    if (const ComPtr<IAppSuspendNotify> notify = SuspendNotifyOf(frame_))
        notify->OnSuspend();
}

void HostWindow::OnResumed()
{
    // Waking takes the sleep steps in reverse: application object, receiver, then player.
    // Rendering is enabled as the last of the frame calls.
    if (frame_ != nullptr) {
        if (const ComPtr<IAppSuspendNotify> notify = SuspendNotifyOf(frame_))
            notify->OnResume();
    }
    SelectRemoteReceiver(savedReceiverType_);
    if (player_ != nullptr)
        Player::Resume(player_, 0);
    if (frame_ != nullptr) {
        frame_->OnPowerResume();
        frame_->EnableRendering();
    }
    SetForegroundWindow(window_);
}

void HostWindow::OnHandOver()
{
    if (player_ != nullptr)
        Player::Suspend(player_);
    savedReceiverType_ = receiverType_;
    CloseRemoteReceiver();
    if (frame_ != nullptr) {
        frame_->SuspendResume(FALSE);
        // Read before the window is minimized below; OnHandBack uses it to decide whether to
        // maximize.
        wasFullScreen_ = frame_->IsFullScreen() != 0;
    }
    if (displayMethod_ != osmXcard)
        SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, -1);
    // Marks the screen as handed over. OnHandBack acts only while this is set, so a hand-back
    // without a hand-over, or a repeated one, changes nothing.
    inputBlocked_ = true;
}

void HostWindow::OnHandBack()
{
    if (!inputBlocked_)
        return;
    inputBlocked_ = false;
    SelectRemoteReceiver(savedReceiverType_);
    if (frame_ != nullptr)
        frame_->SuspendResume(TRUE);
    if (player_ != nullptr)
        Player::Resume(player_, 0);
    if (frame_ != nullptr)
        frame_->EnableRendering();
    if (displayMethod_ != osmXcard) {
        // Restoring undoes the minimize first; a window that was full screen is then maximized as
        // a second step.
        SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, -1);
        if (wasFullScreen_)
            SendMessageW(window_, WM_SYSCOMMAND, SC_MAXIMIZE, -1);
    }
}
