#include "Lumaro/library/collections/QueryThread.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

HRESULT QueryThread::Create(IQueryProgressSink* target, ICancelToken* secondCancel, QueryThread** waiter)
{
    if (!waiter)
        return E_POINTER;
    ComPtr<QueryThread> made = MakeComObject<QueryThread>(target, secondCancel);
    if (!made || !made->wake_)
        return E_OUTOFMEMORY;
    *waiter = made.Detach();
    return S_OK;
}

QueryThread::QueryThread(IQueryProgressSink* target, ICancelToken* secondCancel)
        : target_(target),
          secondCancel_(secondCancel),
          wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

// Reports come from any thread. The wake-up is an event rather than a message: a message
// loop that runs inside the wait (in the handler of a message sent to this thread) would
// take a posted one, and the wait would sleep on with its requests done.
void QueryThread::WakeWaiter() const
{
    SetEvent(wake_.Get());
}

HRESULT QueryThread::BeginWait()
{
    CriticalSectionLock hold(lock_);
    ++outstanding_;
    if (target_)
        target_->BeginWait();
    return S_OK;
}

HRESULT QueryThread::EndWait(HRESULT status)
{
    CriticalSectionLock hold(lock_);
    --outstanding_;
    if (outstanding_ == 0 && waitOver_)
        done_ = true;
    if (target_)
        target_->EndWait(status);
    WakeWaiter();
    return S_OK;
}

HRESULT QueryThread::BeginQuery()
{
    CriticalSectionLock hold(lock_);
    ++outstanding_;
    if (target_)
        done_ ? target_->BeginQuery() : target_->BeginWait();
    return S_OK;
}

HRESULT QueryThread::EndQuery(IUnknown* context)
{
    CriticalSectionLock hold(lock_);
    --outstanding_;
    if (target_)
        done_ ? target_->EndQuery(context) : target_->EndWait(S_OK);
    if (outstanding_ == 0 && waitOver_)
        done_ = true;
    WakeWaiter();
    return S_OK;
}

HRESULT QueryThread::QueryCancel(BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    *cancelled = FALSE;
    CriticalSectionLock hold(lock_);
    HRESULT hr = S_OK;
    if (secondCancel_)
        hr = secondCancel_->IsCancelled(cancelled);
    else if (target_)
        hr = target_->QueryCancel(cancelled);
    if (*cancelled)
        WakeWaiter();
    return hr;
}

HRESULT QueryThread::QueryUpdate()
{
    CriticalSectionLock hold(lock_);
    return done_ && target_ ? target_->QueryUpdate() : S_OK;
}

bool QueryThread::CancelRequested()
{
    BOOL cancelled = FALSE;
    return SUCCEEDED(QueryCancel(&cancelled)) && cancelled;
}

HRESULT QueryThread::RunMessageLoop()
{
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        // Sent messages are delivered here as well; after each round the count is looked
        // at, so a request that finished before the loop ran ends it at once.
        MSG message{};
        while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (quit)
            break;
        {
            CriticalSectionLock hold(lock_);
            if (outstanding_ <= 0)
                break;
        }
        if (CancelRequested())
            break;
        HANDLE wake = wake_.Get();
        if (MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED)
            break;
    }

    HRESULT result = E_ABORT;
    {
        CriticalSectionLock hold(lock_);
        waitOver_ = true;
        if (outstanding_ <= 0) {
            done_ = true;
            result = S_OK;
        }
    }
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    return result;
}
