#pragma once
// GetContainer of a result item (browse items, playlists, media-data items): the
// children of the item's object on the item's server, in a container that carries the
// item's ids and title, the server's name and unique device name, and whether the item
// lies under "All Media". Argument errors as ContainerBrowse; an item without owner or
// origin, whose origin has no server any more, or that is no container, answers S_OK
// with nothing written.
#include "idl/SearchResultItem.h"
#include "idl/UpnpServiceClient.h"

class AppObject;

namespace ItemContainer {

// What the item says of itself.
struct Facts {
    bool container = false;
    bool local = false;
    Bstr id;
    Bstr parentId;
    Bstr title;
};

HRESULT Open(AppObject* owner, IUpnpServiceClient* origin, Facts facts, BSTR bstrFilter, BSTR bstrSort,
             VARIANT_BOOL fAsync, ISearchResultContainer** ppContainer);

}
