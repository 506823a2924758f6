#include "upnp/soap/CdsActions.h"

namespace {

// Hands a capability list to a sink operation: none is every property.
template <class Operation>
void DeliverCapabilities(const UpnpCapabilityList& capabilities, Operation operation)
{
    if (!capabilities)
        operation(TRUE, nullptr, 0);
    else
        operation(FALSE, capabilities->data(), static_cast<ULONG>(capabilities->size()));
}

}

void CdsCreateObjectAction::Deliver()
{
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

void CdsGetSearchCapabilitiesAction::Deliver()
{
    if (!sink_)
        return;
    DeliverCapabilities(searchCaps, [this](BOOL all, const std::wstring* strings, ULONG count) {
        sink_->OnSearchCapabilities(Requester(), all, strings, count);
    });
}

void CdsGetSortCapabilitiesAction::Deliver()
{
    if (!sink_)
        return;
    DeliverCapabilities(sortCaps, [this](BOOL all, const std::wstring* strings, ULONG count) {
        sink_->OnSortCapabilities(Requester(), all, strings, count);
    });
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

void CdsUpdateObjectAction::Deliver()
{
    if (sink_)
        sink_->OnUpdateObject(Requester());
}
