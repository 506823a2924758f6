/*
 * Shows modal dialogs whose procedures turn a command or a timer tick into the dialog's result.
 * The wait and upgrade dialogs get a pointer through the initialisation message, keep it as dialog
 * user data and read it back later. The pointer refers to the caller's object, which stays valid
 * because the call returns only after the dialog has ended.
 */
#include "LumaroInstallAction/InstallDialogs.h"

#include "platform/window/Messages.h"

namespace {

constexpr UINT_PTR ProcessTimerId = 1000;
constexpr UINT ProcessTimerMs = 100;

INT_PTR MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND) {
        // The low 16 bits of wParam hold the command id; the high ones carry a notification code
        // and must not get into the result.
        EndDialog(dialog, static_cast<INT_PTR>(wParam & 0xFFFF));
        return TRUE;
    }
    return FALSE;
}

INT_PTR WaitForProcessDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDialogUserData(dialog, lParam);
        SetTimer(dialog, ProcessTimerId, ProcessTimerMs, nullptr);
        return TRUE;
    case WM_TIMER:
        // Polls the process on each tick and ends with IDOK once it is gone, as if the user had
        // confirmed.
        if (wParam == ProcessTimerId && reinterpret_cast<StartedProcess*>(GetDialogUserData(dialog))->HasEnded()) {
            KillTimer(dialog, ProcessTimerId);
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    // Ends only the waiting; nothing here stops the process.
    case WM_COMMAND:
        KillTimer(dialog, ProcessTimerId);
        EndDialog(dialog, static_cast<INT_PTR>(wParam & 0xFFFF));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR ChoiceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDialogUserData(dialog, lParam);
        return TRUE;
    // The upgrade runs inside the message handler, so the dialog stays open until it is finished,
    // whichever command was chosen.
    case WM_COMMAND:
        (*reinterpret_cast<const std::function<void()>*>(GetDialogUserData(dialog)))();
        EndDialog(dialog, static_cast<INT_PTR>(wParam & 0xFFFF));
        return TRUE;
    default:
        return FALSE;
    }
}

}

INT_PTR ShowMessageDialog(const InstallContext& context, int id)
{
    return DialogBoxParamW(context.resources, id, nullptr, MessageDialogProc, 0);
}

INT_PTR ShowWaitForProcessDialog(const InstallContext& context, StartedProcess& process)
{
    return DialogBoxParamW(context.resources, IDD_WEB_SETUP_RUNNING, nullptr, WaitForProcessDialogProc,
                           reinterpret_cast<LPARAM>(&process));
}

INT_PTR ShowChoiceDialog(const InstallContext& context, const std::function<void()>& upgrade)
{
    return DialogBoxParamW(context.resources, IDD_LIBRARY_UPGRADE, nullptr, ChoiceDialogProc,
                           reinterpret_cast<LPARAM>(&upgrade));
}
