/*
 * Turns a result item into a running browse of its children: arguments are parsed first, then the
 * item's server is looked up, and the ids and title are moved into the header that
 * ContainerBrowse::Start receives.
 */
#include "Lumaro/library/collections/ItemContainer.h"

#include "Lumaro/library/collections/ContainerBrowse.h"
#include "Lumaro/library/collections/UnderAllMedia.h"

HRESULT ItemContainer::Open(AppObject* owner, IUpnpServiceClient* origin, Facts facts, BSTR bstrFilter, BSTR bstrSort,
                            VARIANT_BOOL fAsync, ISearchResultContainer** ppContainer)
{
    ContainerBrowse::Arguments arguments;
    const HRESULT hr = ContainerBrowse::ParseArguments(bstrFilter, bstrSort, ppContainer, &arguments);
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaServerEntry> server;
    if (!owner || !facts.container || !origin || FAILED(origin->GetServer(server.GetAddressOf())) || !server)
        return S_OK;
    ContainerHeader header;
    // Has to come before facts.id is moved from, since it reads the id.
    header.underAllMedia = IsUnderAllMedia(facts.local, facts.id.view());
    header.id = std::move(facts.id);
    header.parentId = std::move(facts.parentId);
    header.title = std::move(facts.title);
    return ContainerBrowse::Start(owner, server.Get(), std::move(header), std::move(arguments), !fAsync, ppContainer);
}
