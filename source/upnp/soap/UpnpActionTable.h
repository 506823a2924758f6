#pragma once
// The action table: for every action id its service, its name (ASCII for the SOAPACTION
// header and for finding the row of an incoming request, wide for element names), the
// streamed-result flag, the factory of its action object and its in and out arguments
// in the order they are written, each with the accessor of its member in the action
// object. Arguments that arrive are matched by name.
#include "upnp/UpnpArgType.h"
#include "upnp/UpnpArgValue.h"
#include "upnp/UpnpServiceTable.h"

#include <span>
#include <string_view>

enum UpnpActionId : int {
    uaiNone = 0,
    uaiConnectionComplete = 1,
    uaiGetCurrentConnectionIDs = 2,
    uaiGetCurrentConnectionInfo = 3,
    uaiGetProtocolInfo = 4,
    uaiPrepareForConnection = 5,
    uaiBrowse = 6,
    uaiCreateObject = 7,
    uaiCreateReference = 8,
    uaiDeleteResource = 9,
    uaiDestroyObject = 10,
    uaiExportResource = 11,
    uaiGetSearchCapabilities = 12,
    uaiGetSortCapabilities = 13,
    uaiGetSystemUpdateID = 14,
    uaiGetTransferProgress = 15,
    uaiImportResource = 16,
    uaiSearch = 17,
    uaiStopTransferResource = 18,
    uaiUpdateObject = 19,
    // The local resource actions of the in-process server; never in the table.
    uaiLocalCopy = 20,
    uaiLocalMove = 21,
    uaiLocalStream = 22,
};

class UpnpAction;
class UpnpResponder;

// Creates the action object of a row with no holder (UpnpActionFactory.h has one per row);
// the server's request object is the responder. E_OUTOFMEMORY when it cannot be made.
using UpnpActionFactoryFunction = HRESULT (*)(UpnpAction** action, UpnpResponder* responder, UpnpActionId id,
                                              UpnpServiceIndex service);
// The member of an action object that holds an argument.
using UpnpArgAccessor = UpnpArgRef (*)(UpnpAction& action);

struct UpnpArgument {
    std::wstring_view name;
    UpnpArgType type;
    UpnpArgAccessor member;
};

struct UpnpActionRow {
    // A UpnpServiceIndex; -1 for row 0.
    int service;
    std::string_view asciiName;
    std::wstring_view wideName;
    int nameLength;
    UpnpActionId id;
    int streamed;
    UpnpActionFactoryFunction factory;
    std::span<const UpnpArgument> in;
    std::span<const UpnpArgument> out;
};

namespace UpnpActionTable {
inline constexpr int Count = 20;

// The row of an action id, 0 to 19 (no range check: ids come from the framework).
// Row 0 is empty: no service, no name, no arguments.
const UpnpActionRow& Row(UpnpActionId id);
}
