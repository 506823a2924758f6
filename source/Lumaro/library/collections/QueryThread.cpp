#include "Lumaro/library/collections/QueryThread.h"

#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"
#include "platform/window/ThreadQueues.h"

HRESULT QueryThread::Create(IQueryProgressSink* target, ICancelToken* secondCancel, QueryThread** waiter)
{
    if (!waiter)
        return E_POINTER;
    ComPtr<QueryThread> made = MakeComObject<QueryThread>(target, secondCancel);
    if (!made)
        return E_OUTOFMEMORY;
    *waiter = made.Detach();
    return S_OK;
}

QueryThread::QueryThread(IQueryProgressSink* target, ICancelToken* secondCancel)
        : target_(target),
          secondCancel_(secondCancel),
          waitingThread_(GetCurrentThreadId())
{
    // Reports from other threads may come before the loop first looks at the queue.
    CurrentQueue();
}

// Reports come from any thread; the wake-up goes to the waiting thread's queue.
void QueryThread::WakeWaiter() const
{
    PostThreadMessageW(waitingThread_, WM_USER, 0, 0);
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
    // A request may have finished (or never started) before the loop runs: one wake-up
    // lets the loop look at the count without waiting for an unrelated message.
    WakeWaiter();
    bool quit = false;
    WPARAM quitCode = 0;
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            quit = true;
            quitCode = message.wParam;
            break;
        }
        if (got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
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
