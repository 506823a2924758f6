/*
 * Keeps the calling thread's messages moving while a request completes elsewhere. Each round
 * empties the queue, looks at the sink, and only then sleeps until the done event or new input.
 */
#include "Lumaro/library/items/AsyncWait.h"

#include "platform/kernel/Wait.h"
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
        // Sent messages are delivered here as well; the sink is looked at after each round.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
            Deliver(message);
        }
        if (quit || sink->IsDone() || sink->IsWaitCancelled())
            break;
        HANDLE done = sink->DoneEvent();
        // The wait has no timeout, so a cancel is noticed only after a message or the done event
        // wakes it.
        if (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED)
            break;
    }
    // The sink is asked once more, so a result that arrived along with a cancel or quit is still
    // returned.
    const HRESULT result = sink->IsDone() ? sink->Result() : E_ABORT;
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return result;
}
