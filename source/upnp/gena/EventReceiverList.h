#pragma once
// The receivers registered for one server's ContentDirectory events, each held with a
// reference, in registration order (the same receiver may be there twice). Its lock
// is recursive, because a receiver called with it held may add or remove receivers.
#include "idl/ContentDirectoryEvents.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <mutex>
#include <vector>

class EventReceiverList {
public:
    using Call = std::function<void(IContentDirectoryEvents& receiver)>;

    HRESULT Add(IContentDirectoryEvents* receiver);
    // Removes the first entry that is the same object (by identity); S_FALSE when none is.
    HRESULT Remove(IContentDirectoryEvents* receiver);
    // Calls every receiver in order with the lock held: a receiver must only record the
    // event and return. Changes a receiver makes to the list count from the next call.
    void CallHoldingLock(const Call& call);
    // Copies the list (with references) under the lock, then calls every copy outside it.
    void CallOnCopy(const Call& call);
    void Clear();

private:
    std::recursive_mutex lock_;
    std::vector<ComPtr<IContentDirectoryEvents>> receivers_;
};
