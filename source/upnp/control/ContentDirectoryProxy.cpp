/*
 * Handles attachment, the server's capabilities and its events for the ContentDirectory client.
 * Attach sends two capability requests with the proxy itself as sink; the answers are stored under
 * a lock and then consulted by the sort and search tests and by the request trimming. Events take
 * a separate path: their text is parsed once into local values and handed to the registered
 * receivers.
 */
#include "upnp/control/ContentDirectoryProxy.h"

#include "avvocab/UpnpCsv.h"
#include "common/UpnpValue.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpContainerUpdates.h"

HRESULT ContentDirectoryProxy::CreateInstance(ContentDirectoryProxy** proxy)
{
    if (!proxy)
        return E_POINTER;
    *proxy = MakeComObject<ContentDirectoryProxy>().Detach();
    return *proxy ? S_OK : E_OUTOFMEMORY;
}

HRESULT ContentDirectoryProxy::Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service)
{
    if (!device || !service)
        return E_FAIL;
    link_.Attach(server, device, service);
    // The link must be attached first, because both requests are posted through its service. Their
    // results are dropped, so Attach still succeeds when a request cannot be sent.
    GetSortCapabilities(OwnSink());
    GetSearchCapabilities(OwnSink());
    return S_OK;
}

HRESULT ContentDirectoryProxy::OnSortCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    std::lock_guard hold(lock_);
    // The lock keeps a test or a trimming pass on another thread from reading the capabilities
    // while they are being replaced.
    sortable_.Take(all != FALSE, capabilities, count);
    return S_OK;
}

HRESULT ContentDirectoryProxy::OnSearchCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    std::lock_guard hold(lock_);
    searchable_.Take(all != FALSE, capabilities, count);
    return S_OK;
}

HRESULT ContentDirectoryProxy::CanSort(const std::wstring& property, const std::wstring& attribute, BOOL* can)
{
    if (!can)
        return E_POINTER;
    std::lock_guard hold(lock_);
    *can = sortable_.Allows(property, attribute) ? TRUE : FALSE;
    return S_OK;
}

HRESULT ContentDirectoryProxy::CanSearch(const std::wstring& property, const std::wstring& attribute, BOOL* can)
{
    if (!can)
        return E_POINTER;
    std::lock_guard hold(lock_);
    *can = searchable_.Allows(property, attribute) ? TRUE : FALSE;
    return S_OK;
}

void ContentDirectoryProxy::TrimFilter(UpnpFilterList& filter, bool ownServer)
{
    // Takes no lock because the filter step is given no capabilities, unlike the two steps below.
    RequestAdaptation::TrimFilter(filter, ownServer);
}

void ContentDirectoryProxy::TrimSortCriteria(std::vector<SortCriterion>& criteria, bool ownServer)
{
    // Held for the whole pass, so that one list is judged against one set of capabilities.
    std::lock_guard hold(lock_);
    RequestAdaptation::TrimSortCriteria(criteria, ownServer, sortable_);
}

bool ContentDirectoryProxy::AdaptSearchCriteria(std::vector<SearchCriterion>& criteria, bool ownServer)
{
    std::lock_guard hold(lock_);
    return RequestAdaptation::AdaptSearchCriteria(criteria, ownServer, searchable_);
}

void ContentDirectoryProxy::OnEvent(ServiceEventCode code, const std::string& text)
{
    const std::wstring value = Utf8ToWide(text);
    IContentDirectoryClient* client = this;
    switch (code) {
    case secContainerUpdateIDs: {
        std::vector<ContainerUpdatePair> pairs;
        // An update list that does not parse is dropped whole; receivers are not called with the
        // pairs read so far.
        if (FAILED(UpnpContainerUpdates::Parse(value, pairs)))
            return;
        // The array belongs to this call, so a receiver must copy the pairs it wants to keep.
        receivers_.CallHoldingLock([&](IContentDirectoryEvents& receiver) {
            receiver.ContainerUpdateIDs(client, pairs.data(), static_cast<ULONG>(pairs.size()));
        });
        return;
    }
    case secSystemUpdateID: {
        const ULONG id = static_cast<ULONG>(UpnpValue::ParseLong(value));
        receivers_.CallHoldingLock([&](IContentDirectoryEvents& receiver) { receiver.SystemUpdateID(client, id); });
        return;
    }
    case secTransferIDs: {
        std::vector<ULONG> ids;
        // An empty value is not split, and receivers are still called, with a count of 0, which
        // tells them that no transfers are listed.
        if (!value.empty())
            for (const std::wstring& entry : UpnpCsv::Split(value))
                ids.push_back(static_cast<ULONG>(UpnpValue::ParseLong(entry)));
        receivers_.CallHoldingLock([&](IContentDirectoryEvents& receiver) {
            receiver.TransferIDs(client, ids.data(), static_cast<ULONG>(ids.size()));
        });
        return;
    }
    default:
        return;
    }
}
