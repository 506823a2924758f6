/*
 * Describes the actions of two UPnP services, ConnectionManager and ContentDirectory, as one
 * constant table built at compile time. Each name literal becomes an ActionName, the argument
 * lists are constant arrays, and MakeRow joins them into a row of views and spans that own
 * nothing. Row finds an entry by using the action id as an index, so the order of the table is
 * part of its contract. The names, lists and rows have static storage, so a reference or view
 * taken from a row stays valid while the program runs.
 */
#include "upnp/UpnpActionTable.h"

#include <cstddef>

namespace
{
// An action name in its ASCII and wide forms, both made from one literal.
template <std::size_t N>
struct ActionName
{
    // N counts the literal's terminating NUL: "Browse" gives N = 7, and both arrays end in a NUL.
    char ascii[N];
    wchar_t wide[N];

    constexpr ActionName(const char (&text)[N]) : ascii{}, wide{}
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            ascii[i] = text[i];
            // Widening one char at a time works for ASCII, where each char is a whole character
            // with the same value.
            wide[i] = static_cast<wchar_t>(text[i]);
        }
    }
};

template <std::size_t N>
constexpr UpnpActionRow MakeRow(UpnpServiceIndex service, const ActionName<N>& name, UpnpActionId id, int streamed,
                                std::span<const UpnpArgument> in, std::span<const UpnpArgument> out)
{
    // The views point into the arrays of name, so name must have static storage; a temporary would
    // leave them dangling. N - 1 drops the NUL: for "Browse" both views and the length field get
    // 6.
    return UpnpActionRow{service, std::string_view(name.ascii, N - 1), std::wstring_view(name.wide, N - 1),
                         static_cast<int>(N - 1), id, streamed, nullptr, in, out};
}

// N is deduced from the literal, so names of different lengths have different types; that is why
// MakeRow is a template.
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

// Shared by ConnectionComplete and GetCurrentConnectionInfo, so a change here alters both actions.
constexpr UpnpArgument ConnectionIdIn[] = {{L"ConnectionID", uatUnsigned32, nullptr}};
constexpr UpnpArgument ConnectionIdsOut[] = {{L"ConnectionIDs", uatConnectionIds, nullptr}};
constexpr UpnpArgument ConnectionInfoOut[] = {
    {L"RcsID", uatSigned32, nullptr},
    {L"AVTransportID", uatSigned32, nullptr},
    {L"ProtocolInfo", uatString, nullptr},
    {L"PeerConnectionManager", uatString, nullptr},
    {L"PeerConnectionID", uatUnsigned32, nullptr},
    {L"Direction", uatDirection, nullptr},
    {L"Status", uatConnectionStatus, nullptr},
};
// Both values are lists, while the ProtocolInfo of GetCurrentConnectionInfo is a single verbatim
// string.
constexpr UpnpArgument ProtocolInfoOut[] = {
    {L"Source", uatProtocolInfoList, nullptr},
    {L"Sink", uatProtocolInfoList, nullptr},
};
constexpr UpnpArgument PrepareIn[] = {
    {L"RemoteProtocolInfo", uatString, nullptr},
    {L"PeerConnectionManager", uatString, nullptr},
    {L"PeerConnectionID", uatUnsigned32, nullptr},
    {L"Direction", uatDirection, nullptr},
};
constexpr UpnpArgument PrepareOut[] = {
    {L"ConnectionID", uatUnsigned32, nullptr},
    {L"AVTransportID", uatSigned32, nullptr},
    {L"RcsID", uatSigned32, nullptr},
};
constexpr UpnpArgument BrowseIn[] = {
    {L"ObjectID", uatObjectId, nullptr},
    {L"BrowseFlag", uatBrowseFlag, nullptr},
    {L"Filter", uatFilter, nullptr},
    {L"StartingIndex", uatUnsigned32, nullptr},
    {L"RequestedCount", uatUnsigned32, nullptr},
    {L"SortCriteria", uatSortCriteria, nullptr},
};
// Shared by Browse and Search. Its Result uses the type code that has no text form, matching the
// streamed value of 1 in those two rows.
constexpr UpnpArgument ResultOut[] = {
    {L"Result", uatStreamedResult, nullptr},
    {L"NumberReturned", uatUnsigned32, nullptr},
    {L"TotalMatches", uatUnsigned32, nullptr},
    {L"UpdateID", uatUnsigned32, nullptr},
};
constexpr UpnpArgument CreateObjectIn[] = {
    {L"ContainerID", uatObjectId, nullptr},
    {L"Elements", uatElements, nullptr},
};
// This Result is the text of one object, not a streamed one, so the CreateObject row keeps
// streamed at 0.
constexpr UpnpArgument CreateObjectOut[] = {
    {L"Result", uatCreateResult, nullptr},
    {L"ObjectID", uatObjectId, nullptr},
};
constexpr UpnpArgument CreateReferenceIn[] = {
    {L"ContainerID", uatObjectId, nullptr},
    {L"ObjectID", uatObjectId, nullptr},
};
constexpr UpnpArgument NewIdOut[] = {{L"NewID", uatObjectId, nullptr}};
constexpr UpnpArgument ResourceUriIn[] = {{L"ResourceURI", uatString, nullptr}};
constexpr UpnpArgument ObjectIdIn[] = {{L"ObjectID", uatObjectId, nullptr}};
// Shared by ExportResource and ImportResource, which also share TransferIdOut.
constexpr UpnpArgument TransferUrisIn[] = {
    {L"SourceURI", uatString, nullptr},
    {L"DestinationURI", uatString, nullptr},
};
constexpr UpnpArgument TransferIdOut[] = {{L"TransferID", uatUnsigned32, nullptr}};
// Takes the id that ExportResource or ImportResource returned; used by GetTransferProgress and
// StopTransferResource.
constexpr UpnpArgument TransferIdIn[] = {{L"TransferID", uatUnsigned32, nullptr}};
constexpr UpnpArgument SearchCapsOut[] = {{L"SearchCaps", uatCapabilities, nullptr}};
constexpr UpnpArgument SortCapsOut[] = {{L"SortCaps", uatCapabilities, nullptr}};
constexpr UpnpArgument SystemUpdateIdOut[] = {{L"Id", uatUnsigned32, nullptr}};
// The two sizes are 64-bit, so a transfer of 4 GB or more still fits.
constexpr UpnpArgument TransferProgressOut[] = {
    {L"TransferStatus", uatTransferStatus, nullptr},
    {L"TransferLength", uatInt64, nullptr},
    {L"TransferTotal", uatInt64, nullptr},
};
// Differs from BrowseIn in the first two arguments; the remaining four have the same names, types
// and order.
constexpr UpnpArgument SearchIn[] = {
    {L"ContainerID", uatObjectId, nullptr},
    {L"SearchCriteria", uatSearchCriteria, nullptr},
    {L"Filter", uatFilter, nullptr},
    {L"StartingIndex", uatUnsigned32, nullptr},
    {L"RequestedCount", uatUnsigned32, nullptr},
    {L"SortCriteria", uatSortCriteria, nullptr},
};
constexpr UpnpArgument UpdateObjectIn[] = {
    {L"ObjectID", uatObjectId, nullptr},
    {L"CurrentTagValue", uatTagValues, nullptr},
    {L"NewTagValue", uatTagValues, nullptr},
};

// Stands for an empty argument list, in either direction.
constexpr std::span<const UpnpArgument> None;

// Each row must stand at the position equal to its id's value, because Row does not search or
// compare ids. Adding an action therefore means placing its row to match UpnpActionId and keeping
// Count in step; a row beyond Count does not compile. The first row is a placeholder for uaiNone,
// with service -1 and an empty name.
constexpr UpnpActionRow Rows[UpnpActionTable::Count] = {
    UpnpActionRow{-1, {}, {}, 0, uaiNone, 0, nullptr, None, None},
    MakeRow(usiConnectionManager, ConnectionComplete, uaiConnectionComplete, 0, ConnectionIdIn, None),
    MakeRow(usiConnectionManager, GetCurrentConnectionIDs, uaiGetCurrentConnectionIDs, 0, None, ConnectionIdsOut),
    MakeRow(usiConnectionManager, GetCurrentConnectionInfo, uaiGetCurrentConnectionInfo, 0, ConnectionIdIn,
            ConnectionInfoOut),
    MakeRow(usiConnectionManager, GetProtocolInfo, uaiGetProtocolInfo, 0, None, ProtocolInfoOut),
    MakeRow(usiConnectionManager, PrepareForConnection, uaiPrepareForConnection, 0, PrepareIn, PrepareOut),
    MakeRow(usiContentDirectory, Browse, uaiBrowse, 1, BrowseIn, ResultOut),
    MakeRow(usiContentDirectory, CreateObject, uaiCreateObject, 0, CreateObjectIn, CreateObjectOut),
    MakeRow(usiContentDirectory, CreateReference, uaiCreateReference, 0, CreateReferenceIn, NewIdOut),
    MakeRow(usiContentDirectory, DeleteResource, uaiDeleteResource, 0, ResourceUriIn, None),
    MakeRow(usiContentDirectory, DestroyObject, uaiDestroyObject, 0, ObjectIdIn, None),
    MakeRow(usiContentDirectory, ExportResource, uaiExportResource, 0, TransferUrisIn, TransferIdOut),
    MakeRow(usiContentDirectory, GetSearchCapabilities, uaiGetSearchCapabilities, 0, None, SearchCapsOut),
    MakeRow(usiContentDirectory, GetSortCapabilities, uaiGetSortCapabilities, 0, None, SortCapsOut),
    MakeRow(usiContentDirectory, GetSystemUpdateID, uaiGetSystemUpdateID, 0, None, SystemUpdateIdOut),
    MakeRow(usiContentDirectory, GetTransferProgress, uaiGetTransferProgress, 0, TransferIdIn, TransferProgressOut),
    MakeRow(usiContentDirectory, ImportResource, uaiImportResource, 0, TransferUrisIn, TransferIdOut),
    MakeRow(usiContentDirectory, Search, uaiSearch, 1, SearchIn, ResultOut),
    MakeRow(usiContentDirectory, StopTransferResource, uaiStopTransferResource, 0, TransferIdIn, None),
    MakeRow(usiContentDirectory, UpdateObject, uaiUpdateObject, 0, UpdateObjectIn, None),
};
}

namespace UpnpActionTable
{
const UpnpActionRow& Row(UpnpActionId id)
{
    // The index is not checked, so id must be at least 0 and below Count.
    return Rows[id];
}
}
