/*
 * Declares the functions that rows 1 to 19 of the action table store as UpnpActionFactoryFunction
 * pointers. The table ties each function to its id and service, so a call made through a row keeps
 * class, id and service in step. The signature has to match that pointer type exactly, so a
 * changed parameter must be changed there and in all the functions together. A new action needs a
 * declaration here, a definition and a row.
 */
#pragma once
// One factory per row of the action table: a new action object with no holder, whose
// responder (the server's request object, or null) gets the back pointer. Browse and
// Search get no cancel token. E_POINTER for a null out-pointer, E_OUTOFMEMORY when the
// object cannot be made.
#include "upnp/soap/UpnpActionTable.h"

namespace UpnpActionFactory {
// The functions from here to PrepareForConnection stand in rows 1 to 5, which belong to the
// ConnectionManager service.
HRESULT ConnectionComplete(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT GetCurrentConnectionIDs(UpnpAction** action, UpnpResponder* responder, UpnpActionId id,
                                UpnpServiceIndex service);
HRESULT GetCurrentConnectionInfo(UpnpAction** action, UpnpResponder* responder, UpnpActionId id,
                                 UpnpServiceIndex service);
HRESULT GetProtocolInfo(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT PrepareForConnection(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
// The functions from here on stand in rows 6 to 19, which belong to the ContentDirectory service.
HRESULT Browse(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT CreateObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT CreateReference(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT DeleteResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT DestroyObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT ExportResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT GetSearchCapabilities(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT GetSortCapabilities(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT GetSystemUpdateID(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT GetTransferProgress(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT ImportResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
// Search and Browse objects share one output list in the table, read through their common base
// CdsResultAction.
HRESULT Search(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT StopTransferResource(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
HRESULT UpdateObject(UpnpAction** action, UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service);
}
