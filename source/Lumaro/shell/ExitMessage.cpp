/*
 * Maps the way a run ended to one message or none, without side effects; the caller shows the box
 * and carries out the remedy after a "Yes".
 */
#include "Lumaro/shell/ExitMessage.h"

#include "platform/shell/MessageBox.h"

std::optional<ExitMessage> ExitMessageFor(HRESULT result, bool displayFailed, bool remoteSession)
{
    if (SUCCEEDED(result)) {
        if (!displayFailed)
            return std::nullopt;
        return ExitMessage{remoteSession ? 10019 : 10007, MB_YESNO, ExitRemedy::OverlayAndRestart};
    }
    // HRESULT is signed and failures are negative, so the cast is what lets them match the
    // unsigned case labels.
    switch (static_cast<DWORD>(result)) {
    case 0x88880001:
        return ExitMessage{10005, MB_YESNO, ExitRemedy::OverlayAndRestart};
    case 0x88880002:
        return ExitMessage{10006, MB_YESNO, ExitRemedy::LeaveXcardAndRestart};
    case 0x88880003:
        return ExitMessage{10003, MB_OK, ExitRemedy::None};
    case 0x88880004:
        return ExitMessage{10009, MB_OK, ExitRemedy::None};
    case 0x88880008:
        return ExitMessage{10010, MB_OK, ExitRemedy::None};
    case 0x88880009:
        return ExitMessage{10023, MB_OK, ExitRemedy::None};
    default:
        return ExitMessage{10004, MB_YESNO, ExitRemedy::OverlayAndRestart};
    }
}
