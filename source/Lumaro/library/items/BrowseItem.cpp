/*
 * Builds result items around a media object. Both creators go through Make, which takes the object
 * by reference: Create passes its own parameter, so a failure frees the object there, while
 * CreateForObject passes the caller's pointer, which keeps it.
 */
#include "Lumaro/library/items/BrowseItem.h"

HRESULT BrowseItem::Create(AppObject* owner, IUpnpServiceClient* origin, std::unique_ptr<MediaObject> object,
                           ISearchResultItem** item)
{
    return Make(owner, origin, object, item);
}

HRESULT BrowseItem::CreateForObject(std::unique_ptr<MediaObject>& object, ISearchResultItem** item)
{
    return Make(nullptr, nullptr, object, item);
}

HRESULT BrowseItem::Make(AppObject* owner, IUpnpServiceClient* origin, std::unique_ptr<MediaObject>& object,
                         ISearchResultItem** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (!object)
        return E_POINTER;
    ComPtr<BrowseItem> created = MakeComObject<BrowseItem>();
    if (!created)
        return E_OUTOFMEMORY;
    created->SetOwner(owner);
    created->SetOrigin(origin);
    created->SetObject(std::move(object));
    HRESULT hr = created->QueryInterface(ISearchResultItem::Iid, reinterpret_cast<void**>(item));
    // The object already sits in the item, which is destroyed on return, so it has to be taken
    // back first for the caller to keep it.
    if (FAILED(hr))
        object = created->TakeObject();
    return hr;
}
