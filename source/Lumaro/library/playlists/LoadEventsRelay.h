#pragma once
// The listener a collection gives its load request. The request holds its listener and
// the collection holds the request, so the collection is not the listener itself: the
// relay forwards each change to the collection until the collection detaches it (when
// it disconnects or goes), and answers S_OK with nothing from then on. UI thread only.
#include "idl/ResultListEvents.h"
#include "platform/com/ComObject.h"

class LoadEventsRelay final : public ComObject<IResultListEvents, IItemsQueryEvents> {
public:
    // itemsEvents may be null: the request then reports its inserts as OnItemInserted.
    LoadEventsRelay(IResultListEvents* events, IItemsQueryEvents* itemsEvents)
            : events_(events),
              itemsEvents_(itemsEvents)
    {}

    void Detach()
    {
        events_ = nullptr;
        itemsEvents_ = nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IItemsQueryEvents::Iid && !itemsEvents_) {
            if (object)
                *object = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, object);
    }

    HRESULT OnItemRemoved(LONG position) override { return events_ ? events_->OnItemRemoved(position) : S_OK; }
    HRESULT OnItemInserted(LONG position) override { return events_ ? events_->OnItemInserted(position) : S_OK; }
    HRESULT OnItemChanged(LONG position) override { return events_ ? events_->OnItemChanged(position) : S_OK; }
    HRESULT OnEntryLoaded(LONG position, LONG requestedIndex) override
    {
        return itemsEvents_ ? itemsEvents_->OnEntryLoaded(position, requestedIndex) : S_OK;
    }

private:
    IResultListEvents* events_;
    IItemsQueryEvents* itemsEvents_;
};
