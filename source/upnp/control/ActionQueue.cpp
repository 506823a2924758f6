/*
 * Hands actions from any thread to the chain in first-in, first-out order, passing one holder
 * along with each.
 */
#include "upnp/control/ActionQueue.h"

HRESULT ActionQueue::Enqueue(UpnpAction* action)
{
    if (!action)
        return E_POINTER;
    // Taken before the append, because the chain may dequeue and release the action as soon as the
    // lock is free.
    action->AddHolder();
    {
        std::lock_guard hold(lock_);
        actions_.push_back(action);
    }
    chain_.Wake();
    return S_OK;
}

UpnpAction* ActionQueue::Dequeue()
{
    std::lock_guard hold(lock_);
    if (actions_.empty())
        return nullptr;
    UpnpAction* first = actions_.front();
    actions_.pop_front();
    return first;
}

void ActionQueue::DiscardAll()
{
    std::deque<UpnpAction*> discarded;
    {
        std::lock_guard hold(lock_);
        discarded.swap(actions_);
    }
    for (UpnpAction* action : discarded)
        action->ReleaseHolder();
}
