/*
 * Turns an entry's copied object into a result item, or into the address of its picture. The Art
 * overload that takes an owner only resolves the images folder and passes on to the one that takes
 * a folder.
 */
#include "Lumaro/library/collections/RequestEntries.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "idl/UpnpServiceClient.h"
#include "medialib/art/ThumbnailUri.h"
#include "medialib/didl/BrowseAccess.h"

HRESULT RequestEntries::MakeItem(std::unique_ptr<MediaObject> copy, IUnknown* origin, AppObject* owner,
                                 ISearchResultItem** item)
{
    // Stays null when the origin lacks the interface; the item is then still created, without a
    // service client.
    ComPtr<IUpnpServiceClient> service;
    if (origin)
        origin->QueryInterface(IUpnpServiceClient::Iid, reinterpret_cast<void**>(service.GetAddressOf()));
    return BrowseItem::Create(owner, service.Get(), std::move(copy), item);
}

HRESULT RequestEntries::Art(std::unique_ptr<MediaObject> copy, bool remote, AppObject* owner, BSTR* art)
{
    return Art(std::move(copy), remote, owner ? owner->ImagesFolder() : std::wstring(), art);
}

HRESULT RequestEntries::Art(std::unique_ptr<MediaObject> copy, bool remote, const std::wstring& imagesFolder,
                            BSTR* art)
{
    // Dereferences copy, so it must not be null; the Art template returns earlier when there is no
    // object.
    MediaObjectBrowseAccess access(*copy);
    RemoteObjectAccess remoteAccess(access);
    std::wstring uri;
    const HRESULT hr =
        ThumbnailUri::ForObject(imagesFolder, remote ? static_cast<IBrowseObjectAccess&>(remoteAccess) : access, &uri);
    if (FAILED(hr) || uri.empty())
        return hr;
    return Bstr(uri).CopyTo(art);
}
