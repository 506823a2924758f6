#include "Lumaro/library/items/AsyncWait.h"

#include "platform/window/Messages.h"

namespace {
void Deliver(const MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageW(&message);
}
}

HRESULT AsyncWait::PumpUntilDone(ChangeSinkEx* sink)
{
    if (!sink)
        return E_POINTER;
    MSG message{};
    bool quit = false;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            quit = true;
        if (got <= 0)
            break;
        Deliver(message);
        // A quit can also come out of the peek; it ends the wait as GetMessageW's does.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
            Deliver(message);
        }
        if (quit || sink->IsDone() || sink->IsWaitCancelled())
            break;
    }
    const HRESULT result = sink->IsDone() ? sink->Result() : E_ABORT;
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return result;
}
