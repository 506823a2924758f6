#pragma once
// The progress plumbing of one load that a page-script call may wait for. With a wait:
// the query wait on the page's progress sink, and the relay the request reports to,
// whose cancel-token face passes the wait's cancel on to the request. Without: the
// relay reports to the page's progress sink directly. Prepare, start the request with
// Relay() and RelayCancel(), then Finish with the start's result.
#include "Lumaro/library/collections/QueryThread.h"
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "platform/com/ComPtr.h"

class AppObject;

class LoadWait {
public:
    // context: what the page is told the finished load filled (may be null).
    HRESULT Prepare(AppObject* owner, bool wait, IUnknown* context);
    IQuerySink* Relay() const { return relay_.Get(); }
    ICancelToken* RelayCancel() const { return relayCancel_.Get(); }
    // A failed start's result; without a wait the start's result; else the wait's: the
    // request's, or E_ABORT when the user cancelled or the program is quitting.
    HRESULT Finish(HRESULT started);

private:
    ComPtr<QueryThread> waiter_;
    ComPtr<IQuerySink> relay_;
    ComPtr<ICancelToken> relayCancel_;
};
