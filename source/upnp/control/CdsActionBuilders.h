#pragma once
// The typed ContentDirectory actions of the client operations, made and filled but not
// sent: each gives a new action holding one holder for the caller (who releases it
// after dispatching), with its in-arguments copied (texts) or taken over (lists,
// elements). E_OUTOFMEMORY when the action cannot be made, and E_POINTER for
// UpdateObject with a count but no arrays; *action stays null on failure.
#include "avvocab/UpnpSortCriteria.h"
#include "idl/CancelToken.h"
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/MediaElement.h"
#include "upnp/UpnpArgValue.h"
#include "upnp/soap/UpnpAction.h"

#include <memory>
#include <string>
#include <vector>

namespace CdsActionBuilders {

HRESULT Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag, UpnpFilterList filter,
               std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount, ICancelToken* cancel,
               UpnpAction** action);
HRESULT Search(const std::wstring& containerId, std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
               std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount, ICancelToken* cancel,
               UpnpAction** action);
// GetSortCapabilities, GetSearchCapabilities or GetSystemUpdateID; E_INVALIDARG for
// another id.
HRESULT WithoutArguments(UpnpActionId id, UpnpAction** action);
// The object is handed to the action as it is (the in-process role).
HRESULT CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object, UpnpAction** action);
HRESULT DestroyObject(const std::wstring& objectId, UpnpAction** action);
HRESULT UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                     std::unique_ptr<MediaElement>* newValues, ULONG count, UpnpAction** action);
// ImportResource or ExportResource.
HRESULT TransferResource(UpnpActionId id, const std::wstring& sourceUri, const std::wstring& destinationUri,
                         UpnpAction** action);
// StopTransferResource or GetTransferProgress.
HRESULT TransferQuery(UpnpActionId id, ULONG transferId, UpnpAction** action);
HRESULT DeleteResource(const std::wstring& resourceUri, UpnpAction** action);
HRESULT CreateReference(const std::wstring& containerId, const std::wstring& objectId, UpnpAction** action);

}
