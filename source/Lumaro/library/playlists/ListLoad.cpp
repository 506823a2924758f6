/*
 * Ties a load request to its listener and its cancel token. A load calls NewToken, starts the
 * request into Slot, and then calls Listen, which needs the filled slot.
 */
#include "Lumaro/library/playlists/ListLoad.h"

HRESULT ListLoad::NewToken()
{
    if (token_)
        token_->Cancel();
    return TickObject::Create(token_.ReleaseAndGetAddressOf());
}

HRESULT ListLoad::Listen(HRESULT started, IResultListEvents* events, IItemsQueryEvents* itemsEvents)
{
    if (SUCCEEDED(started) && request_) {
        relay_ = MakeComObject<LoadEventsRelay>(events, itemsEvents);
        if (!relay_)
            return E_OUTOFMEMORY;
        request_->SetListener(static_cast<IResultListEvents*>(relay_.Get()));
    }
    return started;
}

void ListLoad::Detach()
{
    // The relay is cut off before the request drops it, so a late event through another reference
    // ends there.
    if (relay_)
        relay_->Detach();
    relay_ = nullptr;
    if (request_)
        request_->SetListener(nullptr);
    request_ = nullptr;
}

void ListLoad::Disconnect()
{
    if (token_) {
        token_->Cancel();
        token_ = nullptr;
    }
    if (request_)
        request_->Cancel();
    Detach();
}
