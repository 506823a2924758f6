#pragma once
// The live result collections scripts get from searches and browses: ISearchResult (a
// search or a web-service list) and ISearchResultContainer (the children of a container,
// or the list of media servers). Their dispatch tables are in idl/SearchResultDispatch.h,
// which needs the item interfaces complete.
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

struct IBrowseItem;
struct ISearchResultItem;

struct ISearchResult : IDispatch {
    static constexpr GUID Iid = MakeGuid("C29526C2-7F7A-460B-BB77-834F8806F91A");

    virtual HRESULT get__NewEnum(IUnknown** ppenum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) = 0;
    virtual HRESULT get_total(LONG* pc) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetItemSortValue(LONG iitem, LONG iSort, BSTR* pbstr) = 0;
    virtual HRESULT GetItemByTitle(BSTR bstrTitle, ISearchResultItem** ppItem) = 0;
    virtual HRESULT OnDestroyItem(ISearchResultItem* pItem) = 0;
    virtual HRESULT Disconnect() = 0;
};

struct ISearchResultContainer : IDispatch {
    static constexpr GUID Iid = MakeGuid("62E8E139-B920-41D3-BF33-DB6D66DAE114");

    virtual HRESULT get__NewEnum(IUnknown** ppenum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, IBrowseItem** ppItem) = 0;
    virtual HRESULT GetDeviceName(BSTR* pbstr) = 0;
    virtual HRESULT GetDeviceId(BSTR* pbstr) = 0;
    virtual HRESULT GetId(BSTR* pbstr) = 0;
    virtual HRESULT GetParentId(BSTR* pbstr) = 0;
    virtual HRESULT GetTitle(BSTR* pbstr) = 0;
    virtual HRESULT IsUnderAllMedia(VARIANT_BOOL* pf) = 0;
    virtual HRESULT OnDestroyItem(IBrowseItem* pItem) = 0;
    virtual HRESULT Disconnect() = 0;
};
