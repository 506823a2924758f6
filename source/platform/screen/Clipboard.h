#pragma once
// The clipboard of the user-interface thread. Text (CF_TEXT and CF_UNICODETEXT are the
// same text, UTF-8 on the way out) goes through SDL's clipboard, so other programs of
// the desktop see and supply it. A picture (CF_DIB) that this program sets stays within
// the process; on X11 a picture that another program owns the clipboard with
// ("image/png", "image/bmp" or "image/jpeg") is read as CF_DIB (SelectionPicture.h).
// Every copy of this layer (the main program's and each plug-in's) finds the same
// clipboard, because its state is kept in SDL, never in the layer's own statics.
// Without SDL's video subsystem the clipboard cannot be opened.
#include "platform/kernel/GlobalMemory.h"
#include "platform/window/ClipboardFormats.h"
#include "platform/window/WindowTypes.h"

// FALSE without SDL's video subsystem. The window is not looked up: a plug-in's copy of
// the window layer knows none of the program's windows.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears the text and the picture.
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard's block of the format, another program's picture before this program's
// (it stays the clipboard's: the caller neither frees it nor keeps it past
// CloseClipboard); null when there is none.
HGLOBAL GetClipboardData(UINT format);
// Takes the block over (the clipboard frees it) and answers it; null, with the block
// still the caller's, for a format the clipboard does not carry or when SDL refuses the
// text.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
