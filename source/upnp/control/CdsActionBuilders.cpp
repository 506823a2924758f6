/*
 * Makes ContentDirectory actions and fills in their arguments, leaving the dispatch to the caller.
 * Every builder goes through one template that creates the action, runs a fill callback on it and
 * publishes it only when the callback succeeds. Builders that serve several actions first pick the
 * concrete class by id, so that id and class agree. The callbacks capture by reference, which
 * holds because the template runs them before it returns.
 */
#include "upnp/control/CdsActionBuilders.h"

#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CdsActions.h"
#include "upnp/soap/CdsResultAction.h"

namespace {

// The caller's pointer is cleared first and set last, so a failure inside leaves it null. Extra
// arguments go on to the action's creation, which is how Browse and Search pass their cancel
// token.
template <class Action, class Fill, class... Extra>
HRESULT Build(UpnpActionId id, UpnpAction** action, Fill fill, Extra&&... extra)
{
    if (!action)
        return E_POINTER;
    *action = nullptr;
    Action* made = NewHeldAction<Action>(id, usiContentDirectory, std::forward<Extra>(extra)...);
    if (!made)
        return E_OUTOFMEMORY;
    const HRESULT hr = fill(*made);
    if (FAILED(hr)) {
        // Gives up the holder from NewHeldAction, which the caller will not receive.
        made->ReleaseHolder();
        return hr;
    }
    *action = made;
    return S_OK;
}

}

namespace CdsActionBuilders {

HRESULT Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag, UpnpFilterList filter,
               std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount, ICancelToken* cancel,
               UpnpAction** action)
{
    return Build<CdsBrowseAction>(
        uaiBrowse, action,
        [&](CdsBrowseAction& browse) {
            // The texts come by const reference and are copied; the lists were passed by value, so
            // moving them saves a second copy.
            browse.objectId = objectId;
            browse.browseFlag = browseFlag;
            browse.filter = std::move(filter);
            browse.sortCriteria = std::move(sortCriteria);
            browse.startingIndex = startingIndex;
            browse.requestedCount = requestedCount;
            return S_OK;
        },
        cancel);
}

HRESULT Search(const std::wstring& containerId, std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
               std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount, ICancelToken* cancel,
               UpnpAction** action)
{
    return Build<CdsSearchAction>(
        uaiSearch, action,
        [&](CdsSearchAction& search) {
            search.containerId = containerId;
            search.searchCriteria = std::move(searchCriteria);
            search.filter = std::move(filter);
            search.sortCriteria = std::move(sortCriteria);
            search.startingIndex = startingIndex;
            search.requestedCount = requestedCount;
            return S_OK;
        },
        cancel);
}

HRESULT WithoutArguments(UpnpActionId id, UpnpAction** action)
{
    // The generic lambda fits all three action classes, as there is nothing to fill in.
    const auto nothing = [](auto&) { return S_OK; };
    switch (id) {
    case uaiGetSortCapabilities:
        return Build<CdsGetSortCapabilitiesAction>(id, action, nothing);
    case uaiGetSearchCapabilities:
        return Build<CdsGetSearchCapabilitiesAction>(id, action, nothing);
    case uaiGetSystemUpdateID:
        return Build<CdsGetSystemUpdateIDAction>(id, action, nothing);
    default:
        // Returned before Build is reached, so *action is not written in this case.
        return E_INVALIDARG;
    }
}

HRESULT CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object, UpnpAction** action)
{
    return Build<CdsCreateObjectAction>(uaiCreateObject, action, [&](CdsCreateObjectAction& create) {
        create.containerId = containerId;
        // Sets the object and not the text of the elements, so the in-process receiver gets the
        // media object without a round trip through XML.
        create.elements.object = std::move(object);
        return S_OK;
    });
}

HRESULT DestroyObject(const std::wstring& objectId, UpnpAction** action)
{
    return Build<CdsDestroyObjectAction>(uaiDestroyObject, action, [&](CdsDestroyObjectAction& destroy) {
        destroy.objectId = objectId;
        return S_OK;
    });
}

HRESULT UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                     std::unique_ptr<MediaElement>* newValues, ULONG count, UpnpAction** action)
{
    return Build<CdsUpdateObjectAction>(uaiUpdateObject, action, [&](CdsUpdateObjectAction& update) {
        update.objectId = objectId;
        // Checked before the first move, so a refusal leaves the caller's elements in place. With
        // a count of 0 both arrays may be null.
        if (count > 0 && (!currentValues || !newValues))
            return E_POINTER;
        for (ULONG at = 0; at < count; ++at) {
            // Current and new value are appended in step, so position n in one list belongs to
            // position n in the other. The elements are moved out and the caller's array slots end
            // up null; a slot that was null already stays a null entry, which
            // UpnpTagValues::Format writes as an empty one.
            update.currentTagValue.push_back(std::move(currentValues[at]));
            update.newTagValue.push_back(std::move(newValues[at]));
        }
        return S_OK;
    });
}

HRESULT TransferResource(UpnpActionId id, const std::wstring& sourceUri, const std::wstring& destinationUri,
                         UpnpAction** action)
{
    // One callback serves both directions, since import and export actions convert to the common
    // transfer type.
    const auto fill = [&](CdsTransferResourceAction& transfer) {
        transfer.sourceUri = sourceUri;
        transfer.destinationUri = destinationUri;
        return S_OK;
    };
    if (id == uaiImportResource)
        return Build<CdsImportResourceAction>(id, action, fill);
    if (id == uaiExportResource)
        return Build<CdsExportResourceAction>(id, action, fill);
    return E_INVALIDARG;
}

HRESULT TransferQuery(UpnpActionId id, ULONG transferId, UpnpAction** action)
{
    // Generic because the callback is instantiated for two classes; each only needs a transferId
    // member.
    const auto fill = [&](auto& query) {
        query.transferId = transferId;
        return S_OK;
    };
    if (id == uaiStopTransferResource)
        return Build<CdsStopTransferResourceAction>(id, action, fill);
    if (id == uaiGetTransferProgress)
        return Build<CdsGetTransferProgressAction>(id, action, fill);
    return E_INVALIDARG;
}

HRESULT DeleteResource(const std::wstring& resourceUri, UpnpAction** action)
{
    // The callback cannot fail, so the possible errors are a null action pointer and a failed
    // creation.
    return Build<CdsDeleteResourceAction>(uaiDeleteResource, action, [&](CdsDeleteResourceAction& remove) {
        remove.resourceUri = resourceUri;
        return S_OK;
    });
}

HRESULT CreateReference(const std::wstring& containerId, const std::wstring& objectId, UpnpAction** action)
{
    return Build<CdsCreateReferenceAction>(uaiCreateReference, action, [&](CdsCreateReferenceAction& reference) {
        reference.containerId = containerId;
        reference.objectId = objectId;
        return S_OK;
    });
}

}
