/*
 * Wires one script request together: the adapter made in Prepare is both the manager's query sink
 * and, through its second interface, the cancel token.
 */
#include "Lumaro/library/collections/ScriptRequest.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ResultSinkAdapter.h"

HRESULT ScriptRequest::Prepare(AppObject* owner, bool synchronous, IUnknown* completion, ICancelToken* secondCancel)
{
    ComPtr<IQueryProgressSink> target;
    if (owner)
        target = owner->QueryProgressSink();
    if (synchronous) {
        HRESULT hr = QueryThread::Create(target.Get(), secondCancel, waiter_.GetAddressOf());
        if (FAILED(hr))
            return hr;
        target = static_cast<IQueryProgressSink*>(waiter_.Get());
    }
    // With a waiter, the adapter reports to it and no longer directly to the frame's sink.
    HRESULT hr = ResultSinkAdapter::Create(target.Get(), completion, sink_.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return sink_->QueryInterface(ICancelToken::Iid, reinterpret_cast<void**>(cancel_.GetAddressOf()));
}

HRESULT ScriptRequest::Finish(HRESULT started)
{
    // A set waiter_ marks the call as synchronous. A failed start returns at once, without
    // entering the message loop.
    if (FAILED(started) || !waiter_)
        return started;
    return waiter_->RunMessageLoop();
}
