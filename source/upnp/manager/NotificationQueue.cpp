#include "upnp/manager/NotificationQueue.h"

#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

#include <sched.h>

namespace NotificationQueueDetail {

void Wake(HWND window)
{
    PostMessageW(window, WM_USER, 0, 0);
}

void YieldEveryTenth(std::atomic<unsigned>& posts)
{
    if (++posts % 10 == 0)
        sched_yield();
}

// Only looks: a peek would deliver sent messages here, inside the drain, and one of
// them may release the request that owns the queue.
bool MessageWaiting()
{
    return MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT) == WAIT_OBJECT_0;
}

}
