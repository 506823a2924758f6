/*
 * Keeps the listener and the check history behind one mutex, so a test can read them while another
 * thread calls the service.
 */
#include "FakeServicesHelpers.h"

namespace dms_test {

std::vector<int> FakeContentDirectory::Checks() const
{
    std::lock_guard hold(lock_);
    return checks_;
}

IUpdateIdListener* FakeContentDirectory::Listener() const
{
    std::lock_guard hold(lock_);
    return listener_.Get();
}

HRESULT FakeContentDirectory::Poll()
{
    ++polls;
    return S_OK;
}

HRESULT FakeContentDirectory::CheckUpdates()
{
    std::lock_guard hold(lock_);
    // Two polls, a check, one more poll and a second check leave {2, 3}.
    checks_.push_back(polls);
    return S_OK;
}

HRESULT FakeContentDirectory::SetUpdateListener(IUpdateIdListener* listener)
{
    std::lock_guard hold(lock_);
    listener_ = ComPtr<IUpdateIdListener>(listener);
    return S_OK;
}

HRESULT FakeContentDirectory::RemoveUpdateListener(IUnknown*)
{
    std::lock_guard hold(lock_);
    // The argument is ignored: whatever listener is held is dropped.
    listener_.Reset();
    ++listenerRemovals;
    return S_OK;
}

HRESULT FakeContentDirectory::GetSystemUpdateID(ULONG* id)
{
    *id = systemUpdateId;
    return S_OK;
}

}
