/*
 * Builds the constant table that describes the UPnP actions with ids 1 to 19 and hands out its
 * rows by index. A name literal becomes an ActionName, an argument list becomes an array of
 * UpnpArgument whose accessors are instances of Member, and MakeRow joins them into a
 * UpnpActionRow. Rows hold views, spans and function pointers into these constants, not copies, so
 * the names and lists must have static storage. The position in Rows is the lookup key, so its
 * order has to follow the numeric values of UpnpActionId.
 */
#include "upnp/soap/UpnpActionTable.h"

#include "upnp/soap/CdsActions.h"
#include "upnp/soap/CmActions.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <cstddef>

namespace {
// An action name in its ASCII and wide forms, both made from one literal.
template <std::size_t N>
struct ActionName {
    // N includes the terminating zero, so both arrays end in one: "Browse" gives N = 7, six
    // letters and the zero.
    char ascii[N];
    wchar_t wide[N];

    // Taking the literal as an array reference lets the compiler deduce N, so the constants below
    // state no size.
    constexpr ActionName(const char (&text)[N]) : ascii{}, wide{}
    {
        for (std::size_t i = 0; i < N; ++i) {
            ascii[i] = text[i];
            // A plain cast widens correctly only for ASCII characters, so action names must stay
            // within ASCII for the two forms to agree.
            wide[i] = static_cast<wchar_t>(text[i]);
        }
    }
};

// The row keeps views into the given name, so the ActionName must outlive the row. The constants
// at namespace scope do; a temporary would not.
template <std::size_t N>
constexpr UpnpActionRow MakeRow(UpnpServiceIndex service, const ActionName<N>& name, UpnpActionId id, int streamed,
                                UpnpActionFactoryFunction factory, std::span<const UpnpArgument> in,
                                std::span<const UpnpArgument> out)
{
    // N - 1 leaves the terminating zero out of both views and the length. For "Search" N is 7, so
    // the views cover six characters and nameLength is 6.
    return UpnpActionRow{service,
                         std::string_view(name.ascii, N - 1),
                         std::wstring_view(name.wide, N - 1),
                         static_cast<int>(N - 1),
                         id,
                         streamed,
                         factory,
                         in,
                         out};
}

// The literal, not the variable name, is what reaches the row, so its spelling and case are part
// of the protocol. These constants share their names with the factory functions; the rows tell
// them apart by writing the factories with their namespace.
constexpr ActionName ConnectionComplete("ConnectionComplete");
constexpr ActionName GetCurrentConnectionIDs("GetCurrentConnectionIDs");
constexpr ActionName GetCurrentConnectionInfo("GetCurrentConnectionInfo");
constexpr ActionName GetProtocolInfo("GetProtocolInfo");
constexpr ActionName PrepareForConnection("PrepareForConnection");
constexpr ActionName Browse("Browse");
constexpr ActionName CreateObject("CreateObject");
constexpr ActionName CreateReference("CreateReference");
constexpr ActionName DeleteResource("DeleteResource");
constexpr ActionName DestroyObject("DestroyObject");
constexpr ActionName ExportResource("ExportResource");
constexpr ActionName GetSearchCapabilities("GetSearchCapabilities");
constexpr ActionName GetSortCapabilities("GetSortCapabilities");
constexpr ActionName GetSystemUpdateID("GetSystemUpdateID");
constexpr ActionName GetTransferProgress("GetTransferProgress");
constexpr ActionName ImportResource("ImportResource");
constexpr ActionName Search("Search");
constexpr ActionName StopTransferResource("StopTransferResource");
constexpr ActionName UpdateObject("UpdateObject");

// The accessor of one member of an action class.
template <class Action, auto Field>
UpnpArgRef Member(UpnpAction& action)
{
    // The cast is unchecked, so an accessor may only be given an action of the class its row's
    // factory makes; with another class it would address the wrong memory. The result is built
    // from the member's address, so the action must outlive its use. Because the member pointer is
    // a template argument, each instance is an ordinary function whose address fits
    // UpnpArgAccessor.
    return &(static_cast<Action&>(action).*Field);
}

using CdsResult = CdsResultAction;
using CdsCreate = CdsCreateObjectAction;
using CdsProgress = CdsGetTransferProgressAction;
using CdsTransfer = CdsTransferResourceAction;
using CmInfo = CmGetCurrentConnectionInfoAction;
using CmPrepare = CmPrepareForConnectionAction;

// In these lists the type tag must suit the C++ member behind the accessor. The compiler checks
// only that the member's address converts to UpnpArgRef, not that the tag beside it fits.
constexpr UpnpArgument ConnectionCompleteIn[] = {
    {L"ConnectionID", uatUnsigned32, Member<CmConnectionCompleteAction, &CmConnectionCompleteAction::connectionId>}};
constexpr UpnpArgument ConnectionIdsOut[] = {
    {L"ConnectionIDs", uatConnectionIds,
     Member<CmGetCurrentConnectionIDsAction, &CmGetCurrentConnectionIDsAction::connectionIds>}};
constexpr UpnpArgument ConnectionInfoIn[] = {{L"ConnectionID", uatUnsigned32, Member<CmInfo, &CmInfo::connectionId>}};
// RcsID and AVTransportID need a signed type because the ConnectionManager standard uses -1 for an
// instance that does not exist.
constexpr UpnpArgument ConnectionInfoOut[] = {
    {L"RcsID", uatSigned32, Member<CmInfo, &CmInfo::rcsId>},
    {L"AVTransportID", uatSigned32, Member<CmInfo, &CmInfo::avTransportId>},
    {L"ProtocolInfo", uatString, Member<CmInfo, &CmInfo::protocolInfo>},
    {L"PeerConnectionManager", uatString, Member<CmInfo, &CmInfo::peerConnectionManager>},
    {L"PeerConnectionID", uatUnsigned32, Member<CmInfo, &CmInfo::peerConnectionId>},
    {L"Direction", uatDirection, Member<CmInfo, &CmInfo::direction>},
    {L"Status", uatConnectionStatus, Member<CmInfo, &CmInfo::status>},
};
// Both entries have the same type, so swapped accessors would still compile and would exchange the
// two lists in the response.
constexpr UpnpArgument ProtocolInfoOut[] = {
    {L"Source", uatProtocolInfoList, Member<CmGetProtocolInfoAction, &CmGetProtocolInfoAction::source>},
    {L"Sink", uatProtocolInfoList, Member<CmGetProtocolInfoAction, &CmGetProtocolInfoAction::sink>},
};
constexpr UpnpArgument PrepareIn[] = {
    {L"RemoteProtocolInfo", uatString, Member<CmPrepare, &CmPrepare::remoteProtocolInfo>},
    {L"PeerConnectionManager", uatString, Member<CmPrepare, &CmPrepare::peerConnectionManager>},
    {L"PeerConnectionID", uatUnsigned32, Member<CmPrepare, &CmPrepare::peerConnectionId>},
    {L"Direction", uatDirection, Member<CmPrepare, &CmPrepare::direction>},
};
// AVTransportID comes before RcsID here but after it in ConnectionInfoOut. Arguments are written
// in list order, so the two lists must not be brought into line with each other.
constexpr UpnpArgument PrepareOut[] = {
    {L"ConnectionID", uatUnsigned32, Member<CmPrepare, &CmPrepare::connectionId>},
    {L"AVTransportID", uatSigned32, Member<CmPrepare, &CmPrepare::avTransportId>},
    {L"RcsID", uatSigned32, Member<CmPrepare, &CmPrepare::rcsId>},
};
// The list mixes two classes: the object id and flag belong to CdsBrowseAction, while the filter,
// paging and sorting members are reached through the base CdsResultAction, which Search shares.
constexpr UpnpArgument BrowseIn[] = {
    {L"ObjectID", uatObjectId, Member<CdsBrowseAction, &CdsBrowseAction::objectId>},
    {L"BrowseFlag", uatBrowseFlag, Member<CdsBrowseAction, &CdsBrowseAction::browseFlag>},
    {L"Filter", uatFilter, Member<CdsResult, &CdsResult::filter>},
    {L"StartingIndex", uatUnsigned32, Member<CdsResult, &CdsResult::startingIndex>},
    {L"RequestedCount", uatUnsigned32, Member<CdsResult, &CdsResult::requestedCount>},
    {L"SortCriteria", uatSortCriteria, Member<CdsResult, &CdsResult::sortCriteria>},
};
// Serves both Browse and Search. The uatStreamedResult entry goes together with the streamed flag
// of 1 in those two rows. Result stands first, so the counts and the update id are written after
// its text.
constexpr UpnpArgument ResultOut[] = {
    {L"Result", uatStreamedResult, Member<CdsResult, &CdsResult::result>},
    {L"NumberReturned", uatUnsigned32, Member<CdsResult, &CdsResult::numberReturned>},
    {L"TotalMatches", uatUnsigned32, Member<CdsResult, &CdsResult::totalMatches>},
    {L"UpdateID", uatUnsigned32, Member<CdsResult, &CdsResult::updateId>},
};
constexpr UpnpArgument CreateObjectIn[] = {
    {L"ContainerID", uatObjectId, Member<CdsCreate, &CdsCreate::containerId>},
    {L"Elements", uatElements, Member<CdsCreate, &CdsCreate::elements>},
};
// This Result is uatCreateResult and its row has a streamed flag of 0, although the argument has
// the same wire name as the streamed one of Browse.
constexpr UpnpArgument CreateObjectOut[] = {
    {L"Result", uatCreateResult, Member<CdsCreate, &CdsCreate::result>},
    {L"ObjectID", uatObjectId, Member<CdsCreate, &CdsCreate::objectId>},
};
constexpr UpnpArgument CreateReferenceIn[] = {
    {L"ContainerID", uatObjectId, Member<CdsCreateReferenceAction, &CdsCreateReferenceAction::containerId>},
    {L"ObjectID", uatObjectId, Member<CdsCreateReferenceAction, &CdsCreateReferenceAction::objectId>},
};
constexpr UpnpArgument NewIdOut[] = {
    {L"NewID", uatObjectId, Member<CdsCreateReferenceAction, &CdsCreateReferenceAction::newId>}};
constexpr UpnpArgument ResourceUriIn[] = {
    {L"ResourceURI", uatString, Member<CdsDeleteResourceAction, &CdsDeleteResourceAction::resourceUri>}};
constexpr UpnpArgument DestroyObjectIn[] = {
    {L"ObjectID", uatObjectId, Member<CdsDestroyObjectAction, &CdsDestroyObjectAction::objectId>}};
// One list serves both ExportResource and ImportResource because the accessors cast to their
// common base. A member moved down into one of the two classes would need a list for each action.
constexpr UpnpArgument TransferIn[] = {
    {L"SourceURI", uatString, Member<CdsTransfer, &CdsTransfer::sourceUri>},
    {L"DestinationURI", uatString, Member<CdsTransfer, &CdsTransfer::destinationUri>},
};
// The id given out here is the one a client passes back in ProgressIn and StopTransferIn, so the
// three entries must keep the same type.
constexpr UpnpArgument TransferOut[] = {{L"TransferID", uatUnsigned32, Member<CdsTransfer, &CdsTransfer::transferId>}};
constexpr UpnpArgument ProgressIn[] = {{L"TransferID", uatUnsigned32, Member<CdsProgress, &CdsProgress::transferId>}};
constexpr UpnpArgument StopTransferIn[] = {
    {L"TransferID", uatUnsigned32, Member<CdsStopTransferResourceAction, &CdsStopTransferResourceAction::transferId>}};
constexpr UpnpArgument SearchCapsOut[] = {
    {L"SearchCaps", uatCapabilities,
     Member<CdsGetSearchCapabilitiesAction, &CdsGetSearchCapabilitiesAction::searchCaps>}};
constexpr UpnpArgument SortCapsOut[] = {
    {L"SortCaps", uatCapabilities, Member<CdsGetSortCapabilitiesAction, &CdsGetSortCapabilitiesAction::sortCaps>}};
// The ContentDirectory standard calls this argument Id, so the wire name differs from the action's
// own name.
constexpr UpnpArgument SystemUpdateIdOut[] = {
    {L"Id", uatUnsigned32, Member<CdsGetSystemUpdateIDAction, &CdsGetSystemUpdateIDAction::id>}};
// Length and total are 64-bit because a transfer can be larger than the 4,294,967,295 bytes an
// unsigned 32-bit count can hold.
constexpr UpnpArgument TransferProgressOut[] = {
    {L"TransferStatus", uatTransferStatus, Member<CdsProgress, &CdsProgress::transferStatus>},
    {L"TransferLength", uatInt64, Member<CdsProgress, &CdsProgress::transferLength>},
    {L"TransferTotal", uatInt64, Member<CdsProgress, &CdsProgress::transferTotal>},
};
// The last four entries repeat those of BrowseIn, so a change to the shared filter, paging or
// sorting arguments has to be made in both lists.
constexpr UpnpArgument SearchIn[] = {
    {L"ContainerID", uatObjectId, Member<CdsSearchAction, &CdsSearchAction::containerId>},
    {L"SearchCriteria", uatSearchCriteria, Member<CdsSearchAction, &CdsSearchAction::searchCriteria>},
    {L"Filter", uatFilter, Member<CdsResult, &CdsResult::filter>},
    {L"StartingIndex", uatUnsigned32, Member<CdsResult, &CdsResult::startingIndex>},
    {L"RequestedCount", uatUnsigned32, Member<CdsResult, &CdsResult::requestedCount>},
    {L"SortCriteria", uatSortCriteria, Member<CdsResult, &CdsResult::sortCriteria>},
};
// The two tag lists are paired by position: the first entry of NewTagValue replaces the first of
// CurrentTagValue, and so on. This is why lists of different length have an error of their own,
// UPNP_E_PARAMETER_MISMATCH.
constexpr UpnpArgument UpdateObjectIn[] = {
    {L"ObjectID", uatObjectId, Member<CdsUpdateObjectAction, &CdsUpdateObjectAction::objectId>},
    {L"CurrentTagValue", uatTagValues, Member<CdsUpdateObjectAction, &CdsUpdateObjectAction::currentTagValue>},
    {L"NewTagValue", uatTagValues, Member<CdsUpdateObjectAction, &CdsUpdateObjectAction::newTagValue>},
};

// A default span has size 0, so a loop over it does nothing. It stands for a missing input or
// output list, and for both in row 0.
constexpr std::span<const UpnpArgument> None;

// The index must equal the id: uaiBrowse is 6, and its row is the seventh initialiser, counting
// the empty row 0. Nothing compares a row's id with its position, so a row in the wrong place
// would be returned for another action. A row beyond Count fails to compile, but a missing one
// would just leave a zeroed row at the end, with a null factory. Row 0 is written out in full
// because MakeRow takes a named action and a real service.
constexpr UpnpActionRow Rows[UpnpActionTable::Count] = {
    UpnpActionRow{-1, {}, {}, 0, uaiNone, 0, nullptr, None, None},
    MakeRow(usiConnectionManager, ConnectionComplete, uaiConnectionComplete, 0, UpnpActionFactory::ConnectionComplete,
            ConnectionCompleteIn, None),
    MakeRow(usiConnectionManager, GetCurrentConnectionIDs, uaiGetCurrentConnectionIDs, 0,
            UpnpActionFactory::GetCurrentConnectionIDs, None, ConnectionIdsOut),
    MakeRow(usiConnectionManager, GetCurrentConnectionInfo, uaiGetCurrentConnectionInfo, 0,
            UpnpActionFactory::GetCurrentConnectionInfo, ConnectionInfoIn, ConnectionInfoOut),
    MakeRow(usiConnectionManager, GetProtocolInfo, uaiGetProtocolInfo, 0, UpnpActionFactory::GetProtocolInfo, None,
            ProtocolInfoOut),
    MakeRow(usiConnectionManager, PrepareForConnection, uaiPrepareForConnection, 0,
            UpnpActionFactory::PrepareForConnection, PrepareIn, PrepareOut),
    MakeRow(usiContentDirectory, Browse, uaiBrowse, 1, UpnpActionFactory::Browse, BrowseIn, ResultOut),
    MakeRow(usiContentDirectory, CreateObject, uaiCreateObject, 0, UpnpActionFactory::CreateObject, CreateObjectIn,
            CreateObjectOut),
    MakeRow(usiContentDirectory, CreateReference, uaiCreateReference, 0, UpnpActionFactory::CreateReference,
            CreateReferenceIn, NewIdOut),
    MakeRow(usiContentDirectory, DeleteResource, uaiDeleteResource, 0, UpnpActionFactory::DeleteResource, ResourceUriIn,
            None),
    MakeRow(usiContentDirectory, DestroyObject, uaiDestroyObject, 0, UpnpActionFactory::DestroyObject, DestroyObjectIn,
            None),
    MakeRow(usiContentDirectory, ExportResource, uaiExportResource, 0, UpnpActionFactory::ExportResource, TransferIn,
            TransferOut),
    MakeRow(usiContentDirectory, GetSearchCapabilities, uaiGetSearchCapabilities, 0,
            UpnpActionFactory::GetSearchCapabilities, None, SearchCapsOut),
    MakeRow(usiContentDirectory, GetSortCapabilities, uaiGetSortCapabilities, 0, UpnpActionFactory::GetSortCapabilities,
            None, SortCapsOut),
    MakeRow(usiContentDirectory, GetSystemUpdateID, uaiGetSystemUpdateID, 0, UpnpActionFactory::GetSystemUpdateID, None,
            SystemUpdateIdOut),
    MakeRow(usiContentDirectory, GetTransferProgress, uaiGetTransferProgress, 0, UpnpActionFactory::GetTransferProgress,
            ProgressIn, TransferProgressOut),
    MakeRow(usiContentDirectory, ImportResource, uaiImportResource, 0, UpnpActionFactory::ImportResource, TransferIn,
            TransferOut),
    MakeRow(usiContentDirectory, Search, uaiSearch, 1, UpnpActionFactory::Search, SearchIn, ResultOut),
    MakeRow(usiContentDirectory, StopTransferResource, uaiStopTransferResource, 0,
            UpnpActionFactory::StopTransferResource, StopTransferIn, None),
    MakeRow(usiContentDirectory, UpdateObject, uaiUpdateObject, 0, UpnpActionFactory::UpdateObject, UpdateObjectIn,
            None),
};
}

namespace UpnpActionTable {
// A direct index, with no search. The local resource ids 20 to 22 lie past the end of Rows and
// must not be passed. Row 0 can be asked for, but its factory is null, so it must not be called.
// The reference is to constant static storage and stays valid while the program runs.
const UpnpActionRow& Row(UpnpActionId id)
{
    return Rows[id];
}
}
