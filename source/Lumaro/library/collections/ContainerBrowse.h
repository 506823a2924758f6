#pragma once
// Opening a container for a page script: the one behaviour of GetContainer on the
// application object, the result items and the storage-system items.
//
// ParseArguments: null texts are E_INVALIDARG, a null out pointer E_POINTER; the filter
// "*" (any case) asks for every property and is passed as no filter, any other filter
// and the sort text are parsed (their parse errors are returned).
// Start: makes the container with its header, the server's friendly name and unique
// device name filled in, starts the browse of the header's id (its children) on the
// server and, when synchronous, waits for it (E_ABORT when the user cancels). On success *container holds it; on
// failure nothing is written.
#include "Lumaro/library/collections/SearchResultContainer.h"
#include "avvocab/UpnpSortCriteria.h"
#include "idl/MediaServerEntry.h"
#include "upnp/UpnpArgValue.h"

#include <vector>

namespace ContainerBrowse {

struct Arguments {
    UpnpFilterList filter;
    std::vector<SortCriterion> sort;
};

HRESULT ParseFilter(BSTR filter, UpnpFilterList* list);
HRESULT ParseArguments(BSTR filter, BSTR sort, ISearchResultContainer** container, Arguments* arguments);

HRESULT Start(AppObject* owner, IMediaServerEntry* server, ContainerHeader header, Arguments arguments,
              bool synchronous, ISearchResultContainer** container);

}
