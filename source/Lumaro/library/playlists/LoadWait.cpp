/*
 * Builds the chain a load reports through and, if asked, waits at its end. Prepare puts the wait
 * between the relay and the page's sink, so it must run before the request starts.
 */
#include "Lumaro/library/playlists/LoadWait.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ResultSinkAdapter.h"

HRESULT LoadWait::Prepare(AppObject* owner, bool wait, IUnknown* context)
{
    ComPtr<IQueryProgressSink> target = owner ? owner->QueryProgressSink() : nullptr;
    if (wait) {
        HRESULT hr = QueryThread::Create(target.Get(), nullptr, waiter_.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        target = static_cast<IQueryProgressSink*>(waiter_.Get());
    }
    HRESULT hr = ResultSinkAdapter::Create(target.Get(), context, relay_.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    return relay_->QueryInterface(ICancelToken::Iid, reinterpret_cast<void**>(relayCancel_.ReleaseAndGetAddressOf()));
}

HRESULT LoadWait::Finish(HRESULT started)
{
    // A failed start must not enter the loop, since no load would be running to end it.
    if (FAILED(started) || !waiter_)
        return started;
    return waiter_->RunMessageLoop();
}
