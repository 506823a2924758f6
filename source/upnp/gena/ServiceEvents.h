#pragma once
// Decoding the property set of a GENA NOTIFY body by service type. Every property the
// service's rows name becomes one call of the event sink with its code and its text,
// in document order; other properties are skipped, and a body that does not parse
// gives no call. Texts are UTF-8 with their entities decoded.
#include "platform/com/Unknown.h"

#include <string>
#include <string_view>

enum ServiceEventCode : int {
    secContainerUpdateIDs = 0,
    secSystemUpdateID = 1,
    secTransferIDs = 2,
    secCIMenuText = 3,
    secDiskSpaceLow = 4,
    secEPGChIdChange = 5,
    secEPGChMappingChange = 6,
    secDeviceChannelChange = 7,
    secRecordingStartStop = 8,
};

// Where a subscribed service's events go; called on the control point's chain thread.
struct IServiceEventSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("5E2C7A19-8B4D-4F03-9C61-D7A2E0B45F88");

    virtual void OnEvent(ServiceEventCode code, const std::string& text) = 0;
};

namespace ContentDirectoryEvents {
void Parse(std::string_view body, IServiceEventSink* sink);
}

namespace PvrEvents {
void Parse(std::string_view body, IServiceEventSink* sink);
}

// Which decoder a service type takes: ContentDirectory, the recorder service, or none.
enum class EventServiceKind { ContentDirectory, PersonalVideoRecorder, Other };
EventServiceKind ClassifyEventService(std::string_view serviceType);
