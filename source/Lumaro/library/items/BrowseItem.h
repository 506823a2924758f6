#pragma once
// The plain result item: one media object of one server, as searches, browses, path
// look-ups, the player and the drive list hand it to page scripts.
#include "Lumaro/library/items/ResultItem.h"

class BrowseItem final : public ResultItem<ISearchResultItem, SearchResultItemDispatch> {
public:
    // An item over object, bound to origin's server and held by owner (either may be
    // null). The item takes the object whatever the outcome. E_POINTER for a null out
    // pointer or object, E_OUTOFMEMORY.
    static HRESULT Create(AppObject* owner, IUpnpServiceClient* origin, std::unique_ptr<MediaObject> object,
                          ISearchResultItem** item);
    // An item with no origin and no owner: its commits change only its own object. The
    // item takes the object only on success; otherwise it stays the caller's.
    static HRESULT CreateForObject(std::unique_ptr<MediaObject>& object, ISearchResultItem** item);

private:
    // Takes the object only on success.
    static HRESULT Make(AppObject* owner, IUpnpServiceClient* origin, std::unique_ptr<MediaObject>& object,
                        ISearchResultItem** item);
};
