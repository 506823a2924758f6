/*
 * Queues events first in, first out, and refuses newcomers when full.
 */
#include "Lumaro/ui/input/HeldInput.h"

bool HeldInput::Hold(HeldInputEvent event)
{
    if (events_.size() >= kLimit)
        return false;
    events_.push_back(event);
    return true;
}

bool HeldInput::Take(HeldInputEvent* event)
{
    // An empty queue leaves *event unchanged.
    if (events_.empty())
        return false;
    *event = events_.front();
    events_.pop_front();
    return true;
}
