/*
 * Turns a fetched device description into a live tree and follows it until it is announced or
 * taken down. ProcessDescription builds the tree, enters its names in the device table and queues
 * a request for each service's own description. The answers meet in OnScpdResponse, which counts
 * them down in the root's pendingServices; the last one leads to DeviceReady or, after a failure,
 * to the removal of the whole tree. RemoveDevice leaves the table's reference to its caller, who
 * must release it afterwards because that may free the tree.
 */
#include "upnp/control/UpnpControlPoint.h"

#include "common/TraceLog.h"
#include "platform/microstack/TextHelpers.h"
#include "platform/text/Utf.h"
#include "upnp/control/DeviceReferenceHold.h"

#include <arpa/inet.h>

namespace {

void CollectMediaServers(UpnpDevice* device, std::vector<UpnpDevice*>& found)
{
    if (IsMediaServerType(device->deviceType))
        found.push_back(device);
    for (const auto& embedded : device->devices)
        CollectMediaServers(embedded.get(), found);
}

bool AnyNameTaken(const UpnpDevice* device, const DeviceHashTable<UpnpDevice>& table)
{
    // Find gives null for an entry that OnDiscovery left empty, so the placeholder of the very
    // device being read does not count as taken.
    if (!device->udn.empty() && table.Find(device->udn))
        return true;
    for (const auto& embedded : device->devices)
        if (AnyNameTaken(embedded.get(), table))
            return true;
    return false;
}

} // namespace

void UpnpControlPoint::ProcessDescription(std::string_view body, const DescriptionSource& source)
{
    if (shutDown_)
        return;
    std::unique_ptr<UpnpDevice> made = ReadDeviceDescription(body, source, this);
    // A tree without a name, or naming a device already present, would leave table
    // entries that no removal reaches.
    if (!made || made->udn.empty() || AnyNameTaken(made.get(), deviceTable_)) {
        GetTraceLog().Info2(L"UPnP: description not used, ", Utf8ToWide(source.location).c_str());
        return;
    }
    UpnpDevice* root = made.get();
    {
        std::lock_guard hold(referenceLock_);
        // The first reference is the device table's; from here on roots_ owns the tree and root is
        // only a pointer into it.
        root->references = 1;
        roots_.emplace(root, std::move(made));
    }
    EnterDevices(root);
    // Set before a request goes out, because each answer lowers it and the one that reaches zero
    // decides for the tree.
    root->pendingServices = root->CountServices();
    if (root->pendingServices == 0) {
        DeviceReady(root);
        return;
    }
    FetchServiceDescriptions(root);
}

void UpnpControlPoint::EnterDevices(UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        EnterDevices(embedded.get());
    if (!device->udn.empty())
        deviceTable_.Set(device->udn, device);
}

void UpnpControlPoint::FetchServiceDescriptions(UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        FetchServiceDescriptions(embedded.get());
    auto self = shared_from_this();
    for (const auto& service : device->services) {
        UrlParts parts;
        // An address of 0 fails at once in the web client, as a failed fetch.
        const std::uint32_t address = SplitUrl(service->scpdUrl, parts) ? inet_addr(parts.host.c_str()) : 0;
        auto hold = std::make_shared<DeviceReferenceHold>(self, device->Root());
        UpnpService* wanted = service.get();
        webClient_->QueueRequest(
            address, parts.port, BuildRequest(parts.host, parts.port, parts.path, "GET"),
            [self, wanted, hold](WebResponseCall& call) {
                if (call.done || call.end - call.begin > MaxDescriptionBytes) {
                    // The hold is released last: OnScpdResponse reads the service and its root,
                    // and for a tree already removed this hold may be all that keeps them.
                    self->OnScpdResponse(call, wanted);
                    hold->Release();
                }
            },
            device->Root());
    }
}

void UpnpControlPoint::OnScpdResponse(WebResponseCall& call, UpnpService* service)
{
    const std::size_t size = call.end - call.begin;
    // Too large a body ends the exchange here, as a failed fetch.
    const bool tooLarge = size > MaxDescriptionBytes;
    if (tooLarge && !call.done)
        call.pause = true;
    UpnpDevice* root = service->device->Root();
    if (!tooLarge && call.head && call.head->status == 200)
        ParseScpd(std::string_view(call.body + call.begin, size), *service);
    else
        root->failedMark = 1;
    // With three services the count goes 3, 2, 1, 0: a failure in the second answer only sets
    // failedMark, and the third then removes the tree. The count drops before the other tests, so
    // answers for a removed tree are counted too.
    if (--root->pendingServices > 0 || root->removed || shutDown_)
        return;
    if (root->failedMark == 0) {
        DeviceReady(root);
        return;
    }
    GetTraceLog().Info2(L"UPnP: service description failed, ", Utf8ToWide(root->udn).c_str());
    // An announcement may already have armed a timer, as the names are in the table before the
    // tree is ready.
    lifetime_->Remove(root);
    RemoveDevice(root);
    ReleaseTableReference(root);
}

void UpnpControlPoint::DeviceReady(UpnpDevice* root)
{
    std::vector<UpnpDevice*> servers;
    CollectMediaServers(root, servers);
    for (UpnpDevice* server : servers) {
        server->announced = true;
        // RemoveDevice gives this reference back, and the announced flag pairs the two.
        UpnpDevice::AddRef(server);
        sink_->OnDeviceChange(server, true);
    }
    ArmLifetime(root, root->maxAge, 0);
}

void UpnpControlPoint::RemoveDevice(UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        RemoveDevice(embedded.get());
    // Only this device's requests: other devices of the same host go on.
    for (const auto& service : device->services) {
        UrlParts parts;
        if (SplitUrl(service->eventSubUrl, parts))
            webClient_->CancelDestination(inet_addr(parts.host.c_str()), parts.port, device->Root());
        // A renewal taken out here stays counted in renewalHolds until ReleaseTableReference
        // returns its reference.
        lifetime_->Remove(service.get());
    }
    if (device->announced) {
        device->announced = false;
        sink_->OnDeviceChange(device, false);
        UpnpDevice::Release(device);
    }
    DropEventSinks(device);
    if (!device->udn.empty())
        deviceTable_.Erase(device->udn);
    if (!device->location.empty())
        deviceTable_.Erase(device->location);
    if (!device->parent)
        device->removed = true;
}
