#pragma once
// Reading one entry of a manager request (a browse, a search: any result face with
// GetItem) for the collections that forward to it. A position the request holds no
// entry at answers the request's success with nothing written.
#include "Lumaro/library/items/RemoteItem.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <memory>
#include <string>

class AppObject;
struct ISearchResultItem;

namespace RequestEntries {

// A copy of the entry's object and its origin (either output may be empty).
template <class Request>
HRESULT Copy(Request* request, LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    return request ? request->GetItem(position, copy, origin) : S_OK;
}

// The entry as a new result item held by owner, bound to the server it came from.
HRESULT MakeItem(std::unique_ptr<MediaObject> copy, IUnknown* origin, AppObject* owner, ISearchResultItem** item);

// The picture that stands for the entry's object, found in the owner's Images folder;
// nothing written when the position holds no entry or nothing stands for it. An object
// of another server (remote) names only the addresses it may (RemoteObjectAccess).
HRESULT Art(std::unique_ptr<MediaObject> copy, bool remote, AppObject* owner, BSTR* art);
// The same, found in that images folder.
HRESULT Art(std::unique_ptr<MediaObject> copy, bool remote, const std::wstring& imagesFolder, BSTR* art);

template <class Request>
HRESULT Item(Request* request, LONG position, AppObject* owner, ISearchResultItem** item)
{
    if (!item)
        return E_POINTER;
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    const HRESULT hr = Copy(request, position, &copy, origin.GetAddressOf());
    if (FAILED(hr) || !copy)
        return hr;
    return MakeItem(std::move(copy), origin.Get(), owner, item);
}

template <class Request>
HRESULT Art(Request* request, LONG position, AppObject* owner, BSTR* art)
{
    if (!art)
        return E_POINTER;
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    const HRESULT hr = Copy(request, position, &copy, origin.GetAddressOf());
    if (FAILED(hr) || !copy)
        return hr;
    return Art(std::move(copy), IsRemoteOrigin(origin.Get()), owner, art);
}

}
