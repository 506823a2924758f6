/*
 * Builds the action object for a row of the action table. The public functions share one
 * signature, so the table can hold them as plain function pointers; each one names a concrete
 * action class and forwards its arguments to the template Make. Make checks the out-pointer,
 * allocates the object and turns the outcome into an HRESULT. Nothing is remembered between calls,
 * and the new object comes back as a base class pointer.
 */
#include "upnp/soap/UpnpActionFactory.h"

#include "upnp/soap/CdsActions.h"
#include "upnp/soap/CmActions.h"

#include <new>

namespace {

// Only Action is named by the callers; Extra is deduced from whatever follows the service. An
// empty pack gives the plain three-argument constructor call, and a filled one appends its values
// after the common three.
template <class Action, class... Extra>
HRESULT Make(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service, Extra... extra)
{
    // Checked before the allocation, so a null out-pointer never leaves behind an object that
    // nobody can reach.
    if (!action)
        return E_POINTER;
    *action = new (std::nothrow) Action(responder, id, service, extra...);
    // The nothrow form gives null instead of throwing std::bad_alloc, so on E_OUTOFMEMORY the
    // caller's pointer has already been set to null.
    return *action ? S_OK : E_OUTOFMEMORY;
}

}

namespace UpnpActionFactory {
// The id and service are passed on without a check against the class, so a caller should take the
// factory, id and service from the same UpnpActionRow.
HRESULT ConnectionComplete(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CmConnectionCompleteAction>(action, responder, id, service);
}

HRESULT GetCurrentConnectionIDs(UpnpAction** action, UpnpResponder* responder, UpnpActionId id,
                                UpnpServiceIndex service)
{
    return Make<CmGetCurrentConnectionIDsAction>(action, responder, id, service);
}

HRESULT GetCurrentConnectionInfo(UpnpAction** action, UpnpResponder* responder, UpnpActionId id,
                                 UpnpServiceIndex service)
{
    return Make<CmGetCurrentConnectionInfoAction>(action, responder, id, service);
}

HRESULT GetProtocolInfo(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CmGetProtocolInfoAction>(action, responder, id, service);
}

HRESULT PrepareForConnection(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CmPrepareForConnectionAction>(action, responder, id, service);
}

HRESULT Browse(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    // The cast makes Extra deduce as ICancelToken* and not std::nullptr_t, so the constructor is
    // handed an argument of the exact token type.
    return Make<CdsBrowseAction>(action, responder, id, service, static_cast<ICancelToken*>(nullptr));
}

HRESULT CreateObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsCreateObjectAction>(action, responder, id, service);
}

HRESULT CreateReference(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsCreateReferenceAction>(action, responder, id, service);
}

HRESULT DeleteResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsDeleteResourceAction>(action, responder, id, service);
}

HRESULT DestroyObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsDestroyObjectAction>(action, responder, id, service);
}

HRESULT ExportResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    // The table reads the arguments of this class and of CdsImportResourceAction through
    // CdsTransferResourceAction, so both have to keep that base.
    return Make<CdsExportResourceAction>(action, responder, id, service);
}

HRESULT GetSearchCapabilities(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsGetSearchCapabilitiesAction>(action, responder, id, service);
}

HRESULT GetSortCapabilities(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsGetSortCapabilitiesAction>(action, responder, id, service);
}

HRESULT GetSystemUpdateID(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsGetSystemUpdateIDAction>(action, responder, id, service);
}

HRESULT GetTransferProgress(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsGetTransferProgressAction>(action, responder, id, service);
}

HRESULT ImportResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsImportResourceAction>(action, responder, id, service);
}

HRESULT Search(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    // Takes the same typed null as Browse; these two are the rows that the table flags as
    // streamed.
    return Make<CdsSearchAction>(action, responder, id, service, static_cast<ICancelToken*>(nullptr));
}

HRESULT StopTransferResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsStopTransferResourceAction>(action, responder, id, service);
}

HRESULT UpdateObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service)
{
    return Make<CdsUpdateObjectAction>(action, responder, id, service);
}
}
