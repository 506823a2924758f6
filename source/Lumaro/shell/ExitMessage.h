#pragma once
// The message a failed run leaves the user with: which text, which box, and what a
// "Yes" does.
#include "platform/com/HResult.h"

#include <optional>

enum class ExitRemedy {
    None,
    // The overlay display method is saved for the current profile and the program restarts.
    OverlayAndRestart,
    // A display profile or method other than the Xcard output is chosen and the program restarts.
    LeaveXcardAndRestart,
};

struct ExitMessage {
    int textId = 0;
    // MB_OK or MB_YESNO.
    UINT boxType = 0;
    ExitRemedy onYes = ExitRemedy::None;
};

// For the result of the start (the frame, the player and the host window's start) and
// whether the frame reported a failed display while running:
//   0x88880001  10005 Yes/No  overlay, restart   (the presentation chain did not start)
//   0x88880002  10006 Yes/No  leave the Xcard, restart
//   0x88880003  10003 OK                          (theme)
//   0x88880004  10009 OK                          (language files)
//   0x88880008  10010 OK                          (the library cannot be opened)
//   0x88880009  10023 OK                          (the library is of a newer version)
//   other failure 10004 Yes/No  overlay, restart
//   success with a failed display: 10019 in a remote session, else 10007, Yes/No,
//   overlay, restart.
// Nothing after a clean run.
std::optional<ExitMessage> ExitMessageFor(HRESULT result, bool displayFailed, bool remoteSession);
