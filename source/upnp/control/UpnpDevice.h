#pragma once
// The control point's records of one media server: a tree of devices, each with its
// services, read from the server's description documents. Every list is in reverse
// document order (each record read goes in front): FindService takes the first match
// in that order, that is the last one in the document. The root's reference count
// guards the whole tree: AddRef and Release act on the root under the control point's
// reference lock and may come from any thread; everything else belongs to the
// control point's chain thread.
#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "upnp/description/DeviceDescriptionReader.h"
#include "upnp/gena/ServiceEvents.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UpnpControlPoint;
struct UpnpDevice;

struct UpnpService {
    UpnpDevice* device = nullptr;
    std::string serviceType;
    // Absolute once read.
    std::string controlUrl;
    std::string eventSubUrl;
    std::string scpdUrl;
    // Under the control point's subscription lock: the subscription id (empty until
    // granted) and where the service's events go (none when nobody subscribed).
    std::string sid;
    ComPtr<IServiceEventSink> eventSink;
    std::vector<ScpdActionRecord> actions;
    std::vector<ScpdVariableRecord> stateVariables;
};

struct UpnpDevice {
    UpnpControlPoint* controlPoint = nullptr;
    std::string deviceType;
    // Without its "uuid:" prefix.
    std::string udn;
    // Root only.
    std::string location;
    std::string presentationUrl;
    std::string friendlyName;
    std::string manufacturer;
    std::string manufacturerUrl;
    std::string modelName;
    std::string modelDescription;
    std::string modelNumber;
    std::string modelUrl;
    // Non-zero once a service description failed: 1 for the fetch, 5 for its XML.
    int failedMark = 0;
    // Root only: service descriptions still being read.
    int pendingServices = 0;
    // Root only, under the reference lock.
    long references = 0;
    // Root only: references held by scheduled subscription renewals.
    int renewalHolds = 0;
    // Root only: taken out of the device table; never announced afterwards.
    bool removed = false;
    // The host's address the description was fetched over, dotted.
    std::string localAddress;
    // The server's address, network byte order.
    std::uint32_t remoteAddress = 0;
    ULONG maxAge = 0;
    bool announced = false;
    // Root only: whole seconds of the chain's clock, and a location it moved to.
    ULONGLONG lastConfirmed = 0;
    std::string pendingLocation;
    // Namespace URI -> element name -> text ("X_DLNADOC" of the DLNA namespace).
    std::map<std::string, std::map<std::string, std::string>> extraValues;
    UpnpDevice* parent = nullptr;
    std::vector<std::unique_ptr<UpnpDevice>> devices;
    std::vector<std::unique_ptr<UpnpService>> services;

    UpnpDevice* Root();
    // The first service whose type equals type up to its last ":" and whose version is
    // at least type's; null when none.
    UpnpService* FindService(std::string_view type) const;
    // Services of this device and all its embedded devices.
    int CountServices() const;
    // Lifetime monitor expiry: mark 0 reports the device gone; any other mark reports
    // it gone and then alive at its pending location.
    void OnExpired(std::intptr_t mark);

    static void AddRef(UpnpDevice* device);
    // Destroys the tree when the root's count falls to 0 or below.
    static void Release(UpnpDevice* device);
};
