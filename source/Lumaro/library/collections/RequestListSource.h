#pragma once
// The list-source face of a collection whose rows live in a request of the manager (a
// browse, a search: any result face with GetCount, GetTitle, GetProperty, GetItem and
// IsBusy). Every read is the request's answer at the same position; positions outside
// the request answer S_OK with nothing written, and with no request yet the collection
// is empty and finished. Sinks go to the collection's RequestListSinks, which makes the
// collection the request's listener while any are advised. The collection keeps no
// current row. The sort value is the collection's own.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/RequestEntries.h"
#include "Lumaro/library/collections/RequestListSinks.h"
#include "idl/ListDataSource.h"

template <class Request>
class RequestListSource : public IListDataSource {
public:
    LONG GetCount() override { return request_ ? request_->GetCount() : 0; }
    HRESULT Advise(IItemData* sink) override { return Sinks().AdviseOn(request_.Get(), sink); }
    HRESULT Unadvise(IItemData* sink) override { return Sinks().UnadviseOn(request_.Get(), sink); }
    HRESULT GetItemTitle(LONG index, BSTR* title) override
    {
        if (!title)
            return E_POINTER;
        return request_ ? request_->GetTitle(index, title) : S_OK;
    }
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        return request_ ? request_->GetProperty(index, property, attribute, value) : S_OK;
    }
    HRESULT GetItemRes(LONG index, BSTR* res) override { return GetItemProperty(index, L"res", L"", res); }
    HRESULT GetItemArt(LONG index, BSTR* art) override
    {
        return RequestEntries::Art(request_.Get(), index, owner_.Get(), art);
    }
    HRESULT IsLoading(LONG* loading) override
    {
        if (!loading)
            return E_POINTER;
        *loading = request_ ? request_->IsBusy() : 0;
        return S_OK;
    }
    HRESULT SetCurrentIndex(LONG) override { return E_NOTIMPL; }
    HRESULT GetCurrentIndex(LONG* index) override
    {
        if (!index)
            return E_POINTER;
        *index = kNoCurrentIndexKept;
        return S_OK;
    }

protected:
    // The collection's own sinks.
    virtual RequestListSinks& Sinks() = 0;

    // Makes the collection the new request's listener when controls already follow it.
    void SetRequest(Request* request)
    {
        request_ = request;
        if (request_ && Sinks().HasSinks())
            request_->SetListener(static_cast<IResultListEvents*>(&Sinks()));
    }

    // The item at the position, held by the owner (nothing written outside the request).
    HRESULT EntryItem(LONG index, ISearchResultItem** item)
    {
        return RequestEntries::Item(request_.Get(), index, owner_.Get(), item);
    }

    // The collections' Count.
    HRESULT CountInto(LONG* count)
    {
        if (!count)
            return E_POINTER;
        *count = GetCount();
        return S_OK;
    }

    // The collections' Disconnect: the first call cancels the request (its rows stay).
    HRESULT DisconnectOnce()
    {
        if (disconnected_)
            return S_OK;
        disconnected_ = true;
        if (request_)
            request_->Cancel();
        return S_OK;
    }
    bool Disconnected() const { return disconnected_; }

    // Set by the collection's constructor.
    ComPtr<AppObject> owner_;
    ComPtr<Request> request_;

private:
    bool disconnected_ = false;
};
