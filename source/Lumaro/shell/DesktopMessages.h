#pragma once
// The power events the host window answers, and the messages of the program's own that
// reach it.
#include "platform/input/KeyMessages.h"
#include "platform/input/RemoteCodes.h"
#include "platform/shell/DialogBox.h"
#include "platform/window/ScreenTypes.h"

// WM_POWERBROADCAST's events.
constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
constexpr WPARAM PBT_APMRESUMECRITICAL = 6;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;

// The tray icon's callback.
constexpr UINT WM_TRAY_NOTIFY = WM_APP + 6;
// WM_REMOTE_CODE (RemoteCodes.h): a received infrared code.
// wParam: an Xcard remote button code.
constexpr UINT WM_XCARD_BUTTON = WM_APP + 10;
// A drive arrived or went: wParam its mount point, an owned std::wstring the handler frees.
constexpr UINT WM_DRIVE_ARRIVED = WM_APP + 4;
constexpr UINT WM_DRIVE_REMOVED = WM_APP + 5;
// The pages' dialog requests.
constexpr UINT WM_OPEN_FILE_DIALOG = WM_APP + 13;
constexpr UINT WM_OPEN_URL_DIALOG = WM_APP + 14;
constexpr UINT WM_IMPORT_PAGE = WM_APP + 15;
constexpr UINT WM_IMPORT_PAGE_SECOND = WM_APP + 16;
constexpr UINT WM_ROOT_FOLDER_EDITOR = WM_APP + 17;
constexpr UINT WM_CLEAR_LIBRARY = WM_APP + 19;
// WM_ALT_TAB (KeyMessages.h): Alt+Tab was seen.
