/*
 * Carries the outcome of a create request from the completion callbacks to the waiting caller. A
 * callback stores its outcome first and then calls MarkDone; the waiter reads the result and takes
 * the created object after that. lock_ guards the object, its id, the origin and the cancel
 * source.
 */
#include "Lumaro/library/items/ChangeSinkEx.h"

#include "platform/kernel/NamedObjects.h"

HRESULT ChangeSinkEx::Create(ChangeSinkEx** sink)
{
    if (!sink)
        return E_POINTER;
    ComPtr<ChangeSinkEx> made = MakeComObject<ChangeSinkEx>();
    // The constructor can't report a failed CreateEventW, so the event is checked here.
    if (!made || !made->doneEvent_)
        return E_OUTOFMEMORY;
    *sink = made.Detach();
    return S_OK;
}

// Manual reset: once set, the event stays set, so a wait begun after completion returns at once.
ChangeSinkEx::ChangeSinkEx() : doneEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

void ChangeSinkEx::SetCancelSource(IQueryProgressSink* source)
{
    std::lock_guard hold(lock_);
    cancelSource_ = source;
}

bool ChangeSinkEx::IsWaitCancelled()
{
    // The source is copied under the lock but asked outside it, so a slow or re-entrant
    // QueryCancel does not block a completion.
    ComPtr<IQueryProgressSink> source;
    {
        std::lock_guard hold(lock_);
        source = cancelSource_;
    }
    BOOL cancelled = FALSE;
    return source && SUCCEEDED(source->QueryCancel(&cancelled)) && cancelled;
}

// A null out pointer leaves that part in the sink; what is taken is moved out, and the origin's
// reference passes to the caller.
void ChangeSinkEx::TakeCreated(std::unique_ptr<MediaObject>* object, std::wstring* objectId,
                               IUpnpServiceClient** origin)
{
    std::lock_guard hold(lock_);
    if (object)
        *object = std::move(created_);
    if (objectId)
        *objectId = std::move(createdId_);
    if (origin)
        *origin = origin_.Detach();
}

HRESULT ChangeSinkEx::OnError(IUnknown*, HRESULT error)
{
    result_.store(error);
    MarkDone();
    return S_OK;
}

HRESULT ChangeSinkEx::OnCreateObject(IUnknown* requester, const std::wstring& objectId,
                                     std::unique_ptr<MediaObject>&& result)
{
    ComPtr<IUpnpServiceClient> origin;
    if (requester)
        requester->QueryInterface(IUpnpServiceClient::Iid, reinterpret_cast<void**>(origin.GetAddressOf()));
    try {
        // The id is copied before any member changes, so running out of memory here leaves no
        // half-stored outcome.
        std::wstring id = objectId;
        std::lock_guard hold(lock_);
        created_ = std::move(result);
        createdId_ = std::move(id);
        origin_ = std::move(origin);
    } catch (const std::bad_alloc&) {
        result_.store(E_OUTOFMEMORY);
    }
    MarkDone();
    return S_OK;
}

void ChangeSinkEx::MarkDone()
{
    // The flag comes before the event, so a waiter woken by the event finds the sink done.
    done_.store(true);
    SetEvent(doneEvent_.Get());
}
