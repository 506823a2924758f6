#pragma once
// Modal dialogs on the controlling terminal. A dialog is a window of the window
// layer (so its procedure gets messages and may set timers) whose template comes
// from the resource library; the terminal shows its message, its check boxes
// with their ids and its buttons numbered from 1. A line holding a check box's id
// toggles the box; a line holding a button's number sends WM_COMMAND with the
// button's id to the procedure, which ends the dialog with EndDialog. Timers and
// other messages of the thread are delivered while the dialog waits.
//
// A dialog can be shown only when standard input is a terminal and the template
// exists; otherwise, and when the terminal closes before the dialog ended,
// DialogBoxParamW returns -1, an answer that is neither IDOK nor IDCANCEL.
// Terminal dialogs have no place on a screen: the centring on the monitor under
// the cursor and the bringing to the front that windowed dialogs get have nothing
// to act on.
#include "platform/window/WindowTypes.h"

class ResourceLibrary;

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Runs the dialog until its procedure calls EndDialog and returns that result.
// The procedure gets WM_INITDIALOG with `parameter` first; a non-zero answer
// means it handled a message.
INT_PTR DialogBoxParamW(const ResourceLibrary* resources, int templateId, HWND parent, DLGPROC procedure,
                        LPARAM parameter);
// Ends the dialog once the procedure returns; FALSE for a window that is no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The procedure's own value for the dialog (DWLP_USER); 0 until set.
LONG_PTR GetDialogUserData(HWND dialog);
BOOL SetDialogUserData(HWND dialog, LONG_PTR value);
// Check boxes start cleared; the user toggles them.
UINT IsDlgButtonChecked(HWND dialog, int id);
