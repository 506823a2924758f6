/*
 * Supplies the parts of a paged browse that are particular to one container: the arguments of the
 * Browse action and the test whether an announced change concerns it. Paging and merging stay in
 * the base class, which gets the sort order as an option.
 */
#include "upnp/manager/BrowseRequest.h"

#include "upnp/UpnpContainerUpdates.h"

namespace {

MergedResultList::Options BrowseOptions(const std::vector<SortCriterion>& sortCriteria)
{
    MergedResultList::Options options;
    options.sortCriteria = sortCriteria;
    return options;
}

}

// The base is built first and copies the sort criteria, so moving them into the member afterwards
// takes nothing from it.
BrowseRequest::BrowseRequest(Setup setup)
        : RemoteRequestWith(BrowseOptions(setup.sortCriteria), setup.target),
          objectId_(std::move(setup.objectId)),
          browseChildren_(setup.browseChildren),
          filter_(std::move(setup.filter)),
          sortCriteria_(std::move(setup.sortCriteria))
{}

HRESULT BrowseRequest::StartAction(IContentDirectoryClient* client, RemoteResultList* list, ULONG startingIndex,
                                   ULONG requestedCount)
{
    return client->Browse(objectId_, browseChildren_ ? ubfBrowseDirectChildren : ubfBrowseMetadata, filter_,
                          sortCriteria_, startingIndex, requestedCount, list, list);
}

bool BrowseRequest::WantsRefresh(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count)
{
    // Object ids are unique within one server only, so the same id announced by another server
    // must not cause a refresh.
    if (!pairs || !FromTarget(client))
        return false;
    for (ULONG at = 0; at < count; ++at) {
        if (pairs[at].containerId.GetText() == objectId_)
            return true;
    }
    return false;
}
