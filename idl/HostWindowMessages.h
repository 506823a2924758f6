#pragma once
// The messages by which the pages talk back to the host window.
#include "platform/window/WindowTypes.h"

// The exit request: wParam is the ShutdownMethod; the pages are told "lumaro.close".
constexpr UINT WM_EXIT_REQUEST = WM_APP + 20;
// The exit confirmation: wParam 0 drops the exit action; otherwise standby and hibernate
// are carried out and the program keeps running, any other action ends the message loop.
constexpr UINT WM_EXIT_CONFIRM = WM_APP + 24;
// Another program takes the screen, and gives it back.
constexpr UINT WM_HAND_OVER_SCREEN = WM_APP + 26;
constexpr UINT WM_SCREEN_BACK = WM_APP + 27;
