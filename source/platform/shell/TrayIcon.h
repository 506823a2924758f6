#pragma once
// The program's icon in the desktop's notification area: an org.kde.StatusNotifierItem
// on the session bus (DBUS_SESSION_BUS_ADDRESS, else the user's bus), registered with the
// org.kde.StatusNotifierWatcher, its menu served as com.canonical.dbusmenu. The bus runs
// on the icon's own thread; what the desktop does with the icon reaches the window only
// as messages posted to it:
// - the callback message, wParam 0, lParam WM_LBUTTONUP (the icon was activated),
//   WM_RBUTTONUP (its context menu was asked for) or WM_INITMENUPOPUP (the menu is about
//   to show: the owner may hand over fresh entries with `SetMenu`);
// - the callback message, wParam the entry's command, lParam WM_COMMAND: a menu entry
//   was chosen;
// - the desktop-created message (wParam 0, lParam 0) when a watcher appears on the bus,
//   after which the owner adds the icon again.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/shell/DialogBox.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/window/Window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The tray callback's notice that the menu is about to show.
constexpr UINT WM_INITMENUPOPUP = 0x0117;

struct sd_bus;
struct sd_bus_slot;

// The entries of an icon's menu as the menu interface numbers them: 0 is the root, each
// entry follows its sub-menu in menu order.
struct TrayMenuNode {
    MenuItemResource::Kind kind = MenuItemResource::Kind::Popup;
    int command = 0;
    std::string label;
    bool enabled = true;
    bool radioMark = false;
    std::vector<std::int32_t> children;
};

class TrayIcon {
public:
    TrayIcon(HWND window, UINT callbackMessage, UINT desktopCreatedMessage);
    // Takes the icon off the bus.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Puts the icon with the tip on the bus and registers it with the watcher: S_OK, or
    // the failure as an HRESULT of the errno when there is no session bus. Registering
    // finds no watcher quietly; adding again registers again.
    HRESULT Add(const std::wstring& tip);
    // Takes the icon off the bus, so that no watcher lists it any more.
    void Delete();
    // The menu's entries from now on (the first `kMaxMenuNodes` of them); a desktop
    // showing the menu is told to read it again.
    void SetMenu(const std::vector<MenuItemResource>& items);

    static constexpr std::size_t kMaxMenuNodes = 1000;

private:
    friend struct TrayIconBus;

    void Run();
    void Wake();
    // On the icon's thread: the registration with the watcher and the menu's signal.
    void RegisterWithWatcher();
    void AnnounceLayout();
    void Post(WPARAM wParam, LPARAM lParam) const;

    HWND window_;
    UINT callbackMessage_;
    UINT desktopCreatedMessage_;
    std::string serviceName_;
    sd_bus* bus_ = nullptr;
    std::vector<sd_bus_slot*> slots_;
    UniqueFd wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> registerPending_{false};
    std::atomic<bool> layoutPending_{false};

    // What the bus answers with, shared with the icon's thread.
    std::mutex lock_;
    std::string tip_;
    std::vector<TrayMenuNode> menu_{TrayMenuNode{}};
    std::uint32_t revision_ = 1;
};
