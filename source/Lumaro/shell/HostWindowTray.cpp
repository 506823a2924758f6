// The tray icon: the program's icon in the desktop's notification area, whose menu is the
// desktop's context menu with its run-time state.
#include "Lumaro/shell/ContextMenu.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"

void HostWindow::SetTrayIcon(bool shown)
{
    if (!shown) {
        trayIcon_.reset();
        return;
    }
    if (!trayIcon_) {
        trayIcon_ = std::make_unique<TrayIcon>(window_, WM_TRAY_NOTIFY, taskbarCreatedMessage_);
        // Until the desktop first asks for it, the menu holds the entries as the resource has them.
        if (std::optional<ContextMenu> menu = ContextMenu::Load(HostApp::Resources()))
            trayIcon_->SetMenu(menu->Entries());
    }
    const HRESULT hr = trayIcon_->Add(L"Lumaro");
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"The tray icon is not shown: there is no session bus");
}

LRESULT HostWindow::OnTrayNotify(WPARAM wParam, LPARAM lParam)
{
    switch (lParam) {
    case WM_INITMENUPOPUP:
        RefreshTrayMenu();
        return 0;
    case WM_COMMAND:
        OnTrayMenuCommand(static_cast<int>(wParam));
        return 0;
    default:
        return ShowContextMenu(lParam);
    }
}

void HostWindow::RefreshTrayMenu()
{
    if (!trayIcon_ || frame_ == nullptr || IsFrameBusy())
        return;
    std::optional<ContextMenu> menu = ContextMenu::Load(HostApp::Resources());
    if (!menu)
        return;
    ComPtr<ILumaro> app;
    frame_->GetAppObject(app.GetAddressOf());
    trayFilters_ = player_ != nullptr ? Player::GetGraphFilters(player_) : std::vector<GraphFilterEntry>();
    PrepareContextMenu(*menu, app.Get(), trayFilters_);
    trayIcon_->SetMenu(menu->Entries());
}

void HostWindow::OnTrayMenuCommand(int command)
{
    if (frame_ == nullptr || IsFrameBusy())
        return;
    ComPtr<ILumaro> app;
    frame_->GetAppObject(app.GetAddressOf());
    OnMenuCommand(command, app.Get(), trayFilters_);
}
