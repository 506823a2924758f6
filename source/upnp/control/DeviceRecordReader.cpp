/*
 * Turns parsed descriptions into the control point's own device and service records. A device
 * description is parsed into a temporary tree, whose strings are then moved into a matching tree
 * of records, where parents own their children and children point back. A service description is
 * read later, into the lists of a service record that already exists.
 */
#include "upnp/control/DeviceRecordReader.h"

#include "upnp/description/DeviceDescriptionReader.h"

#include <cstdio>

namespace {

std::string DottedAddress(std::uint32_t address)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Empties described as it goes, so the parsed tree cannot be used for a second record.
std::unique_ptr<UpnpDevice> MakeDeviceRecord(DescribedDevice& described, const DescriptionSource& source,
                                             UpnpControlPoint* controlPoint, UpnpDevice* parent)
{
    auto device = std::make_unique<UpnpDevice>();
    device->controlPoint = controlPoint;
    device->parent = parent;
    device->maxAge = source.maxAge;
    device->remoteAddress = source.remoteAddress;
    device->localAddress = DottedAddress(source.localAddress);
    device->deviceType = std::move(described.deviceType);
    device->udn = std::move(described.udn);
    device->presentationUrl = std::move(described.presentationUrl);
    device->friendlyName = std::move(described.friendlyName);
    device->manufacturer = std::move(described.manufacturer);
    device->manufacturerUrl = std::move(described.manufacturerUrl);
    device->modelName = std::move(described.modelName);
    device->modelDescription = std::move(described.modelDescription);
    device->modelNumber = std::move(described.modelNumber);
    device->modelUrl = std::move(described.modelUrl);
    device->extraValues = std::move(described.extraValues);
    // The parent pointer stays valid when the unique_ptr is moved into its owner's list, because
    // the record itself does not move. Embedded devices get the same addresses and maxAge as the
    // root.
    for (DescribedDevice& embedded : described.devices)
        device->devices.push_back(MakeDeviceRecord(embedded, source, controlPoint, device.get()));
    for (DescribedService& describedService : described.services) {
        auto service = std::make_unique<UpnpService>();
        service->device = device.get();
        service->serviceType = std::move(describedService.serviceType);
        service->controlUrl = std::move(describedService.controlUrl);
        service->eventSubUrl = std::move(describedService.eventSubUrl);
        service->scpdUrl = std::move(describedService.scpdUrl);
        device->services.push_back(std::move(service));
    }
    return device;
}

} // namespace

std::unique_ptr<UpnpDevice> ReadDeviceDescription(std::string_view body, const DescriptionSource& source,
                                                  UpnpControlPoint* controlPoint)
{
    std::optional<DescribedDevice> described = ParseDeviceDescription(body, source.location);
    if (!described)
        return nullptr;
    auto root = MakeDeviceRecord(*described, source, controlPoint, nullptr);
    // Only the root is given the location; embedded records keep theirs unset.
    root->location = source.location;
    return root;
}

bool ParseScpd(std::string_view body, UpnpService& service)
{
    // The service's lists are lent to the parser and moved back whether or not it succeeds, so
    // entries already there are not lost on a failure.
    DescribedScpd scpd{std::move(service.actions), std::move(service.stateVariables)};
    const bool read = ParseServiceDescription(body, scpd);
    service.actions = std::move(scpd.actions);
    service.stateVariables = std::move(scpd.stateVariables);
    // The mark goes on the root, even for a service of an embedded device. A successful read does
    // not clear an earlier mark.
    if (!read)
        service.device->Root()->failedMark = 5;
    return read;
}
