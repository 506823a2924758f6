#pragma once
// The load of a collection that holds its items (user playlists, the quick-access
// list): the manager's request, the relay through which it reports (so the request
// holds no reference to the collection, which holds the request), and the cancel token
// of a stored-entries load. UI thread only.
#include "Lumaro/library/items/TickObject.h"
#include "Lumaro/library/playlists/LoadEventsRelay.h"
#include "idl/ResultList.h"

class ListLoad {
public:
    ListLoad() = default;
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;
    ~ListLoad() { Disconnect(); }

    // The slot a request start fills.
    IResultList** Slot() { return request_.ReleaseAndGetAddressOf(); }
    IResultList* Request() const { return request_.Get(); }
    // Cancels the previous token and makes a new one (E_OUTOFMEMORY).
    HRESULT NewToken();
    ICancelToken* Token() const { return token_.Get(); }
    // After a start: on success the request reports to events (and, when given, each
    // stored entry's arrival to itemsEvents). Returns started.
    HRESULT Listen(HRESULT started, IResultListEvents* events, IItemsQueryEvents* itemsEvents);
    // Non-zero while the request still expects results; 0 without one.
    LONG IsBusy() const { return request_ ? request_->IsBusy() : 0; }
    // Lets the request go without stopping it; nothing reaches the collection after.
    void Detach();
    // Cancels the token and the request, then detaches.
    void Disconnect();

private:
    ComPtr<IResultList> request_;
    ComPtr<LoadEventsRelay> relay_;
    ComPtr<TickObject> token_;
};
