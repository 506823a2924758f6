#pragma once
// The install action's dialogs: their resource numbers and the message,
// wait-for-process and library-upgrade procedures (the data-deletion dialog is
// the uninstall phase's own).
#include "LumaroInstallAction/InstallContext.h"
#include "platform/shell/DialogBox.h"
#include "platform/shell/StartedProcess.h"

#include <functional>

constexpr int IDD_DIRECTX_MISSING = 130;
constexpr int IDD_WEB_SETUP_RUNNING = 131;
constexpr int IDD_DIRECTX_STILL_MISSING = 132;
constexpr int IDD_WEB_SETUP_NOT_RUN = 133;
constexpr int IDD_LOW_VIDEO_MEMORY = 134;
constexpr int IDD_DRIVER_VENDOR_KNOWN = 135;
constexpr int IDD_DRIVER_VENDOR_UNKNOWN = 136;
constexpr int IDD_SERVICE_OR_SCRIPT_PROBLEM = 137;
constexpr int IDD_DELETE_DATA = 141;
constexpr int IDD_LIBRARY_UPGRADE = 143;
constexpr int IDD_KEEP_SETTINGS = 144;

// A message dialog: any command ends it with that command's id. -1 when it
// cannot be shown.
INT_PTR ShowMessageDialog(const InstallContext& context, int id);

// Dialog 131 until the process ends (looked at every 100 ms) or a command ends it.
INT_PTR ShowWaitForProcessDialog(const InstallContext& context, StartedProcess& process);

// Dialog 143: any command first runs `upgrade`, then ends the dialog with its id.
INT_PTR ShowChoiceDialog(const InstallContext& context, const std::function<void()>& upgrade);
