/*
 * Queues ContentDirectory operations for the in-process device and passes the library's update
 * notices on to event receivers. Outgoing calls build an action through CdsActionBuilders and end
 * in Queue, which dispatches it over link_ or returns the build's failure, so a returned success
 * speaks for the queuing and not for the operation. Incoming notices take the other way:
 * OnSystemUpdateId and OnContainerUpdateIds walk receivers_, which the event receiver calls in the
 * header fill and empty. The two directions share no state.
 */
#include "upnp/manager/LocalContentDirectoryClient.h"

#include "upnp/UpnpContainerUpdates.h"
#include "upnp/control/CdsActionBuilders.h"
#include "upnp/control/ServiceActionPost.h"

#include <vector>

using namespace CdsActionBuilders;

HRESULT LocalContentDirectoryClient::Always(BOOL* can)
{
    // Answers both CanSort and CanSearch, whose property arguments are ignored; a null out pointer
    // is the one way to fail.
    if (!can)
        return E_POINTER;
    *can = TRUE;
    return S_OK;
}

HRESULT LocalContentDirectoryClient::Queue(HRESULT built, UpnpAction* const& action, IContentDirectorySink* sink)
{
    if (FAILED(built))
        return built;
    // The holder lives until Dispatch has returned, so the builder's hold on the action lasts
    // through the handover and then ends whether the dispatch worked or not.
    HeldAction held{action};
    // The class implements two interfaces, so the cast settles which of them stands for the
    // requester.
    return link_.Dispatch(action, static_cast<IContentDirectoryClient*>(this), sink);
}

HRESULT LocalContentDirectoryClient::Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag,
                                            UpnpFilterList filter, std::vector<SortCriterion> sortCriteria,
                                            ULONG startingIndex, ULONG requestedCount, IContentDirectorySink* sink,
                                            ICancelToken* cancel)
{
    UpnpAction* action = nullptr;
    // The filter and sort list are by-value parameters, so moving them on saves copying them
    // again. The cancel token travels inside the action; Queue sees only the sink.
    const HRESULT hr = CdsActionBuilders::Browse(objectId, browseFlag, std::move(filter), std::move(sortCriteria),
                                                 startingIndex, requestedCount, cancel, &action);
    return Queue(hr, action, sink);
}

HRESULT LocalContentDirectoryClient::Search(const std::wstring& containerId,
                                            std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
                                            std::vector<SortCriterion> sortCriteria, ULONG startingIndex,
                                            ULONG requestedCount, IContentDirectorySink* sink, ICancelToken* cancel)
{
    UpnpAction* action = nullptr;
    const HRESULT hr =
        CdsActionBuilders::Search(containerId, std::move(searchCriteria), std::move(filter), std::move(sortCriteria),
                                  startingIndex, requestedCount, cancel, &action);
    return Queue(hr, action, sink);
}

HRESULT LocalContentDirectoryClient::GetSortCapabilities(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // This query and the next two carry no arguments, so one builder serves them all and the uai
    // value alone tells them apart.
    return Queue(WithoutArguments(uaiGetSortCapabilities, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::GetSearchCapabilities(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(WithoutArguments(uaiGetSearchCapabilities, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::GetSystemUpdateID(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(WithoutArguments(uaiGetSystemUpdateID, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                                                  IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // The object arrived by value, so the caller has already given it up and does not get it back
    // when the build or the queuing fails.
    return Queue(CdsActionBuilders::CreateObject(containerId, std::move(object), &action), action, sink);
}

HRESULT LocalContentDirectoryClient::DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CdsActionBuilders::DestroyObject(objectId, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::UpdateObject(const std::wstring& objectId,
                                                  std::unique_ptr<MediaElement>* currentValues,
                                                  std::unique_ptr<MediaElement>* newValues, ULONG count,
                                                  IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // A single count goes with both arrays, so currentValues and newValues must have the same
    // length.
    return Queue(CdsActionBuilders::UpdateObject(objectId, currentValues, newValues, count, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::ImportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                                    IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // Import and export use the same builder with source first and destination second; only the
    // uai value sets the direction.
    return Queue(TransferResource(uaiImportResource, sourceUri, destinationUri, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::ExportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                                    IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(TransferResource(uaiExportResource, sourceUri, destinationUri, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::StopTransferResource(ULONG transferId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // Stopping a transfer and asking for its progress both need nothing but the transfer id, hence
    // the shared builder.
    return Queue(TransferQuery(uaiStopTransferResource, transferId, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::GetTransferProgress(ULONG transferId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(TransferQuery(uaiGetTransferProgress, transferId, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::DeleteResource(const std::wstring& resourceUri, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CdsActionBuilders::DeleteResource(resourceUri, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::CreateReference(const std::wstring& containerId, const std::wstring& objectId,
                                                     IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CdsActionBuilders::CreateReference(containerId, objectId, &action), action, sink);
}

HRESULT LocalContentDirectoryClient::OnSystemUpdateId(DWORD id)
{
    // Receivers run under the list's lock, so a slow one holds up other threads that need the
    // list, such as for adding or removing a receiver.
    receivers_.CallHoldingLock([&](IContentDirectoryEvents& receiver) { receiver.SystemUpdateID(this, id); });
    return S_OK;
}

HRESULT LocalContentDirectoryClient::OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count)
{
    std::vector<ContainerUpdatePair> pairs;
    // Null records skip the loop whatever count says, so pairs stays empty. With two records,
    // pairs gets two entries in the same order, each with its own container id and update id.
    for (ULONG at = 0; records && at < count; ++at) {
        ContainerUpdatePair pair;
        pair.containerId.id = records[at].containerId;
        pair.updateId = records[at].updateId;
        pairs.push_back(std::move(pair));
    }
    // The pairs live on this stack frame, so a receiver that wants them after its call returns
    // must copy them. Receivers are called even for an empty list, then with a count of 0.
    receivers_.CallOnCopy([&](IContentDirectoryEvents& receiver) {
        receiver.ContainerUpdateIDs(this, pairs.data(), static_cast<ULONG>(pairs.size()));
    });
    return S_OK;
}
