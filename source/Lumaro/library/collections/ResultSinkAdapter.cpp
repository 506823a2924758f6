/*
 * Counts a request's running pieces under a lock and passes only the steps from 0 to 1 and from 1
 * to 0 on to the target.
 */
#include "Lumaro/library/collections/ResultSinkAdapter.h"

HRESULT ResultSinkAdapter::Create(IQueryProgressSink* target, IUnknown* context, IQuerySink** sink)
{
    if (!sink)
        return E_POINTER;
    ComPtr<ResultSinkAdapter> adapter = MakeComObject<ResultSinkAdapter>(target, context);
    if (!adapter)
        return E_OUTOFMEMORY;
    *sink = adapter.Detach();
    return S_OK;
}

HRESULT ResultSinkAdapter::Started()
{
    CriticalSectionLock hold(lock_);
    // Two overlapping pieces take the count through 0, 1, 2, 1, 0 and give one pair of calls; run
    // one after the other, they give two pairs.
    if (outstanding_++ == 0 && target_)
        target_->BeginQuery();
    return S_OK;
}

HRESULT ResultSinkAdapter::Finished()
{
    CriticalSectionLock hold(lock_);
    // A finish without a start (a request that never began) must not end someone else's.
    if (outstanding_ > 0 && --outstanding_ == 0 && target_)
        target_->EndQuery(context_.Get());
    return S_OK;
}

HRESULT ResultSinkAdapter::Update()
{
    return target_ ? target_->QueryUpdate() : S_OK;
}

HRESULT ResultSinkAdapter::IsCancelled(BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    *cancelled = FALSE;
    return target_ ? target_->QueryCancel(cancelled) : S_OK;
}
