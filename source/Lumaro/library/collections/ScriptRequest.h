#pragma once
// The plumbing of one request a page script starts: the progress sink and cancel token
// handed to the manager, and for a synchronous call the wait.
//
//   ScriptRequest request;
//   HRESULT hr = request.Prepare(owner, synchronous, completion);
//   if (SUCCEEDED(hr))
//       hr = request.Finish(manager->StartBrowse(..., request.Sink(), request.Cancel(), slot));
//
// The sink reports to the frame's progress sink, through a QueryThread when the call is
// synchronous; the frame hears one BeginQuery/EndQuery per request (with the completion
// object as EndQuery's context) or, while a script waits, BeginWait/EndWait. Finish
// passes a failed start on; after a successful synchronous start it runs the wait and
// answers its result (E_ABORT when the user cancelled or WM_QUIT came).
#include "Lumaro/library/collections/QueryThread.h"

class AppObject;

class ScriptRequest {
public:
    // The owner may be null (no progress sink then); E_OUTOFMEMORY.
    HRESULT Prepare(AppObject* owner, bool synchronous, IUnknown* completion = nullptr,
                    ICancelToken* secondCancel = nullptr);
    IQuerySink* Sink() const { return sink_.Get(); }
    ICancelToken* Cancel() const { return cancel_.Get(); }
    HRESULT Finish(HRESULT started);

private:
    ComPtr<QueryThread> waiter_;
    ComPtr<IQuerySink> sink_;
    ComPtr<ICancelToken> cancel_;
};
