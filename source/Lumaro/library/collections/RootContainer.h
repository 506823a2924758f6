#pragma once
// The list of media servers as a container titled "Root" with empty ids: one storage-
// system item per server the manager knows, the program's own library among them,
// in the server list's order. It follows servers that come and go; list controls bind
// to its IListDataSource, whose rows offer the friendly name as title and "dc:title",
// and "object.container.storageSystem" as "upnp:class" (nothing else). Disconnect stops
// the list's server events once; the last release does it when the page did not. Used
// on the UI thread only.
#include "Lumaro/library/collections/RequestListSinks.h"
#include "idl/ListDataSource.h"
#include "idl/SearchResultDispatch.h"
#include "idl/ServerList.h"
#include "platform/com/ComObject.h"

class AppObject;

class RootContainer final : public ComObject<DispatchImpl<ISearchResultContainer, SearchResultContainerDispatch>,
                                             IListDataSource, RequestListSinks> {
public:
    // E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(AppObject* owner, ComPtr<RootContainer>& root);

    explicit RootContainer(AppObject* owner);
    ~RootContainer() override;

    // Where the manager stores the server-list request.
    IServerList** ListSlot() { return servers_.ReleaseAndGetAddressOf(); }

    // ISearchResultContainer
    HRESULT get__NewEnum(IUnknown** ppenum) override;
    HRESULT get_Count(LONG* pc) override;
    HRESULT get_Item(LONG iitem, IBrowseItem** ppItem) override;
    HRESULT GetDeviceName(BSTR* pbstr) override { return EmptyText(pbstr); }
    HRESULT GetDeviceId(BSTR* pbstr) override { return EmptyText(pbstr); }
    HRESULT GetId(BSTR* pbstr) override { return EmptyText(pbstr); }
    HRESULT GetParentId(BSTR* pbstr) override { return EmptyText(pbstr); }
    HRESULT GetTitle(BSTR* pbstr) override;
    HRESULT IsUnderAllMedia(VARIANT_BOOL* pf) override;
    HRESULT OnDestroyItem(IBrowseItem*) override { return S_OK; }
    HRESULT Disconnect() override;

    // IListDataSource
    LONG GetCount() override { return servers_ ? servers_->GetCount() : 0; }
    HRESULT Advise(IItemData* sink) override { return AdviseOn(servers_.Get(), sink); }
    HRESULT Unadvise(IItemData* sink) override { return UnadviseOn(servers_.Get(), sink); }
    HRESULT GetItemTitle(LONG index, BSTR* title) override;
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItemSortValue(LONG, LONG, BSTR*) override { return S_OK; }
    HRESULT GetItemRes(LONG, BSTR*) override { return S_OK; }
    HRESULT GetItemArt(LONG, BSTR*) override { return S_OK; }
    HRESULT IsLoading(LONG* loading) override;
    HRESULT SetCurrentIndex(LONG) override { return E_NOTIMPL; }
    HRESULT GetCurrentIndex(LONG* index) override;

private:
    static HRESULT EmptyText(BSTR* text);

    const ComPtr<AppObject> owner_;
    ComPtr<IServerList> servers_;
    bool disconnected_ = false;
};
