#pragma once
// The children of one container on one server: the collection a browse answers into.
// It carries the container's identity (ids, title, the server's name and unique device
// name, whether it lies under the library's "All Media") and fills while its browse
// request runs. Scripts read it by index or with an enumerator; list controls bind to
// its IListDataSource; other components read its items through IListDataSink.
//
// Positions are the request's: a position it does not hold answers S_OK with nothing
// written. Items are new browse items over a copy of the entry, held by the owner.
// OnDestroyItem refreshes the destroyed item's server in the request, so the row leaves
// at that server's next answer. Disconnect cancels the request once (the rows stay);
// the last release does it when the page did not. Used on the UI thread only.
#include "Lumaro/library/collections/RequestListSource.h"
#include "idl/ResultList.h"
#include "idl/SearchResultDispatch.h"
#include "platform/com/ComObject.h"

// What a container knows of itself before its browse starts.
struct ContainerHeader {
    Bstr id;
    Bstr parentId;
    Bstr deviceName;
    Bstr deviceId;
    Bstr title;
    bool underAllMedia = false;
};

class SearchResultContainer final
        : public ComObject<DispatchImpl<ISearchResultContainer, SearchResultContainerDispatch>,
                           RequestListSource<IResultList>, IListDataSink, RequestListSinks> {
public:
    // E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(AppObject* owner, ContainerHeader header, ComPtr<SearchResultContainer>& container);

    SearchResultContainer(AppObject* owner, ContainerHeader header);
    ~SearchResultContainer() override;

    // Where the manager stores the browse request (empty before).
    IResultList** RequestSlot() { return request_.ReleaseAndGetAddressOf(); }

    // ISearchResultContainer; the header getters accept a null out pointer.
    HRESULT get__NewEnum(IUnknown** ppenum) override;
    HRESULT get_Count(LONG* pc) override;
    HRESULT get_Item(LONG iitem, IBrowseItem** ppItem) override;
    HRESULT GetDeviceName(BSTR* pbstr) override { return CopyField(header_.deviceName, pbstr); }
    HRESULT GetDeviceId(BSTR* pbstr) override { return CopyField(header_.deviceId, pbstr); }
    HRESULT GetId(BSTR* pbstr) override { return CopyField(header_.id, pbstr); }
    HRESULT GetParentId(BSTR* pbstr) override { return CopyField(header_.parentId, pbstr); }
    HRESULT GetTitle(BSTR* pbstr) override { return CopyField(header_.title, pbstr); }
    HRESULT IsUnderAllMedia(VARIANT_BOOL* pf) override;
    HRESULT OnDestroyItem(IBrowseItem* pItem) override;
    HRESULT Disconnect() override;

    // IListDataSource: containers have no sort values.
    HRESULT GetItemSortValue(LONG, LONG, BSTR*) override { return S_OK; }

    // IListDataSink
    LONG GetCount() override { return RequestListSource::GetCount(); }
    HRESULT GetItem(LONG index, ISearchResultItem** item) override { return EntryItem(index, item); }

private:
    RequestListSinks& Sinks() override { return *this; }
    static HRESULT CopyField(const Bstr& field, BSTR* target) { return target ? field.CopyTo(target) : S_OK; }

    const ContainerHeader header_;
    bool disconnected_ = false;
};
