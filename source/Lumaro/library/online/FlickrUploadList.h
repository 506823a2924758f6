#pragma once
// A page's view of the photo uploads (ILumaroFlickrUploadList), also a list source for
// list controls: the rows are the uploader's queue, the running upload first. The list
// registers itself with the uploader when it is made and forwards the uploader's row
// changes to the controls advised to it; Disconnect unregisters it, and pages call it
// before they drop the list (until then the uploader keeps the list alive).
#include "Lumaro/library/collections/ListSourceFace.h"
#include "idl/FlickrUploadList.h"
#include "platform/com/ComObject.h"

class AppObject;

class FlickrUploadList final : public ComObject<DispatchImpl<ILumaroFlickrUploadList, LumaroFlickrUploadListDispatch>,
                                                ListSourceFace<IListDataSource, CurrentRow::Refused>, IItemData> {
public:
    // Made and registered with the owner's uploader; E_OUTOFMEMORY.
    static HRESULT Create(AppObject* owner, ILumaroFlickrUploadList** list);

    explicit FlickrUploadList(AppObject* owner);
    ~FlickrUploadList() override;

    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    // E_INVALIDARG outside the queue; also the list source's row title.
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    HRESULT GetItemSize(LONG iitem, float* psize) override;
    HRESULT RemoveItem(LONG iitem) override;
    HRESULT GetUploadPercent(LONG* pvalue) override;
    HRESULT GetUploadTitle(BSTR* pbstr) override;
    HRESULT GetUploadRemainingTime(LONG* pcSec) override;
    HRESULT Disconnect() override;

    LONG GetCount() override;
    // Only "flickr:size" with no attribute: the size with two decimals.
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItemSortValue(LONG, LONG, BSTR*) override { return S_OK; }
    HRESULT GetItemRes(LONG, BSTR*) override { return S_OK; }
    HRESULT GetItemArt(LONG, BSTR*) override { return S_OK; }

    HRESULT ItemRemoved(LONG index) override;
    HRESULT ItemInserted(LONG index) override;
    HRESULT ItemChanged(LONG index) override;
    HRESULT ItemMovedUp(LONG index) override;
    HRESULT ItemMovedDown(LONG index) override;

private:
    ComPtr<AppObject> owner_;
};
