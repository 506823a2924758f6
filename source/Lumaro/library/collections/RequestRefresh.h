#pragma once
// OnDestroyItem of the request-backed collections: the destroyed item's server is asked
// again in the request (Refresh), so that the object leaves the list with that server's
// next answer. An item without an origin, or a null request, changes nothing.
#include "idl/ItemSource.h"
#include "platform/com/ComPtr.h"

namespace RequestRefresh {

template <class Request>
void ItemOrigin(Request* request, IUnknown* item)
{
    ComPtr<IItemSource> source;
    if (!request || !item
        || FAILED(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return;
    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    if (SUCCEEDED(source->GetObject(&object, origin.GetAddressOf())) && origin)
        request->Refresh(origin.Get());
}

}
