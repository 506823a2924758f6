/*
 * Shows the application's upload queue as a list. It keeps no items: reads and removals go
 * straight to the owner's uploader, so lists of the same owner show the same queue. Change reports
 * come in through the IItemData methods and are passed on to this list's own sinks. Create
 * registers the list with the uploader, and Disconnect takes it off again.
 */
#include "Lumaro/library/online/FlickrUploadList.h"

#include "Lumaro/library/AppObject.h"

#include <cstdio>

HRESULT FlickrUploadList::Create(AppObject* owner, ILumaroFlickrUploadList** list)
{
    if (!list)
        return E_POINTER;
    ComPtr<FlickrUploadList> made = MakeComObject<FlickrUploadList>(owner);
    if (!made)
        return E_OUTOFMEMORY;
    // The local reference keeps the list alive during registration; Detach then gives that
    // reference to the caller.
    owner->Uploader().Register(made.Get());
    *list = made.Detach();
    return S_OK;
}

FlickrUploadList::FlickrUploadList(AppObject* owner) : owner_(owner)
{}

FlickrUploadList::~FlickrUploadList() = default;

LONG FlickrUploadList::GetCount()
{
    return owner_->Uploader().Count();
}

HRESULT FlickrUploadList::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    return owner_->Uploader().GetItemTitle(iitem, pbstr);
}

HRESULT FlickrUploadList::GetItemSize(LONG iitem, float* psize)
{
    return owner_->Uploader().GetItemSize(iitem, psize);
}

HRESULT FlickrUploadList::RemoveItem(LONG iitem)
{
    return owner_->Uploader().Remove(iitem, nullptr);
}

HRESULT FlickrUploadList::GetUploadPercent(LONG* pvalue)
{
    // Percent returns a plain value, so the null check sits here; the string getters leave their
    // pointer to the uploader.
    if (!pvalue)
        return E_POINTER;
    *pvalue = owner_->Uploader().Percent();
    return S_OK;
}

HRESULT FlickrUploadList::GetUploadTitle(BSTR* pbstr)
{
    return owner_->Uploader().GetUploadTitle(pbstr);
}

HRESULT FlickrUploadList::GetUploadRemainingTime(LONG* pcSec)
{
    if (!pcSec)
        return E_POINTER;
    *pcSec = owner_->Uploader().RemainingSeconds();
    return S_OK;
}

HRESULT FlickrUploadList::Disconnect()
{
    // Afterwards reports from the uploader no longer reach the sinks, while the reads above still
    // work because they ask the uploader directly.
    owner_->Uploader().Unregister(static_cast<IItemData*>(this));
    return S_OK;
}

HRESULT FlickrUploadList::GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    float size = 0;
    // The size is read whatever property is asked for, so a failure for this index is returned
    // even with an unknown name.
    const HRESULT hr = owner_->Uploader().GetItemSize(index, &size);
    if (FAILED(hr))
        return hr;
    // Only "flickr:size" without an attribute has a value; other requests answer S_OK and leave
    // *value untouched.
    if (!value || !property || std::wstring_view(property) != L"flickr:size" || (attribute && *attribute))
        return S_OK;
    wchar_t text[64];
    // Two decimals, so 1.5 gives "1.50". The largest float has 39 digits before the point, which
    // fits the 64 characters.
    std::swprintf(text, 64, L"%.2f", static_cast<double>(size));
    return Bstr(text).CopyTo(value);
}

HRESULT FlickrUploadList::ItemRemoved(LONG index)
{
    // The index goes on unchanged, as the list shows the uploader's items in the uploader's own
    // order.
    sinks_.ItemRemoved(index);
    return S_OK;
}

HRESULT FlickrUploadList::ItemInserted(LONG index)
{
    sinks_.ItemInserted(index);
    return S_OK;
}

HRESULT FlickrUploadList::ItemChanged(LONG index)
{
    sinks_.ItemChanged(index);
    return S_OK;
}

HRESULT FlickrUploadList::ItemMovedUp(LONG index)
{
    sinks_.ItemMovedUp(index);
    return S_OK;
}

HRESULT FlickrUploadList::ItemMovedDown(LONG index)
{
    sinks_.ItemMovedDown(index);
    return S_OK;
}
