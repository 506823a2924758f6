#include "upnp/gena/EventReceiverList.h"

#include "platform/com/ComIdentity.h"

#include <algorithm>

HRESULT EventReceiverList::Add(IContentDirectoryEvents* receiver)
{
    if (!receiver)
        return E_POINTER;
    std::lock_guard hold(lock_);
    receivers_.emplace_back(receiver);
    return S_OK;
}

HRESULT EventReceiverList::Remove(IContentDirectoryEvents* receiver)
{
    if (!receiver)
        return E_POINTER;
    const ComPtr<IUnknown> wanted = ComIdentity(receiver);
    ComPtr<IContentDirectoryEvents> removed;
    std::lock_guard hold(lock_);
    auto found = std::find_if(receivers_.begin(), receivers_.end(),
                              [&](const auto& entry) { return ComIdentity(entry.Get()).Get() == wanted.Get(); });
    if (found == receivers_.end())
        return S_FALSE;
    // Released after the list is consistent again: the release may run a destructor
    // that calls back into this list.
    removed = std::move(*found);
    receivers_.erase(found);
    return S_OK;
}

void EventReceiverList::CallHoldingLock(const Call& call)
{
    std::lock_guard hold(lock_);
    // The receivers of this moment: one that changes the list while it runs changes
    // the next round, never this one.
    const std::vector<ComPtr<IContentDirectoryEvents>> current = receivers_;
    for (const auto& receiver : current)
        call(*receiver);
}

void EventReceiverList::CallOnCopy(const Call& call)
{
    std::vector<ComPtr<IContentDirectoryEvents>> copy;
    {
        std::lock_guard hold(lock_);
        copy = receivers_;
    }
    for (const auto& receiver : copy)
        call(*receiver);
}

void EventReceiverList::Clear()
{
    std::vector<ComPtr<IContentDirectoryEvents>> released;
    std::lock_guard hold(lock_);
    released.swap(receivers_);
}
