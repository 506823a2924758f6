/*
 * Turns objects delivered by a load request into result items and answers the list-source reads
 * from those items. An arrival goes from its pending record through a delivered object, an
 * optional adjustment and a wrapper to its place in the list; a failure on the way leaves the list
 * unchanged. The row reads test the out pointer first and the index second, and then ask the item
 * itself.
 */
#include "Lumaro/library/playlists/ItemEntryList.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/RequestEntries.h"
#include "idl/ItemSource.h"
#include "platform/com/Bstr.h"

#include <string>

LONG ItemEntryList::TakeArrived(IResultList* request, LONG position, LONG entryNumber, AppObject* owner,
                                const Adjust& adjust)
{
    // This points into the list's own vector of pending records, so nothing may add or drop
    // records before PlaceArrived has used it. PlaceArrived copies the record before erasing it.
    const PendingEntry* pending = FindPending(entryNumber);
    if (!pending || !request)
        return -1;
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    if (FAILED(request->GetItem(position, &copy, origin.GetAddressOf())) || !copy)
        return -1;
    // The adjustment has to come before wrapping, while the object is still held here. If it
    // fails, the record stays pending and the entry keeps its stored pair.
    if (adjust && FAILED(adjust(*copy, *pending)))
        return -1;
    ComPtr<ISearchResultItem> item;
    if (FAILED(RequestEntries::MakeItem(std::move(copy), origin.Get(), owner, item.GetAddressOf())) || !item)
        return -1;
    return PlaceArrived(*pending, std::move(item));
}

ComPtr<ISearchResultItem> ItemEntryList::WrapAt(IResultList* request, LONG position, AppObject* owner)
{
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    ComPtr<ISearchResultItem> item;
    if (request && SUCCEEDED(request->GetItem(position, &copy, origin.GetAddressOf())) && copy)
        RequestEntries::MakeItem(std::move(copy), origin.Get(), owner, item.GetAddressOf());
    return item;
}

std::vector<StoredPlaylistEntry> ItemEntryList::StoredEntries() const
{
    return PlaylistEntryList::StoredEntries(
        [](const ComPtr<ISearchResultItem>& item) { return StoredPairOf(item.Get()); });
}

StoredPlaylistEntry StoredPairOf(ISearchResultItem* item)
{
    Bstr deviceId;
    Bstr objectId;
    item->GetDeviceId(&deviceId);
    item->GetId(&objectId);
    return {std::wstring(deviceId.view()), std::wstring(objectId.view())};
}

// Copying the ComPtr adds a reference and Detach hands that reference to the caller, who must
// release it; the list keeps its own.
HRESULT ItemEntryList::RowItem(LONG index, ISearchResultItem** item) const
{
    if (!item)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    *item = ComPtr<ISearchResultItem>(Items()[index]).Detach();
    return S_OK;
}

HRESULT ItemEntryList::RowTitle(LONG index, BSTR* title) const
{
    if (!title)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    return Items()[index]->GetTitle(title);
}

HRESULT ItemEntryList::RowProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) const
{
    if (!value)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    const std::wstring name = property ? property : L"";
    const std::wstring attributeName = attribute ? attribute : L"";
    if (name == L"upnp:class" && attributeName.empty())
        return Items()[index]->GetClass(value);
    // The attribute is joined on only when there is one: "res" with "duration" is read as
    // "res@duration", while "dc:title" alone stays "dc:title".
    Bstr qualified(attributeName.empty() ? name : name + L"@" + attributeName);
    return Items()[index]->GetPropertyStringValue(qualified.Get(), value);
}

HRESULT ItemEntryList::RowSortValue(LONG index, BSTR* value) const
{
    if (!value)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    return Bstr(L"").CopyTo(value);
}

HRESULT ItemEntryList::RowRes(LONG index, BSTR* res) const
{
    if (!res)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    return Items()[index]->GetRes(res);
}

std::wstring ImagesFolderOf(AppObject* owner)
{
    return owner ? owner->ImagesFolder() : std::wstring();
}

HRESULT ItemEntryList::RowArt(LONG index, const std::wstring& imagesFolder, BSTR* art) const
{
    if (!art)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    // An item that offers no source or no object is a row without a picture, not an error. The
    // result is then S_OK and art is not written, so callers should set it to null beforehand.
    ComPtr<IItemSource> source;
    MediaObject* object = nullptr;
    if (FAILED(Items()[index]->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())))
        || FAILED(source->GetObject(&object, nullptr)) || !object)
        return S_OK;
    std::unique_ptr<MediaObject> copy;
    const HRESULT hr = object->Clone(&copy);
    if (FAILED(hr))
        return hr;
    // Art takes ownership of the object it is given, which is why it gets a clone and not the
    // object the item's source answered.
    return RequestEntries::Art(std::move(copy), IsRemoteItem(Items()[index].Get()), imagesFolder, art);
}
