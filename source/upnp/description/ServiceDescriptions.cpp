/*
 * Produces the service description texts by filling a ScpdDocument per service and writing it out
 * once. For ConnectionManager and ContentDirectory, a range of action table rows becomes the
 * action list, and each argument name is mapped to a state variable; the state tables are written
 * out by hand. The two halves meet only by name, so a changed argument or mapping may need a
 * matching state table entry.
 */
#include "upnp/description/ServiceDescriptions.h"

#include "avvocab/UpnpVocabularies.h"
#include "platform/text/Utf.h"
#include "upnp/description/PvrServiceTable.h"
#include "upnp/description/ScpdDocument.h"
#include "upnp/soap/UpnpActionTable.h"

#include <initializer_list>
#include <string_view>

namespace {

// One exception to the naming rule in RelatedStateVariable. The views point at string literals, so
// they stay valid for the whole run.
struct RelatedVariable {
    std::string_view argument;
    std::string_view variable;
};

// Arguments whose state variable is not "A_ARG_TYPE_" + their name.
constexpr RelatedVariable RelatedVariables[] = {
    {"ObjectID", "A_ARG_TYPE_ObjectID"},
    {"ContainerID", "A_ARG_TYPE_ObjectID"},
    {"NewID", "A_ARG_TYPE_ObjectID"},
    {"Elements", "A_ARG_TYPE_Result"},
    {"Result", "A_ARG_TYPE_Result"},
    {"StartingIndex", "A_ARG_TYPE_Index"},
    {"RequestedCount", "A_ARG_TYPE_Count"},
    {"NumberReturned", "A_ARG_TYPE_Count"},
    {"TotalMatches", "A_ARG_TYPE_Count"},
    {"UpdateID", "A_ARG_TYPE_UpdateID"},
    {"CurrentTagValue", "A_ARG_TYPE_TagValueList"},
    {"NewTagValue", "A_ARG_TYPE_TagValueList"},
    {"ResourceURI", "A_ARG_TYPE_URI"},
    {"SourceURI", "A_ARG_TYPE_URI"},
    {"DestinationURI", "A_ARG_TYPE_URI"},
    {"SearchCaps", "SearchCapabilities"},
    {"SortCaps", "SortCapabilities"},
    {"Id", "SystemUpdateID"},
    {"ConnectionIDs", "CurrentConnectionIDs"},
    {"Source", "SourceProtocolInfo"},
    {"Sink", "SinkProtocolInfo"},
    {"ConnectionID", "A_ARG_TYPE_ConnectionID"},
    {"PeerConnectionID", "A_ARG_TYPE_ConnectionID"},
    {"PeerConnectionManager", "A_ARG_TYPE_ConnectionManager"},
    {"ProtocolInfo", "A_ARG_TYPE_ProtocolInfo"},
    {"RemoteProtocolInfo", "A_ARG_TYPE_ProtocolInfo"},
    {"Status", "A_ARG_TYPE_ConnectionStatus"},
};

// Looks for an exact, case-sensitive match and falls back to the prefix rule: "NewID" finds its
// row and gives "A_ARG_TYPE_ObjectID", while "BrowseFlag" has none and gives
// "A_ARG_TYPE_BrowseFlag". A new argument that shares another's variable therefore needs a row, or
// it will refer to a variable of its own name.
std::string RelatedStateVariable(const std::string& argument)
{
    for (const RelatedVariable& related : RelatedVariables) {
        if (related.argument == argument)
            return std::string(related.variable);
    }
    return "A_ARG_TYPE_" + argument;
}

// Both ends are included, and the ids between them must be consecutive, since the loop counts
// through them as integers.
std::vector<ScpdAction> ActionsOfRows(int first, int last)
{
    std::vector<ScpdAction> actions;
    for (int id = first; id <= last; ++id) {
        const UpnpActionRow& row = UpnpActionTable::Row(static_cast<UpnpActionId>(id));
        ScpdAction& action = actions.emplace_back();
        action.name = std::string(row.asciiName);
        // The flag paired with each list becomes the argument's direction. All in-arguments come
        // before the out-arguments, as the service description format demands.
        for (const auto& [arguments, in] : {std::pair{row.in, true}, std::pair{row.out, false}}) {
            for (const UpnpArgument& argument : arguments) {
                const std::string name = WideToUtf8(argument.name);
                action.arguments.push_back({name, in, RelatedStateVariable(name)});
            }
        }
    }
    return actions;
}

// Calls the given naming function once per value and keeps the order of the list, which is the
// order the allowed values have in the served text.
std::vector<std::string> Names(std::wstring_view (*name)(int), std::initializer_list<int> values)
{
    std::vector<std::string> names;
    for (int value : values)
        names.push_back(WideToUtf8(name(value)));
    return names;
}

// Shared by the ContentDirectory state table and the PersonalVideoRecorder document, so both offer
// the same four values.
std::vector<std::string> TransferStatusValues()
{
    return Names(UpnpTransferStatusName, {utsCompleted, utsError, utsInProgress, utsStopped});
}

// The third field of each entry is sendEvents. It is true for the three variables that ServerState
// stores and sends for this service; a variable that starts or stops being evented must change in
// both places.
ScpdDocument ConnectionManagerDocument()
{
    ScpdDocument document;
    // The range is given by its first and last action id, so an action added outside these bounds
    // would be missing from the description.
    document.actions = ActionsOfRows(uaiConnectionComplete, uaiPrepareForConnection);
    // Each variable that RelatedStateVariable yields for these actions needs an entry here, or an
    // argument would refer to an undeclared variable. An argument "RcsID", for example, has no row
    // in RelatedVariables and so relies on "A_ARG_TYPE_RcsID".
    document.stateVariables = {
        {"A_ARG_TYPE_ProtocolInfo", "string", false, {}},
        {"A_ARG_TYPE_ConnectionStatus", "string", false,
         Names(UpnpConnectionStatusName,
               {ucsOK, ucsContentFormatMismatch, ucsInsufficientBandwidth, ucsUnreliableChannel, ucsUnknown})},
        {"SinkProtocolInfo", "string", true, {}},
        {"A_ARG_TYPE_AVTransportID", "i4", false, {}},
        {"A_ARG_TYPE_RcsID", "i4", false, {}},
        {"A_ARG_TYPE_ConnectionID", "i4", false, {}},
        {"A_ARG_TYPE_ConnectionManager", "string", false, {}},
        {"SourceProtocolInfo", "string", true, {}},
        {"A_ARG_TYPE_Direction", "string", false, Names(UpnpDirectionName, {udInput, udOutput})},
        {"CurrentConnectionIDs", "string", true, {}},
    };
    return document;
}

ScpdDocument ContentDirectoryDocument()
{
    ScpdDocument document;
    document.actions = ActionsOfRows(uaiBrowse, uaiUpdateObject);
    // Only ContainerUpdateIDs and SystemUpdateID are evented, the two that ServerState sends for
    // this service. As above, the names must cover what the arguments of these actions map to.
    document.stateVariables = {
        {"A_ARG_TYPE_SortCriteria", "string", false, {}},
        {"A_ARG_TYPE_TransferLength", "string", false, {}},
        {"TransferIDs", "string", false, {}},
        {"A_ARG_TYPE_UpdateID", "ui4", false, {}},
        {"A_ARG_TYPE_SearchCriteria", "string", false, {}},
        {"A_ARG_TYPE_Filter", "string", false, {}},
        {"ContainerUpdateIDs", "string", true, {}},
        {"A_ARG_TYPE_Result", "string", false, {}},
        {"A_ARG_TYPE_Index", "ui4", false, {}},
        {"A_ARG_TYPE_TransferID", "ui4", false, {}},
        {"A_ARG_TYPE_TagValueList", "string", false, {}},
        {"A_ARG_TYPE_URI", "uri", false, {}},
        {"A_ARG_TYPE_ObjectID", "string", false, {}},
        {"SortCapabilities", "string", false, {}},
        {"SearchCapabilities", "string", false, {}},
        {"A_ARG_TYPE_Count", "ui4", false, {}},
        {"A_ARG_TYPE_BrowseFlag", "string", false,
         Names(UpnpBrowseFlagName, {ubfBrowseMetadata, ubfBrowseDirectChildren})},
        {"SystemUpdateID", "ui4", true, {}},
        {"A_ARG_TYPE_TransferStatus", "string", false, TransferStatusValues()},
        {"A_ARG_TYPE_TransferTotal", "string", false, {}},
    };
    return document;
}

}

// The first call builds all three texts, whichever service it asks for. Initialisation of
// function-level statics is thread-safe, so concurrent first calls are fine, and the returned
// references stay valid until the statics are destroyed at exit.
const std::string& ServiceDescriptionText(UpnpServiceIndex service)
{
    static const std::string connectionManager = WriteScpd(ConnectionManagerDocument());
    static const std::string contentDirectory = WriteScpd(ContentDirectoryDocument());
    static const std::string personalVideoRecorder = WriteScpd(PvrServiceDocument(TransferStatusValues()));
    // Gives the default case an object to refer to, as a reference to a temporary would dangle.
    static const std::string none;
    switch (service) {
    case usiConnectionManager:
        return connectionManager;
    case usiContentDirectory:
        return contentDirectory;
    case usiPersonalVideoRecorder:
        return personalVideoRecorder;
    default:
        return none;
    }
}
