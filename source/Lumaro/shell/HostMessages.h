#pragma once
// The host window's class and the messages other processes send it: a second start
// hands its request over with them, and a program that needs the display borrows it.
#include "idl/HostWindowMessages.h"
#include "platform/window/WindowTypes.h"

inline constexpr wchar_t kHostWindowClass[] = L"Lumaro4HostMainWindow";

// wParam: a global atom holding the path to play.
constexpr UINT WM_PLAY_ATOM = WM_APP + 22;
// The power button: the pages offer the exit choices.
constexpr UINT WM_POWER_BUTTON = WM_APP + 25;
// Brings up the home page.
constexpr UINT WM_SHOW_HOME = WM_APP + 28;
