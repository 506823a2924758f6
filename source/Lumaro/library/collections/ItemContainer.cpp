#include "Lumaro/library/collections/ItemContainer.h"

#include "Lumaro/library/collections/ContainerBrowse.h"
#include "Lumaro/library/collections/UnderAllMedia.h"

HRESULT ItemContainer::Open(AppObject* owner, IUpnpServiceClient* origin, IBrowseItem* item, BSTR bstrFilter,
                            BSTR bstrSort, VARIANT_BOOL fAsync, ISearchResultContainer** ppContainer)
{
    ContainerBrowse::Arguments arguments;
    const HRESULT hr = ContainerBrowse::ParseArguments(bstrFilter, bstrSort, ppContainer, &arguments);
    if (FAILED(hr))
        return hr;
    VARIANT_BOOL container = VARIANT_FALSE;
    ComPtr<IMediaServerEntry> server;
    if (!owner || !item || FAILED(item->IsContainer(&container)) || container != VARIANT_TRUE || !origin
        || FAILED(origin->GetServer(server.GetAddressOf())) || !server)
        return S_OK;
    ContainerHeader header;
    item->GetId(&header.id);
    item->GetParentId(&header.parentId);
    item->GetTitle(&header.title);
    server->GetFriendlyName(&header.deviceName);
    server->GetUdn(&header.deviceId);
    header.underAllMedia = IsUnderAllMedia(item);
    return ContainerBrowse::Start(owner, server.Get(), std::move(header), std::move(arguments), !fAsync,
                                  ppContainer);
}
