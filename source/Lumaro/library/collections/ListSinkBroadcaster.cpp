/*
 * Keeps sinks in a vector under one lock and calls a chosen IItemData method on each.
 */
#include "Lumaro/library/collections/ListSinkBroadcaster.h"

#include "platform/com/ComIdentity.h"

#include <algorithm>

size_t ListSinkBroadcaster::Advise(IItemData* sink)
{
    CriticalSectionLock hold(lock_);
    if (sink)
        sinks_.emplace_back(sink);
    return sinks_.size();
}

size_t ListSinkBroadcaster::Unadvise(IUnknown* sink)
{
    // Interface pointers to one object may differ, but its IUnknown is the same, so identities are
    // compared.
    ComPtr<IUnknown> identity = ComIdentity(sink);
    CriticalSectionLock hold(lock_);
    if (identity) {
        auto found = std::find_if(sinks_.begin(), sinks_.end(), [&](const ComPtr<IItemData>& advised) {
            return ComIdentity(advised.Get()).Get() == identity.Get();
        });
        if (found != sinks_.end())
            sinks_.erase(found);
    }
    return sinks_.size();
}

size_t ListSinkBroadcaster::Count() const
{
    CriticalSectionLock hold(lock_);
    return sinks_.size();
}

void ListSinkBroadcaster::Notify(HRESULT (IItemData::*operation)(LONG), LONG index) const
{
    // The copy holds its own references, so a sink unadvised during the round stays alive and
    // still gets this call.
    std::vector<ComPtr<IItemData>> snapshot;
    {
        CriticalSectionLock hold(lock_);
        snapshot = sinks_;
    }
    for (const ComPtr<IItemData>& sink : snapshot)
        (sink.Get()->*operation)(index);
}
