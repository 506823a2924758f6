/*
 * Turns a search setup into list options and supplies the page action that MergingRequest runs on
 * each server.
 */
#include "upnp/manager/MergedSearchRequest.h"

namespace {

MergedResultList::Options SearchOptions(const MergedSearchRequest::Setup& setup)
{
    MergedResultList::Options options;
    options.sortCriteria = setup.sortCriteria;
    options.search = true;
    options.allowDuplicates = setup.allowDuplicates;
    options.resourceKey = setup.resourceKey;
    return options;
}

}

// The base is initialised first, so SearchOptions copies the sort criteria for the list before
// they are moved into the member sent with each Search.
MergedSearchRequest::MergedSearchRequest(Setup setup)
        : RemoteRequestWith(SearchOptions(setup), setup.server),
          searchCriteria_(std::move(setup.searchCriteria)),
          filter_(std::move(setup.filter)),
          sortCriteria_(std::move(setup.sortCriteria))
{}

HRESULT MergedSearchRequest::StartAction(IContentDirectoryClient* client, RemoteResultList* list, ULONG startingIndex,
                                         ULONG requestedCount)
{
    return client->Search(L"0", searchCriteria_, filter_, sortCriteria_, startingIndex, requestedCount, list, list);
}
