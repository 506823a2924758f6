// The device description and the three service descriptions, parsed by the DOM.
#include "XmlTreeHelpers.h"
#include "platform/text/Utf.h"
#include "upnp/description/ServedDeviceDescription.h"
#include "upnp/description/ServiceDescriptions.h"
#include "upnp/soap/UpnpActionTable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace {

using description_test::ParseXml;
using description_test::XmlElement;
using Strings = std::vector<std::string>;

// Returns the document as a tree, and checks the raw text as well, because the tree joins text
// nodes and no longer shows where blanks stood. A failed parse is an expectation, not a stop: the
// caller then gets an empty element, whose name and children fail the later comparisons.
XmlElement Parse(const std::string& text)
{
    XmlElement root;
    EXPECT_TRUE(ParseXml(text, &root)) << text;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Looks behind each closing bracket. In "<a> <b/></a>" close is 2 and next moves from 3 to 4,
    // where a '<' stands, so the text is reported. In "<a> x</a>" the skip ends at 'x', which is
    // content and passes.
    for (std::size_t close = text.find('>'); close != std::string::npos; close = text.find('>', close + 1)) {
        std::size_t next = close + 1;
        while (next < text.size() && blank(text[next]))
            ++next;
        // The first condition demands at least one skipped blank, so directly adjoining tags pass.
        // The size test comes before the index and also lets blanks at the very end of the text
        // pass. An element holding nothing but blanks is reported too.
        EXPECT_FALSE(next > close + 1 && next < text.size() && text[next] == '<') << "whitespace between elements";
    }
    return root;
}

TEST(DescriptionsTest, DeviceDescriptionListsTheDeviceAndItsTwoServices)
{
    // Given without the "uuid:" prefix. The description is expected to add it, as the UDN check
    // below shows.
    const std::string udn = "01234567-89ab-cdef0123456789abcdef";
    const XmlElement root = Parse(MakeDeviceDescription("den: Lumaro Digital Media Server", udn, "serial-1"));
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.namespaceUri, "urn:schemas-upnp-org:device-1-0");
    // at() throws when the attribute is missing, so a lost configId ends the test with an
    // exception rather than a mismatch.
    EXPECT_EQ(root.attributes.at("configId"), "0");
    // ChildNames keeps document order and repeats, so this comparison fails on a missing, extra,
    // doubled or moved element, not just on a wrong name.
    EXPECT_EQ(root.ChildNames(), (Strings{"specVersion", "device"}));
    EXPECT_EQ(root.Child("specVersion").Child("major").text, "1");
    EXPECT_EQ(root.Child("specVersion").Child("minor").text, "1");

    const XmlElement& device = root.Child("device");
    EXPECT_EQ(device.ChildNames(),
              (Strings{"deviceType", "friendlyName", "manufacturer", "manufacturerURL", "modelDescription", "modelName",
                       "modelNumber", "serialNumber", "UDN", "serviceList"}));
    EXPECT_EQ(device.Child("deviceType").text, "urn:schemas-upnp-org:device:MediaServer:1");
    EXPECT_EQ(device.Child("modelDescription").text, "Lumaro Digital Media Server");
    EXPECT_EQ(device.Child("modelName").text, "Lumaro DMS");
    EXPECT_EQ(device.Child("modelNumber").text, "Lumaro");
    EXPECT_EQ(device.Child("UDN").text, "uuid:" + udn);

    const XmlElement& services = device.Child("serviceList");
    // Must be an assertion that stops the test, since the loop below indexes children 0 and 1.
    ASSERT_EQ(services.children.size(), 2u);
    // One row for each service in document order, its texts in the order of the child names
    // checked in the loop: type, id, description URL, control URL, event URL. The URLs are
    // relative and have no leading slash.
    const Strings expected[] = {
        {"urn:schemas-upnp-org:service:ConnectionManager:1", "urn:upnp-org:serviceId:ConnectionManager",
         "ConnectionManager/scpd.xml", "ConnectionManager/control", "ConnectionManager/event"},
        {"urn:schemas-upnp-org:service:ContentDirectory:1", "urn:upnp-org:serviceId:ContentDirectory",
         "ContentDirectory/scpd.xml", "ContentDirectory/control", "ContentDirectory/event"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const XmlElement& service = services.children[i];
        EXPECT_EQ(service.ChildNames(), (Strings{"serviceType", "serviceId", "SCPDURL", "controlURL", "eventSubURL"}));
        // Collects texts by position alone. The name check just above ties each position to its
        // element, so a swapped pair of URLs shows up in one of the two comparisons.
        Strings texts;
        for (const XmlElement& child : service.children)
            texts.push_back(child.text);
        EXPECT_EQ(texts, expected[i]);
    }
}

// Reads the values back through the parser instead of looking for particular escape sequences, so
// any spelling that parses to the same characters is accepted.
TEST(DescriptionsTest, DeviceDescriptionEscapesNameSerialAndUdn)
{
    // Holds the five characters that XML has predefined entities for. A raw '<' or '&' would
    // already make the document fail in Parse; the others would at worst change the text.
    const std::string odd = "a<&\"b'>";
    const XmlElement root = Parse(MakeDeviceDescription(odd, odd, odd));
    const XmlElement& device = root.Child("device");
    EXPECT_EQ(device.Child("friendlyName").text, odd);
    EXPECT_EQ(device.Child("serialNumber").text, odd);
    EXPECT_EQ(device.Child("UDN").text, "uuid:" + odd);
}

// The expected name and data type of one state variable. Its index in ServiceCase::variables is
// its index in the service state table.
struct Variable {
    std::string name;
    std::string dataType;
};

// Takes the "name" child of each entry, so it serves actions, state variables and arguments alike.
// An entry without a name gives an empty string, which keeps the result's indexes equal to those
// of list.children.
Strings Names(const XmlElement& list)
{
    Strings names;
    for (const XmlElement& entry : list.children)
        names.push_back(entry.Child("name").text);
    return names;
}

// First entry whose "name" child has that text, or an empty element. Lookups can therefore be
// chained without checks, and a missing entry ends as empty text or no children. The result refers
// into the list, which must outlive it.
const XmlElement& FindNamed(const XmlElement& list, const std::string& name)
{
    for (const XmlElement& entry : list.children) {
        if (entry.Child("name").text == name)
            return entry;
    }
    // Static because a reference to it is returned; a plain local would be gone by the time the
    // caller reads it.
    static const XmlElement none;
    return none;
}

// What CheckService expects of one service. It may be partly filled: the strictness differs by
// field.
struct ServiceCase {
    UpnpServiceIndex service;
    // Names in document order. When empty, the order is not compared and the action count alone is
    // checked.
    Strings actions;
    // May list just the first entries of the table; entries past the end of this list are not
    // compared here.
    std::vector<Variable> variables;
    // Has to be complete, unlike the other two lists, because a declared variable that is not in
    // it must say "no".
    std::set<std::string> evented;
};

// Checks the document's frame, the action and variable order, the data types where
// given, the evented set, and that every related variable is declared.
XmlElement CheckService(const ServiceCase& c, std::size_t actionCount, std::size_t variableCount)
{
    const XmlElement root = Parse(ServiceDescriptionText(c.service));
    EXPECT_EQ(root.name, "scpd");
    EXPECT_EQ(root.namespaceUri, "urn:schemas-upnp-org:service-1-0");
    EXPECT_EQ(root.ChildNames(), (Strings{"specVersion", "actionList", "serviceStateTable"}));
    EXPECT_EQ(root.Child("specVersion").Child("major").text, "1");
    EXPECT_EQ(root.Child("specVersion").Child("minor").text, "1");
    const XmlElement& actions = root.Child("actionList");
    const XmlElement& table = root.Child("serviceStateTable");
    // The counts are expectations, so the checks below still run after a mismatch and must not
    // rely on the sizes being right.
    EXPECT_EQ(actions.children.size(), actionCount);
    EXPECT_EQ(table.children.size(), variableCount);
    if (!c.actions.empty()) {
        EXPECT_EQ(Names(actions), c.actions);
    }
    const Strings declared = Names(table);
    // Compares the common beginning of the two lists. With 2 expected and 62 declared variables
    // the loop stops after 2. The bound on declared also keeps the index valid when the table is
    // shorter than expected.
    for (std::size_t i = 0; i < c.variables.size() && i < declared.size(); ++i) {
        EXPECT_EQ(declared[i], c.variables[i].name);
        EXPECT_EQ(table.children[i].Child("dataType").text, c.variables[i].dataType) << declared[i];
    }
    for (const XmlElement& variable : table.children) {
        const std::string name = variable.Child("name").text;
        // Works in both directions: a name in the set must be marked "yes" and one outside it
        // "no". A variable with no sendEvents attribute makes at() throw.
        EXPECT_EQ(variable.attributes.at("sendEvents"), c.evented.count(name) != 0 ? "yes" : "no") << name;
    }
    const std::set<std::string> declaredSet(declared.begin(), declared.end());
    for (const XmlElement& action : actions.children) {
        // An action without an argument list yields the empty element from Child, so the loop has
        // nothing to visit.
        for (const XmlElement& argument : action.Child("argumentList").children) {
            EXPECT_EQ(argument.ChildNames(), (Strings{"name", "direction", "relatedStateVariable"}));
            // Catches an argument pointing to a variable the state table does not declare. It does
            // not tell whether it is the right variable; ExpectRelated pins that for chosen
            // arguments.
            EXPECT_TRUE(declaredSet.count(argument.Child("relatedStateVariable").text) != 0)
                << action.Child("name").text << "/" << argument.Child("name").text;
        }
    }
    // Handed back so that the calling test can look further into the same tree without parsing the
    // description again.
    return root;
}

// The values in document order. An unknown variable, or one without an allowed value list, gives
// an empty result through the empty elements of FindNamed and Child.
Strings AllowedValues(const XmlElement& root, const std::string& variable)
{
    Strings values;
    for (const XmlElement& value :
         FindNamed(root.Child("serviceStateTable"), variable).Child("allowedValueList").children)
        values.push_back(value.text);
    return values;
}

// The action list of the description equals the action table's rows, in-arguments
// first, then out-arguments.
void ExpectArgumentsOfTable(const XmlElement& root, int first, int last)
{
    const XmlElement& actions = root.Child("actionList");
    // Both ends of the id range count, hence the 1: a range of five ids runs from first to first +
    // 4. On a mismatch this leaves the helper before the indexing below, while the calling test
    // goes on.
    ASSERT_EQ(actions.children.size(), static_cast<std::size_t>(last - first + 1));
    for (int id = first; id <= last; ++id) {
        const UpnpActionRow& row = UpnpActionTable::Row(static_cast<UpnpActionId>(id));
        // Relies on the ids being consecutive and in the description's action order: the id equal
        // to first belongs to child 0, the next one to child 1.
        const XmlElement& action = actions.children[static_cast<std::size_t>(id - first)];
        EXPECT_EQ(action.Child("name").text, std::string(row.asciiName));
        std::vector<std::pair<std::string, std::string>> expected;
        // The table keeps wide names, the tree holds UTF-8, so they are converted before
        // comparing. Appending the out-arguments after this loop is what fixes the in-before-out
        // order.
        for (const UpnpArgument& argument : row.in)
            expected.emplace_back(WideToUtf8(argument.name), "in");
        for (const UpnpArgument& argument : row.out)
            expected.emplace_back(WideToUtf8(argument.name), "out");
        std::vector<std::pair<std::string, std::string>> written;
        for (const XmlElement& argument : action.Child("argumentList").children)
            written.emplace_back(argument.Child("name").text, argument.Child("direction").text);
        EXPECT_EQ(written, expected) << row.asciiName;
    }
}

// Finds the action, then the argument within it, and reads its variable. If either is missing the
// result is an empty string, which then differs from the expected name.
std::string Related(const XmlElement& root, const std::string& action, const std::string& argument)
{
    return FindNamed(FindNamed(root.Child("actionList"), action).Child("argumentList"), argument)
        .Child("relatedStateVariable")
        .text;
}

// One expected link from an argument to its state variable.
struct RelatedCase {
    const char* action;
    const char* argument;
    const char* variable;
};

// Compares through Related, whose result is a std::string, so the variable name is matched by
// content and not by pointer. The message names the action and argument, as the values alone would
// not show which case failed.
void ExpectRelated(const XmlElement& root, std::initializer_list<RelatedCase> cases)
{
    for (const RelatedCase& c : cases)
        EXPECT_EQ(Related(root, c.action, c.argument), c.variable) << c.action << "/" << c.argument;
}

TEST(DescriptionsTest, ConnectionManagerFollowsTheActionTable)
{
    // All ten variables are listed, so here the comparison of the common beginning covers the
    // whole table. The last two numbers are the action and variable counts.
    const XmlElement root = CheckService({usiConnectionManager,
                                          {"ConnectionComplete", "GetCurrentConnectionIDs", "GetCurrentConnectionInfo",
                                           "GetProtocolInfo", "PrepareForConnection"},
                                          {{"A_ARG_TYPE_ProtocolInfo", "string"},
                                           {"A_ARG_TYPE_ConnectionStatus", "string"},
                                           {"SinkProtocolInfo", "string"},
                                           {"A_ARG_TYPE_AVTransportID", "i4"},
                                           {"A_ARG_TYPE_RcsID", "i4"},
                                           {"A_ARG_TYPE_ConnectionID", "i4"},
                                           {"A_ARG_TYPE_ConnectionManager", "string"},
                                           {"SourceProtocolInfo", "string"},
                                           {"A_ARG_TYPE_Direction", "string"},
                                           {"CurrentConnectionIDs", "string"}},
                                          {"SourceProtocolInfo", "SinkProtocolInfo", "CurrentConnectionIDs"}},
                                         5, 10);
    ExpectArgumentsOfTable(root, uaiConnectionComplete, uaiPrepareForConnection);
    EXPECT_EQ(AllowedValues(root, "A_ARG_TYPE_ConnectionStatus"),
              (Strings{"OK", "ContentFormatMismatch", "InsufficientBandwidth", "UnreliableChannel", "Unknown"}));
    EXPECT_EQ(AllowedValues(root, "A_ARG_TYPE_Direction"), (Strings{"Input", "Output"}));
    // The variable cannot be derived from the argument's name: ConnectionID and PeerConnectionID
    // share one variable, while ConnectionIDs belongs to CurrentConnectionIDs.
    ExpectRelated(root,
                  {
                      {"GetCurrentConnectionIDs", "ConnectionIDs", "CurrentConnectionIDs"},
                      {"GetProtocolInfo", "Source", "SourceProtocolInfo"},
                      {"GetProtocolInfo", "Sink", "SinkProtocolInfo"},
                      {"GetCurrentConnectionInfo", "ConnectionID", "A_ARG_TYPE_ConnectionID"},
                      {"GetCurrentConnectionInfo", "PeerConnectionID", "A_ARG_TYPE_ConnectionID"},
                      {"GetCurrentConnectionInfo", "PeerConnectionManager", "A_ARG_TYPE_ConnectionManager"},
                      {"GetCurrentConnectionInfo", "ProtocolInfo", "A_ARG_TYPE_ProtocolInfo"},
                      {"GetCurrentConnectionInfo", "Status", "A_ARG_TYPE_ConnectionStatus"},
                      {"GetCurrentConnectionInfo", "Direction", "A_ARG_TYPE_Direction"},
                      {"GetCurrentConnectionInfo", "RcsID", "A_ARG_TYPE_RcsID"},
                      {"PrepareForConnection", "RemoteProtocolInfo", "A_ARG_TYPE_ProtocolInfo"},
                  });
}

TEST(DescriptionsTest, ContentDirectoryFollowsTheActionTable)
{
    // Actions are in alphabetical order, while the variables follow no such order and are pinned
    // as they stand, all twenty of them. TransferIDs is missing from the evented set, so it must
    // be declared with sendEvents "no".
    const XmlElement root =
        CheckService({usiContentDirectory,
                      {"Browse", "CreateObject", "CreateReference", "DeleteResource", "DestroyObject", "ExportResource",
                       "GetSearchCapabilities", "GetSortCapabilities", "GetSystemUpdateID", "GetTransferProgress",
                       "ImportResource", "Search", "StopTransferResource", "UpdateObject"},
                      {{"A_ARG_TYPE_SortCriteria", "string"},
                       {"A_ARG_TYPE_TransferLength", "string"},
                       {"TransferIDs", "string"},
                       {"A_ARG_TYPE_UpdateID", "ui4"},
                       {"A_ARG_TYPE_SearchCriteria", "string"},
                       {"A_ARG_TYPE_Filter", "string"},
                       {"ContainerUpdateIDs", "string"},
                       {"A_ARG_TYPE_Result", "string"},
                       {"A_ARG_TYPE_Index", "ui4"},
                       {"A_ARG_TYPE_TransferID", "ui4"},
                       {"A_ARG_TYPE_TagValueList", "string"},
                       {"A_ARG_TYPE_URI", "uri"},
                       {"A_ARG_TYPE_ObjectID", "string"},
                       {"SortCapabilities", "string"},
                       {"SearchCapabilities", "string"},
                       {"A_ARG_TYPE_Count", "ui4"},
                       {"A_ARG_TYPE_BrowseFlag", "string"},
                       {"SystemUpdateID", "ui4"},
                       {"A_ARG_TYPE_TransferStatus", "string"},
                       {"A_ARG_TYPE_TransferTotal", "string"}},
                      {"SystemUpdateID", "ContainerUpdateIDs"}},
                     14, 20);
    ExpectArgumentsOfTable(root, uaiBrowse, uaiUpdateObject);
    EXPECT_EQ(AllowedValues(root, "A_ARG_TYPE_BrowseFlag"), (Strings{"BrowseMetadata", "BrowseDirectChildren"}));
    EXPECT_EQ(AllowedValues(root, "A_ARG_TYPE_TransferStatus"),
              (Strings{"COMPLETED", "ERROR", "IN_PROGRESS", "STOPPED"}));
    // A variable may serve both directions and several actions: A_ARG_TYPE_Result types the
    // Elements passed to CreateObject as well as the Result that Browse returns.
    ExpectRelated(root,
                  {
                      {"Browse", "ObjectID", "A_ARG_TYPE_ObjectID"},
                      {"Search", "ContainerID", "A_ARG_TYPE_ObjectID"},
                      {"CreateReference", "NewID", "A_ARG_TYPE_ObjectID"},
                      {"CreateObject", "Elements", "A_ARG_TYPE_Result"},
                      {"Browse", "Result", "A_ARG_TYPE_Result"},
                      {"Browse", "StartingIndex", "A_ARG_TYPE_Index"},
                      {"Search", "RequestedCount", "A_ARG_TYPE_Count"},
                      {"Browse", "NumberReturned", "A_ARG_TYPE_Count"},
                      {"Browse", "TotalMatches", "A_ARG_TYPE_Count"},
                      {"Browse", "UpdateID", "A_ARG_TYPE_UpdateID"},
                      {"UpdateObject", "CurrentTagValue", "A_ARG_TYPE_TagValueList"},
                      {"UpdateObject", "NewTagValue", "A_ARG_TYPE_TagValueList"},
                      {"DeleteResource", "ResourceURI", "A_ARG_TYPE_URI"},
                      {"ImportResource", "SourceURI", "A_ARG_TYPE_URI"},
                      {"ExportResource", "DestinationURI", "A_ARG_TYPE_URI"},
                      {"GetSearchCapabilities", "SearchCaps", "SearchCapabilities"},
                      {"GetSortCapabilities", "SortCaps", "SortCapabilities"},
                      {"GetSystemUpdateID", "Id", "SystemUpdateID"},
                      {"Browse", "BrowseFlag", "A_ARG_TYPE_BrowseFlag"},
                      {"GetTransferProgress", "TransferStatus", "A_ARG_TYPE_TransferStatus"},
                  });
}

TEST(DescriptionsTest, PersonalVideoRecorderKeepsItsArgumentOrder)
{
    // The action list is left empty and just the first two of 62 variables are given, so order is
    // checked for those two alone. Counts, the evented set and the related variables are still
    // checked in full.
    const XmlElement root = CheckService({usiPersonalVideoRecorder,
                                          {},
                                          {{"A_ARG_TYPE_EPGChId", "string"}, {"A_ARG_TYPE_EPGProgId", "string"}},
                                          {"CIMenuText", "DiskSpaceLow", "EPGChIdChange", "EPGChMappingChange",
                                           "DeviceChannelChange", "RecordingStartStop"}},
                                         35, 62);
    // Record has the out-argument GUID between its in-arguments, an order that
    // ExpectArgumentsOfTable would reject, so its arguments are spelled out here.
    const XmlElement& record = FindNamed(root.Child("actionList"), "Record");
    std::vector<std::string> arguments;
    // Joins direction, name and variable into one string, so a single comparison covers all three
    // along with the order.
    for (const XmlElement& argument : record.Child("argumentList").children)
        arguments.push_back(argument.Child("direction").text + " " + argument.Child("name").text + " "
                            + argument.Child("relatedStateVariable").text);
    EXPECT_EQ(arguments,
              (Strings{"in id A_ARG_TYPE_DeviceId", "in PRISTOld A_ARG_TYPE_PRIST", "out GUID A_ARG_TYPE_GUID",
                       "in ChannelIdentifier A_ARG_TYPE_ChannelIdentifier", "in PRIST A_ARG_TYPE_PRIST",
                       "in Title A_ARG_TYPE_Title", "in Series A_ARG_TYPE_Series", "in SeriesId A_ARG_TYPE_SeriesId",
                       "in EPGChId A_ARG_TYPE_EPGChId", "in SequenceId A_ARG_TYPE_SequenceId",
                       "in Keep A_ARG_TYPE_Keep", "in Param A_ARG_TYPE_RecordingParam", "in Stop A_ARG_TYPE_StopTime",
                       "in Trail A_ARG_TYPE_Trail", "in TrailUseDefault A_ARG_TYPE_UseDefault"}));
    EXPECT_EQ(FindNamed(root.Child("actionList"), "IsRecording").Child("argumentList").children.size(), 1u);
    EXPECT_EQ(AllowedValues(root, "A_ARG_TYPE_TransferStatus"),
              (Strings{"COMPLETED", "ERROR", "IN_PROGRESS", "STOPPED"}));
    // Looked up by name, since this variable is not among the two whose types CheckService was
    // given.
    EXPECT_EQ(FindNamed(root.Child("serviceStateTable"), "A_ARG_TYPE_Trail").Child("dataType").text, "i4");
}

}
