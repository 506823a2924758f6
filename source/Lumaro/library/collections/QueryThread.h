#pragma once
// The wait of a synchronous library call. The waiter stands between a request's
// progress sink and the host's: give its IQueryProgressSink (or, for a request that
// reports directly, its IQuerySink) where the host's sink would go, start the requests,
// then call RunMessageLoop on the same thread that created the waiter.
//
// While the loop waits it counts the requests it was told of and keeps dispatching the
// thread's messages (timers, input, other pages; a nested wait counts only its own
// requests). It ends when the count drains (S_OK), when the second cancel source, or
// without one the host, reports a cancel (E_ABORT), or on WM_QUIT (E_ABORT, and the quit
// is posted again so the enclosing loop ends too). Until the wait is done the host hears
// the requests as BeginWait/EndWait; requests that finish after a cancelled wait still
// reach it as EndWait, and once they have drained, later ones as BeginQuery/EndQuery.
// Any thread may report to the waiter; each report wakes the waiting thread, also when a
// message loop inside the wait (a sent message's handler that pumps) took the thread's
// messages meanwhile.
#include "Lumaro/library/HostInterfaces.h"
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

class QueryThread final : public ComObject<IQuerySink, ICancelToken, IQueryProgressSink> {
public:
    // Either reference may be null. E_POINTER for a null out pointer, E_OUTOFMEMORY when
    // the waiter cannot be made.
    static HRESULT Create(IQueryProgressSink* target, ICancelToken* secondCancel, QueryThread** waiter);

    QueryThread(IQueryProgressSink* target, ICancelToken* secondCancel);

    HRESULT RunMessageLoop();

    // IQuerySink: Started and Finished count as BeginWait and EndWait(S_OK).
    HRESULT Started() override { return BeginWait(); }
    HRESULT Update() override { return S_OK; }
    HRESULT Finished() override { return EndWait(S_OK); }

    // ICancelToken
    HRESULT IsCancelled(BOOL* cancelled) override { return QueryCancel(cancelled); }

    // IQueryProgressSink
    HRESULT BeginWait() override;
    HRESULT EndWait(HRESULT status) override;
    HRESULT BeginQuery() override;
    HRESULT EndQuery(IUnknown* context) override;
    HRESULT QueryCancel(BOOL* cancelled) override;
    HRESULT QueryUpdate() override;

private:
    void WakeWaiter() const;
    bool CancelRequested();

    CriticalSection lock_;
    const ComPtr<IQueryProgressSink> target_;
    const ComPtr<ICancelToken> secondCancel_;
    const UniqueHandle wake_;
    LONG outstanding_ = 0;
    bool waitOver_ = false;
    bool done_ = false;
};
