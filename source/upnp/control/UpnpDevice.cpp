/*
 * Walks a device tree for its root, services and reference counting, and turns a lifetime expiry
 * into discovery messages for the control point. Reference calls on an embedded device land on its
 * root, since the tree is kept or destroyed as a whole.
 */
#include "upnp/control/UpnpDevice.h"

#include "upnp/control/UpnpControlPoint.h"
#include "upnp/description/UpnpTypeVersion.h"

UpnpDevice* UpnpDevice::Root()
{
    UpnpDevice* device = this;
    while (device->parent)
        device = device->parent;
    return device;
}

UpnpService* UpnpDevice::FindService(std::string_view type) const
{
    std::string_view wantedPrefix;
    unsigned long wantedVersion = 0;
    if (!SplitTypeVersion(type, wantedPrefix, wantedVersion))
        return nullptr;
    // A newer service serves an older request: with equal prefixes, version 2 satisfies a wanted
    // version 1, but version 1 does not satisfy a wanted 2.
    for (const auto& service : services) {
        std::string_view prefix;
        unsigned long version = 0;
        if (SplitTypeVersion(service->serviceType, prefix, version) && prefix == wantedPrefix
            && version >= wantedVersion)
            return service.get();
    }
    return nullptr;
}

int UpnpDevice::CountServices() const
{
    int count = static_cast<int>(services.size());
    for (const auto& device : devices)
        count += device->CountServices();
    return count;
}

void UpnpDevice::OnExpired(std::intptr_t mark)
{
    UpnpControlPoint* owner = controlPoint;
    DiscoveryMessage gone;
    gone.name = udn;
    if (mark == 0) {
        owner->OnDiscovery(gone);
        return;
    }
    // The second message is filled before the first is sent, and owner is a local copy, because no
    // member may be read once the device is gone.
    DiscoveryMessage again;
    again.name = udn;
    again.alive = true;
    again.location = pendingLocation;
    again.maxAge = maxAge;
    // Removing the device destroys this record.
    owner->OnDiscovery(gone);
    owner->OnDiscovery(again);
}

void UpnpDevice::AddRef(UpnpDevice* device)
{
    UpnpDevice* root = device->Root();
    root->controlPoint->AddRootReference(root);
}

void UpnpDevice::Release(UpnpDevice* device)
{
    UpnpDevice* root = device->Root();
    root->controlPoint->ReleaseRootReference(root);
}
