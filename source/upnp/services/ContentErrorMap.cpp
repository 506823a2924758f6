/*
 * Translates a media store failure into the error that a content operation reports, by looking up
 * the operation and the store's code together in a constant table.
 */
#include "upnp/services/ContentErrorMap.h"

#include "medialib/store/StoreResult.h"

namespace {

constexpr HRESULT kNoSuchObject = MakeHResult(0x889102BDu);
constexpr HRESULT kInvalidCurrentTag = MakeHResult(0x889102BEu);
constexpr HRESULT kInvalidNewTag = MakeHResult(0x889102BFu);
constexpr HRESULT kInvalidSearchCriteria = MakeHResult(0x889102C4u);
constexpr HRESULT kNoSuchContainer = MakeHResult(0x889102C6u);
constexpr HRESULT kRestrictedObject = MakeHResult(0x889102C7u);

struct ErrorMapping {
    ContentOperation operation;
    HRESULT store;
    HRESULT upnp;
};

// Each pair of operation and store code occurs once, so the order of the rows does not matter.
// Adding a code for one operation leaves the others as they are.
constexpr ErrorMapping kMappings[] = {
    {ContentOperation::Browse, STORE_E_NO_SUCH_CONTAINER, kNoSuchContainer},
    {ContentOperation::Browse, STORE_E_NO_SUCH_OBJECT, kNoSuchObject},
    {ContentOperation::Search, STORE_E_NO_SUCH_CONTAINER, kNoSuchContainer},
    {ContentOperation::Search, STORE_E_INVALID_SEARCH_CRITERIA, kInvalidSearchCriteria},
    {ContentOperation::DestroyObject, STORE_E_NO_SUCH_OBJECT, kNoSuchObject},
    {ContentOperation::DestroyObject, STORE_E_RESTRICTED, kRestrictedObject},
    {ContentOperation::UpdateObject, STORE_E_NO_SUCH_OBJECT, kNoSuchObject},
    {ContentOperation::UpdateObject, STORE_E_INVALID_NEW_TAG, kInvalidNewTag},
    {ContentOperation::UpdateObject, STORE_E_INVALID_CURRENT_TAG, kInvalidCurrentTag},
    {ContentOperation::UpdateObject, STORE_E_RESTRICTED, kRestrictedObject},
};

}

HRESULT MapContentError(ContentOperation operation, HRESULT hr)
{
    for (const ErrorMapping& mapping : kMappings) {
        if (mapping.operation == operation && mapping.store == hr)
            return mapping.upnp;
    }
    // A result without a row passes through unchanged, success included. STORE_E_NO_SUCH_OBJECT,
    // for example, is translated for Browse but returned as it is for Search.
    return hr;
}
