/*
 * Carries out ContentDirectory actions in two halves that share the action's members: Invoke calls
 * the content service and stores its answers there, and Deliver hands them to the sink. An Invoke
 * defined here returns E_UNEXPECTED without a service, and a Deliver without a sink notifies
 * nobody. The refused actions have only their Deliver here, as their Invoke never reaches the
 * service.
 */
#include "upnp/soap/CdsActions.h"

#include "common/UpnpValue.h"

#include <cwchar>

namespace {

// Hands a capability list to a sink operation: none is every property.
template <class Operation>
void DeliverCapabilities(const UpnpCapabilityList& capabilities, Operation operation)
{
    // No list and an empty list differ: the first gives TRUE with a null pointer, the second FALSE
    // with a count of 0.
    if (!capabilities)
        operation(TRUE, nullptr, 0);
    else
        operation(FALSE, capabilities->data(), static_cast<ULONG>(capabilities->size()));
}

// Asks the service for a capability list: the all flag makes the member none ("*").
template <class Query>
HRESULT TakeCapabilities(UpnpCapabilityList& capabilities, Query query)
{
    BOOL all = FALSE;
    std::vector<std::wstring> strings;
    const HRESULT hr = query(&all, &strings);
    // On failure the member keeps its former value.
    if (FAILED(hr))
        return hr;
    // With the all flag set, any strings the service returned are ignored.
    if (all)
        capabilities.reset();
    else
        capabilities = std::move(strings);
    return hr;
}

}

HRESULT CdsCreateObjectAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    // The fixed base 10 keeps a leading zero from meaning octal: "010" is container 10.
    const LONGLONG container = std::wcstoll(containerId.c_str(), nullptr, 10);
    LONGLONG newId = -1;
    UpnpResponder* responder = Responder();
    // The responder decides the role. With one, the last argument is FALSE and the service applies
    // its peer checks; without one the caller counts as local.
    HRESULT hr = responder
        ? service_->CreateObject(container, &elements.text, nullptr, &newId, nullptr, responder, FALSE)
        : service_->CreateObject(container, nullptr, elements.object.get(), &newId, &result, nullptr, TRUE);
    if (SUCCEEDED(hr))
        FormatInt64(objectId, newId);
    // Only the server role has a Result text to finish; in process the service's code is returned
    // as it is.
    return responder ? FinishResult(hr) : hr;
}

void CdsCreateObjectAction::Deliver()
{
    // Moved out before the sink is tested, so the member ends up empty either way; without a sink
    // the object is destroyed here.
    std::unique_ptr<MediaObject> handed = std::move(result);
    if (sink_)
        sink_->OnCreateObject(Requester(), objectId, std::move(handed));
}

void CdsCreateReferenceAction::Deliver()
{
    if (sink_)
        sink_->OnCreateReference(Requester(), newId);
}

void CdsDeleteResourceAction::Deliver()
{
    if (sink_)
        sink_->OnDeleteResource(Requester());
}

HRESULT CdsDestroyObjectAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    // The service learns from IsLocalCall whether a peer is asking.
    return Answer(service_->DestroyObject(objectId, IsLocalCall()));
}

void CdsDestroyObjectAction::Deliver()
{
    if (sink_)
        sink_->OnDestroyObject(Requester());
}

void CdsExportResourceAction::Deliver()
{
    if (sink_)
        sink_->OnExportResource(Requester(), transferId);
}

void CdsImportResourceAction::Deliver()
{
    if (sink_)
        sink_->OnImportResource(Requester(), transferId);
}

HRESULT CdsGetSearchCapabilitiesAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    // The helper is shared with the sort capabilities; the lambda only chooses which service query
    // fills the list.
    return Answer(TakeCapabilities(searchCaps, [this](BOOL* all, std::vector<std::wstring>* strings) {
        return service_->GetSearchCapabilities(all, strings);
    }));
}

void CdsGetSearchCapabilitiesAction::Deliver()
{
    if (!sink_)
        return;
    DeliverCapabilities(searchCaps, [this](BOOL all, const std::wstring* strings, ULONG count) {
        sink_->OnSearchCapabilities(Requester(), all, strings, count);
    });
}

HRESULT CdsGetSortCapabilitiesAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    return Answer(TakeCapabilities(sortCaps, [this](BOOL* all, std::vector<std::wstring>* strings) {
        return service_->GetSortCapabilities(all, strings);
    }));
}

void CdsGetSortCapabilitiesAction::Deliver()
{
    if (!sink_)
        return;
    DeliverCapabilities(sortCaps, [this](BOOL all, const std::wstring* strings, ULONG count) {
        sink_->OnSortCapabilities(Requester(), all, strings, count);
    });
}

HRESULT CdsGetSystemUpdateIDAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    return Answer(service_->GetSystemUpdateID(&id));
}

void CdsGetSystemUpdateIDAction::Deliver()
{
    if (sink_)
        sink_->OnSystemUpdateID(Requester(), id);
}

void CdsGetTransferProgressAction::Deliver()
{
    if (sink_)
        sink_->OnTransferProgress(Requester(), transferStatus, transferLength, transferTotal);
}

void CdsStopTransferResourceAction::Deliver()
{
    if (sink_)
        sink_->OnStopTransferResource(Requester());
}

HRESULT CdsUpdateObjectAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    // LocalContentDirectory tests the lengths too but answers E_INVALIDARG; testing here first
    // gives the control point the specific UPnP error.
    if (currentTagValue.size() != newTagValue.size())
        return UPNP_E_PARAMETER_MISMATCH;
    return Answer(service_->UpdateObject(objectId, IsLocalCall(), currentTagValue, newTagValue));
}

void CdsUpdateObjectAction::Deliver()
{
    if (sink_)
        sink_->OnUpdateObject(Requester());
}
