// The host window's message table: what each desktop message and each message of the
// program's own does to the frame, the player and the window.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/DriveRequest.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostMessages.h"
#include "Lumaro/shell/HostWindow.h"
#include "Lumaro/shell/HostWindowPlacement.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Vmsg.h"
#include "platform/fs/MountWatch.h"
#include "platform/input/KeyState.h"
#include "platform/screen/Focus.h"
#include "platform/text/Utf.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace {

// Shares the WM_TIMER handler with LircRetryTimer, so the two ids must differ.
constexpr UINT_PTR AltTabTimer = 1000;
constexpr UINT AltTabTimerPeriod = 100;
// The content types whose AutoPlay the program takes over.
constexpr LPARAM AutoPlayTypesTaken = 0x3CE;

LONG SignedHighWord(WPARAM value)
{
    // The cast to SHORT keeps the sign: a wheel step of -120 arrives as 0xFF88 and would otherwise
    // read as 65416.
    return static_cast<SHORT>(static_cast<WORD>((value >> 16) & 0xFFFF));
}

LONG ScreenX(LPARAM value)
{
    // Positions left of or above the primary monitor are negative, so 0xFFF6 must come out as -10.
    return static_cast<SHORT>(static_cast<WORD>(value & 0xFFFF));
}

LONG ScreenY(LPARAM value)
{
    return static_cast<SHORT>(static_cast<WORD>((value >> 16) & 0xFFFF));
}

}

LRESULT HostWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // These two ids are known only at run time and cannot be case labels. The test against 0 keeps
    // an id that was not obtained from matching WM_NULL. A result other than 0 cancels AutoPlay
    // for the content type in lParam.
    if (message == queryCancelAutoPlayMessage_ && message != 0)
        return HostApp::IsWindowsXPOrLater() ? (lParam & AutoPlayTypesTaken) : 1;
    if (message == taskbarCreatedMessage_ && message != 0) {
        // A newly created taskbar has lost its icons, so the icon is added again, but only if it
        // was showing.
        if (trayIcon_)
            SetTrayIcon(true);
        return 0;
    }
    switch (message) {
    // Not passed on to DefWindowProc, which would destroy the window at once.
    case WM_CLOSE:
        // The pages decide; the window closes only when they confirm.
        OnExitRequest(smClose);
        return 1;
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(wParam);
        return 0;
    case WM_CHAR:
        OnChar(wParam);
        return 0;
    case WM_INPUT:
        // Only the lircd reader posts it: there is no raw input.
        OnInput(lParam);
        return 0;
    case WM_APPCOMMAND:
        OnAppCommand(lParam);
        return 1;
    case WM_MOVING:
        // Overwriting the proposed rectangle with the monitor's holds a full-screen window in
        // place while it is dragged.
        if (displayMethod_ != osmXcard && IsFullScreen())
            *reinterpret_cast<RECT*>(lParam) = MonitorRectOfWindow(window);
        return 0;
    case WM_MOVE:
        // Only the position of an ordinary window is recorded. A full-screen or minimised one
        // would overwrite the rectangle that SavePlacement stores.
        if (displayMethod_ != osmXcard && !IsFullScreen() && !IsIconic(window))
            SaveNormalRect();
        return 0;
    case WM_SIZING:
        if (displayMethod_ != osmXcard)
            CorrectSizingRect(wParam, reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_SIZE:
        OnSize(wParam);
        return 0;
    case WM_ACTIVATEAPP:
        if (frame_ != nullptr)
            frame_->OnActivate((wParam & 0xFFFF) != 0, FALSE);
        return 0;
    case WM_SETFOCUS:
        if (frame_ != nullptr)
            frame_->OnActivate(TRUE, FALSE);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(wParam, lParam);
    case WM_COMMAND:
        DispatchVmsgList(inputMap_.MessagesForCommand(static_cast<int32_t>(wParam)));
        return 0;
    case WM_NCHITTEST: {
        // Points with equal x + y lie on a diagonal, so the grip is the triangle beyond it: with a
        // threshold of 1100, (640, 480) sums to 1120 and is inside. INT_MAX means no grip.
        LONG threshold = INT_MAX;
        if (frame_ != nullptr && SUCCEEDED(frame_->GetResizeGripThreshold(&threshold))
            && ScreenX(lParam) + ScreenY(lParam) > threshold)
            return HTBOTTOMRIGHT;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The default handling would fill the background with the class brush; here nothing is drawn.
    case WM_ERASEBKGND:
        return 0;
    case WM_MOUSEWHEEL:
        if (frame_ != nullptr)
            frame_->OnMouseWheel(SignedHighWord(wParam));
        return 0;
    case WM_POWERBROADCAST:
        // Both kinds of resume are treated alike; other power events keep their default handling.
        if (wParam == PBT_APMQUERYSUSPEND)
            OnSuspending();
        else if (wParam == PBT_APMRESUMECRITICAL || wParam == PBT_APMRESUMESUSPEND)
            OnResumed();
        else
            return DefWindowProcW(window, message, wParam, lParam);
        return 1;
    // The end of the session is prepared for like a suspend. Returning 1 lets it go ahead without
    // asking the pages.
    case WM_QUERYENDSESSION:
        OnSuspending();
        return 1;
    case WM_REMOTE_CODE:
        OnRemoteCode(wParam, lParam);
        return 1;
    case WM_XCARD_BUTTON:
        OnXcardButton(wParam);
        return 1;
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        return 1;
    case WM_DRIVE_ARRIVED:
    case WM_DRIVE_REMOVED: {
        // Takes over the string that OnDeviceChange allocated, so it is freed even when there is
        // no player.
        const std::unique_ptr<std::wstring> mountPoint(reinterpret_cast<std::wstring*>(wParam));
        if (player_ != nullptr && mountPoint != nullptr) {
            if (message == WM_DRIVE_ARRIVED)
                Player::OnDriveInserted(player_, *mountPoint);
            else
                Player::OnDriveMediaChanged(player_, *mountPoint);
        }
        return 1;
    }
    case WM_OPEN_FILE_DIALOG:
        OnOpenFile();
        return 0;
    case WM_OPEN_URL_DIALOG:
        OnOpenUrl();
        return 0;
    case WM_IMPORT_PAGE:
    case WM_IMPORT_PAGE_SECOND:
        OpenImportPage(message == WM_IMPORT_PAGE);
        return 0;
    case WM_CLEAR_LIBRARY:
        OnClearLibrary();
        return 0;
    case WM_ROOT_FOLDER_EDITOR:
        OnRootFolderEditor();
        return 0;
    case WM_ALT_TAB:
        OnAltTab();
        return 0;
    case WM_TIMER:
        if (wParam == AltTabTimer)
            OnAltTabTimer();
        else if (wParam == LircRetryTimer)
            ConnectLirc();
        return 0;
    case WM_EXIT_REQUEST:
        OnExitRequest(static_cast<ShutdownMethod>(static_cast<int>(wParam)));
        return 1;
    case WM_EXIT_CONFIRM:
        OnExitConfirm(wParam);
        return 0;
    // 5250 is shown as 52, and values above 10000 are held at 100.
    case WM_LIBRARY_CLEAR_PROGRESS:
        // The dialog takes percentages; wParam counts ten-thousandths.
        progressDialog_.Feed(std::to_string(std::min<WPARAM>(wParam, 10000) / 100));
        return 0;
    case WM_PLAY_ATOM:
        OnPlayAtom(static_cast<ATOM>(wParam));
        return 0;
    case WM_POWER_BUTTON:
    case WM_SHOW_HOME:
        // These go straight to the frame without the input map, so the test for blocked input is
        // made here.
        if (!inputBlocked_ && frame_ != nullptr) {
            BOOL handled = FALSE;
            frame_->OnCommand(message == WM_POWER_BUTTON ? vmsgPower : vmsgHome, &handled);
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
        if (frame_ != nullptr)
            frame_->SendToWindow(message, wParam, lParam);
        return 1;
    case WM_SCREEN_BACK:
        OnHandBack();
        return 0;
    case WM_HAND_OVER_SCREEN:
        OnHandOver();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool HostWindow::IsFullScreen()
{
    return frame_ != nullptr && frame_->IsFullScreen() != 0;
}

void HostWindow::OnSize(WPARAM kind)
{
    if (frame_ == nullptr)
        return;
    FitFrameWindow();
    // A minimised window returns early, before its rectangle could be saved as the normal one.
    if (kind == SIZE_MINIMIZED) {
        frame_->SetMinimized(TRUE);
        return;
    }
    if (displayMethod_ != osmXcard && !IsFullScreen() && !IsIconic(window_))
        SaveNormalRect();
    frame_->SetMinimized(FALSE);
}

LRESULT HostWindow::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits itself: a double click on the title bar can arrive as
    // 0xF032 instead of SC_MAXIMIZE, 0xF030. Without the mask it would match no case.
    switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
        // Full screen is left before the window is minimised.
        if (IsFullScreen())
            SetFullScreen(false);
        return DefWindowProcW(window_, WM_SYSCOMMAND, wParam, lParam);
    case SC_MAXIMIZE:
        // The window is never maximised: maximising means full screen.
        if (inputBlocked_)
            SendMessageW(window_, WM_SCREEN_BACK, 0, 0);
        if (displayMethod_ != osmXcard && frame_ != nullptr && !IsFullScreen()) {
            frame_->SetFullScreen(TRUE);
            SetFocus(window_);
        }
        return 0;
    // Toggles full screen. If the screen has been handed over, WM_SCREEN_BACK is sent, not posted,
    // so OnHandBack has run before the mode changes.
    case SC_DEFAULT:
        if (inputBlocked_)
            SendMessageW(window_, WM_SCREEN_BACK, 0, 0);
        SetFullScreen(!IsFullScreen());
        return 0;
    case SC_RESTORE:
        if (inputBlocked_)
            SendMessageW(window_, WM_SCREEN_BACK, 0, 0);
        SetFullScreen(false);
        return DefWindowProcW(window_, WM_SYSCOMMAND, wParam, lParam);
    case SC_KEYMENU:
        // Alt alone opens no menu.
        return 0;
    default:
        return DefWindowProcW(window_, WM_SYSCOMMAND, wParam, lParam);
    }
}

// First half of an exit: the action is stored and the pages are told through the event. Their
// answer comes as WM_EXIT_CONFIRM, and OnExitConfirm carries out whatever action is stored then.
void HostWindow::OnExitRequest(ShutdownMethod action)
{
    state_.exitAction = action;
    if (frame_ != nullptr)
        frame_->FireEvent(L"lumaro.close");
}

void HostWindow::OnExitConfirm(WPARAM confirmed)
{
    // The pages refused, so the action is forgotten and the program goes on.
    if (confirmed == 0) {
        state_.exitAction = smNil;
        return;
    }
    // SavePlacement uses the frame without testing it, so the test here is required.
    if (frame_ != nullptr && displayMethod_ != osmXcard)
        SavePlacement();
    // Standby and hibernation do not end the program: the action is cleared and the message loop
    // keeps running.
    if (state_.exitAction == smHibernate || state_.exitAction == smStandby) {
        HostApp::SetPowerState(state_.exitAction == smStandby);
        state_.exitAction = smNil;
        return;
    }
    // Every other action ends the message loop; exitAction keeps its value.
    state_.quitRequested = true;
    SetTrayIcon(false);
    PostQuitMessage(0);
}

void HostWindow::OnPlayAtom(ATOM atom)
{
    wchar_t text[4096] = {};
    // Zero means that the atom has no name to read.
    if (GlobalGetAtomNameW(atom, text, static_cast<int>(std::size(text))) == 0 || text[0] == L'\0'
        || player_ == nullptr)
        return;
    const std::wstring path = text;
    // A path that stands for one of the drive sources plays the drive; anything else plays as a
    // path.
    if (const std::optional<std::wstring> mountPoint = DriveMountPoint(path, driveSources_))
        Player::PlayDriveLetter(player_, *mountPoint);
    else
        Player::PlayPath(player_, path, 1);
}

void HostWindow::OnDeviceChange(WPARAM event, LPARAM header)
{
    const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
    // Many device events carry no header, so it is tested for null before its type is read. Only
    // volumes matter here.
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || volume == nullptr
        || volume->dbcv_devicetype != DBT_DEVTYP_VOLUME)
        return;
    // The header is valid only while this message is handled, and the posted one is handled later,
    // so the mount point is copied to the heap.
    auto mountPoint = std::make_unique<std::wstring>(volume->dbcv_mountpoint);
    // Ownership passes to the message only once it has been posted. If posting fails, the pointer
    // still owns the string and frees it.
    if (PostMessageW(window_, event == DBT_DEVICEARRIVAL ? WM_DRIVE_ARRIVED : WM_DRIVE_REMOVED,
                     reinterpret_cast<WPARAM>(mountPoint.get()), 0))
        static_cast<void>(mountPoint.release());
}

void HostWindow::OnAltTab()
{
    if (frame_ != nullptr)
        frame_->OnActivate(FALSE, TRUE);
    // From here OnAltTabTimer checks every 100 ms whether Alt has been released.
    SetTimer(window_, AltTabTimer, AltTabTimerPeriod, nullptr);
}

void HostWindow::OnAltTabTimer()
{
    // Alt is still held, so the switch is undecided and the timer keeps running.
    if ((GetKeyState(VK_MENU) & 0x8000) != 0)
        return;
    KillTimer(window_, AltTabTimer);
    // The frame becomes active again only if the switch ended on this window. If another window
    // was chosen, it stays inactive.
    if (GetForegroundWindow() == window_ && frame_ != nullptr)
        frame_->OnActivate(TRUE, TRUE);
}
