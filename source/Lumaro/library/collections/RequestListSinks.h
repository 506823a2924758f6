#pragma once
// The list sinks of a collection whose rows live in a request of the manager. It is the
// collection's IResultListEvents face: every position the request reports removed,
// inserted or changed is passed on to the advised sinks at the same index. The first
// sink advised makes this face the request's listener; when the last one goes the
// listener is cleared, so the request holds the collection only while a control follows
// it. Runs on the UI thread, where the requests report.
#include "Lumaro/library/collections/ListSinkBroadcaster.h"
#include "idl/ResultListEvents.h"

class RequestListSinks : public IResultListEvents {
public:
    // Request is any of the manager's result faces (they all offer SetListener); it
    // may be null while the collection has none.
    template <class Request>
    HRESULT AdviseOn(Request* request, IItemData* sink)
    {
        if (sink && sinks_.Advise(sink) == 1 && request)
            request->SetListener(static_cast<IResultListEvents*>(this));
        return S_OK;
    }

    template <class Request>
    HRESULT UnadviseOn(Request* request, IItemData* sink)
    {
        if (sinks_.Count() > 0 && sinks_.Unadvise(sink) == 0 && request)
            request->SetListener(nullptr);
        return S_OK;
    }

    bool HasSinks() const { return sinks_.Count() > 0; }

    HRESULT OnItemRemoved(LONG position) override
    {
        sinks_.ItemRemoved(position);
        return S_OK;
    }
    HRESULT OnItemInserted(LONG position) override
    {
        sinks_.ItemInserted(position);
        return S_OK;
    }
    HRESULT OnItemChanged(LONG position) override
    {
        sinks_.ItemChanged(position);
        return S_OK;
    }

private:
    ListSinkBroadcaster sinks_;
};
