/*
 * Turns the XML body of an event notification into sink calls, using two tables that pair element
 * names with codes. Both Parse functions pass their own table to one shared walk of the document,
 * which keeps no state between calls. ClassifyEventService stands apart: it tells from the service
 * type which table applies but parses nothing.
 */
#include "upnp/gena/ServiceEvents.h"

#include "upnp/description/ServerXml.h"

#include <span>

namespace {

struct EventRow {
    const char* property;
    ServiceEventCode code;
};

constexpr EventRow ContentDirectoryRows[] = {
    {"ContainerUpdateIDs", secContainerUpdateIDs},
    {"SystemUpdateID", secSystemUpdateID},
    {"TransferIDs", secTransferIDs},
};

constexpr EventRow PvrRows[] = {
    {"CIMenuText", secCIMenuText},
    {"DiskSpaceLow", secDiskSpaceLow},
    {"EPGChIdChange", secEPGChIdChange},
    {"EPGChMappingChange", secEPGChMappingChange},
    {"DeviceChannelChange", secDeviceChannelChange},
    {"RecordingStartStop", secRecordingStartStop},
};

constexpr std::string_view ContentDirectoryPrefix = "urn:schemas-upnp-org:service:ContentDirectory:";
constexpr std::string_view PvrPrefix = "urn:schemas-kelo-com:service:PersonalVideoRecorder:";

// Walks three fixed levels, propertyset, property, then variable, and skips siblings of other
// names on each. A property element that holds several variables reports them all. With a null
// sink the walk has no effect.
void ParseProperties(std::string_view body, IServiceEventSink* sink, std::span<const EventRow> rows)
{
    XmlDocument document = LoadServerXml(body);
    if (!document)
        return;
    for (const xmlNode* set = document->children; set; set = set->next) {
        if (!IsElementNamed(set, "propertyset"))
            continue;
        for (const xmlNode* property = set->children; property; property = property->next) {
            if (!IsElementNamed(property, "property"))
                continue;
            for (const xmlNode* value = property->children; value; value = value->next) {
                for (const EventRow& row : rows) {
                    if (!IsElementNamed(value, row.property))
                        continue;
                    if (sink)
                        sink->OnEvent(row.code, ElementText(value));
                    // Names within a table differ, so no later row can match this element; the
                    // walk goes on with its next sibling.
                    break;
                }
            }
        }
    }
}

// The type begins with the prefix and has something after it.
bool HasTypePrefix(std::string_view serviceType, std::string_view prefix)
{
    // The strict size test refuses the bare prefix. The ending is not looked at, so
    // "ContentDirectory:1" and "ContentDirectory:3" classify alike.
    return serviceType.size() > prefix.size() && serviceType.substr(0, prefix.size()) == prefix;
}

} // namespace

namespace ContentDirectoryEvents {

void Parse(std::string_view body, IServiceEventSink* sink)
{
    ParseProperties(body, sink, ContentDirectoryRows);
}

}

namespace PvrEvents {

void Parse(std::string_view body, IServiceEventSink* sink)
{
    ParseProperties(body, sink, PvrRows);
}

}

EventServiceKind ClassifyEventService(std::string_view serviceType)
{
    if (HasTypePrefix(serviceType, ContentDirectoryPrefix))
        return EventServiceKind::ContentDirectory;
    if (HasTypePrefix(serviceType, PvrPrefix))
        return EventServiceKind::PersonalVideoRecorder;
    return EventServiceKind::Other;
}
