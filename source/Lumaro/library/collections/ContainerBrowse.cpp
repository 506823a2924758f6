/*
 * Turns script arguments into a running browse of a container's children. ParseArguments checks
 * and parses the texts before anything is created; Start then makes the container, lets the
 * request fill it through its slot and hands it over only when Finish succeeds. The caller
 * supplies the header's id, and Start adds the device fields from the server.
 */
#include "Lumaro/library/collections/ContainerBrowse.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "avvocab/UpnpFilter.h"
#include "platform/com/AsciiCase.h"

HRESULT ContainerBrowse::ParseFilter(BSTR filter, UpnpFilterList* list)
{
    if (!filter)
        return E_INVALIDARG;
    // An unset list means no filter, so "*" ends here. Entries are parsed into a local vector, and
    // a failed parse therefore leaves the list unset too.
    list->reset();
    if (EqualsIgnoringAsciiCase(BstrView(filter), L"*"))
        return S_OK;
    std::vector<UpnpFilterEntry> entries;
    const HRESULT hr = UpnpFilter::Parse(BstrView(filter), entries);
    if (SUCCEEDED(hr))
        *list = std::move(entries);
    return hr;
}

HRESULT ContainerBrowse::ParseArguments(BSTR filter, BSTR sort, ISearchResultContainer** container,
                                        Arguments* arguments)
{
    if (!filter || !sort)
        return E_INVALIDARG;
    if (!container)
        return E_POINTER;
    const HRESULT hr = ParseFilter(filter, &arguments->filter);
    if (FAILED(hr))
        return hr;
    return UpnpSortCriteria::Parse(BstrView(sort), arguments->sort);
}

HRESULT ContainerBrowse::Start(AppObject* owner, IMediaServerEntry* server, ContainerHeader header, Arguments arguments,
                               bool synchronous, ISearchResultContainer** container)
{
    if (!container)
        return E_POINTER;
    if (!owner || !owner->Manager())
        return E_UNEXPECTED;
    // Without a server the header keeps the device fields the caller gave it.
    if (server) {
        server->GetFriendlyName(&header.deviceName);
        server->GetUdn(&header.deviceId);
    }
    // The id is copied first because the header is moved into the container before the browse
    // needs it.
    const std::wstring id(header.id.view());
    ComPtr<SearchResultContainer> made;
    HRESULT hr = SearchResultContainer::Create(owner, std::move(header), made);
    ScriptRequest request;
    if (SUCCEEDED(hr))
        hr = request.Prepare(owner, synchronous);
    if (SUCCEEDED(hr))
        hr = request.Finish(owner->Manager()->StartBrowse(server, id, TRUE, std::move(arguments.filter),
                                                          std::move(arguments.sort), request.Sink(), request.Cancel(),
                                                          made->RequestSlot()));
    if (FAILED(hr))
        return hr;
    *container = static_cast<ISearchResultContainer*>(made.Detach());
    return S_OK;
}
