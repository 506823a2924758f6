/*
 * Builds the control point and manages the lifetime of root device records. A root is freed when
 * its reference count falls to zero, and its timers and subscription ids go with it. Shutdown and
 * Rescan give back the references that belong to the device table; request holds may keep a root
 * alive beyond that. The discovery and lifetime callbacks capture weak pointers, so they do not
 * keep the control point alive.
 */
#include "upnp/control/UpnpControlPoint.h"

#include "platform/net/LocalAddressList.h"
#include "upnp/description/UpnpTypeVersion.h"

#include <algorithm>

namespace {

constexpr int WebClientConnections = 12;

} // namespace

UpnpControlPoint::UpnpControlPoint(EventChain& chain, IUpnpDeviceSink* sink) : chain_(chain), sink_(sink)
{}

UpnpControlPoint::~UpnpControlPoint() = default;

HRESULT UpnpControlPoint::Create(EventChain& chain, IUpnpDeviceSink* sink,
                                 std::shared_ptr<UpnpControlPoint>* controlPoint)
{
    return Build(chain, sink, true, controlPoint);
}

HRESULT UpnpControlPoint::CreateWithoutSsdp(EventChain& chain, IUpnpDeviceSink* sink,
                                            std::shared_ptr<UpnpControlPoint>* controlPoint)
{
    return Build(chain, sink, false, controlPoint);
}

HRESULT UpnpControlPoint::Build(EventChain& chain, IUpnpDeviceSink* sink, bool withSsdp,
                                std::shared_ptr<UpnpControlPoint>* controlPoint)
{
    auto made = std::make_shared<UpnpControlPoint>(chain, sink);
    // A failed step returns before AddLink, with the caller's pointer unchanged.
    HRESULT hr = EventServer::Create(chain, made, &made->eventServer_);
    if (FAILED(hr))
        return hr;
    GetLocalAddressList(made->localAddresses_, false);
    made->webClient_ = WebClient::Create(chain, WebClientConnections);
    made->lifetime_ = TimerMonitor::Create(chain);
    // Last, so that no datagram is read before the rest is in place.
    if (withSsdp) {
        std::weak_ptr<UpnpControlPoint> weak = made;
        auto sinkCall = [weak](const DiscoveryMessage& message) {
            if (auto owner = weak.lock())
                owner->OnDiscovery(message);
        };
        hr = SsdpClient::Create(chain, MediaServerType, sinkCall, &made->ssdpClient_);
        if (FAILED(hr))
            return hr;
    }
    chain.AddLink(made);
    *controlPoint = std::move(made);
    return S_OK;
}

HttpMessage UpnpControlPoint::BuildRequest(const std::string& host, std::uint16_t port, const std::string& path,
                                           const std::string& method)
{
    HttpMessage request = HttpMessage::Request(method, path.empty() ? "/" : path);
    request.AddHeader("Host", host + ":" + std::to_string(port));
    request.AddHeader("User-Agent", std::string(UserAgent));
    return request;
}

bool IsMediaServerType(std::string_view deviceType)
{
    constexpr std::string_view prefix = "urn:schemas-upnp-org:device:MediaServer:";
    // A shorter text fails the comparison, which also keeps the second substr from starting past
    // the end and throwing. For a type ending in "MediaServer:1", ReadTypeVersion receives "1".
    return deviceType.substr(0, prefix.size()) == prefix && ReadTypeVersion(deviceType.substr(prefix.size())) >= 1;
}

void UpnpControlPoint::AddRootReference(UpnpDevice* root)
{
    std::lock_guard hold(referenceLock_);
    ++root->references;
}

void UpnpControlPoint::ReleaseRootReference(const UpnpDevice* root)
{
    // Declared outside the locked block so that the record, taken from roots_ under the lock, is
    // destroyed only at return, after its timers and subscription ids are removed and with the
    // lock free.
    std::unique_ptr<UpnpDevice> destroyed;
    {
        std::lock_guard hold(referenceLock_);
        auto found = roots_.find(root);
        // An unknown root is ignored. With two references, the first release leaves one and
        // returns; the second reaches zero and goes on to free the root.
        if (found == roots_.end() || --found->second->references > 0)
            return;
        destroyed = std::move(found->second);
        roots_.erase(found);
    }
    lifetime_->Remove(destroyed.get());
    ForgetServices(destroyed.get());
}

void UpnpControlPoint::ForgetServices(const UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        ForgetServices(embedded.get());
    for (const auto& service : device->services) {
        lifetime_->Remove(service.get());
        std::lock_guard hold(subscriptionLock_);
        // The id may by now lead to another service's record, and that entry must stay.
        if (!service->sid.empty() && sidTable_.Find(service->sid) == service.get())
            sidTable_.Erase(service->sid);
    }
}

bool UpnpControlPoint::IsLiveRecord(const UpnpDevice* device) const
{
    if (!device)
        return false;
    // Only addresses are compared and device is not read through, so the pointer passed in may be
    // stale.
    std::lock_guard hold(referenceLock_);
    for (const auto& [key, root] : roots_) {
        std::vector<const UpnpDevice*> pending{root.get()};
        while (!pending.empty()) {
            const UpnpDevice* next = pending.back();
            pending.pop_back();
            if (next == device)
                return true;
            for (const auto& child : next->devices)
                pending.push_back(child.get());
        }
    }
    return false;
}

std::size_t UpnpControlPoint::LiveRootCount() const
{
    std::lock_guard hold(referenceLock_);
    return roots_.size();
}

ULONGLONG UpnpControlPoint::NowSeconds() const
{
    return chain_.GetClock().Now() / 1000;
}

void UpnpControlPoint::ArmLifetime(UpnpDevice* root, ULONGLONG seconds, std::intptr_t mark)
{
    // Re-arming replaces the root's previous timer. The callback holds a raw root pointer, so
    // ReleaseRootReference has to remove this timer before the record is destroyed.
    lifetime_->Remove(root);
    std::weak_ptr<UpnpControlPoint> weak = weak_from_this();
    lifetime_->AddSeconds(root, seconds, mark, [weak, root](std::intptr_t dueMark) {
        if (auto owner = weak.lock())
            root->OnExpired(dueMark);
    });
}

void UpnpControlPoint::ReleaseTableReference(UpnpDevice* root)
{
    // The count is read once, before any release. With renewalHolds at 2, three references are
    // given back: two for the holds and one for the table.
    for (int holds = root->renewalHolds; holds > 0; --holds)
        ReleaseRootReference(root);
    ReleaseRootReference(root);
}

void UpnpControlPoint::ReportGone(UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        ReportGone(embedded.get());
    if (!device->announced)
        return;
    // Cleared before the sink call, so that a nested report cannot announce the removal twice. The
    // reference is given back after the call, because the sink still receives the device.
    device->announced = false;
    sink_->OnDeviceChange(device, false);
    UpnpDevice::Release(device);
}

void UpnpControlPoint::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    std::vector<UpnpDevice*> roots;
    for (const auto& [key, device] : deviceTable_.Entries()) {
        if (!device)
            continue;
        UpnpDevice* root = device->Root();
        // Several table entries can lead to the same root, whose table reference must be released
        // only once.
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    }
    deviceTable_.Clear();
    sidTable_.Clear();
    for (UpnpDevice* root : roots) {
        lifetime_->Remove(root);
        CancelRenewals(root);
        root->removed = true;
        ReportGone(root);
        ReleaseTableReference(root);
    }
}

void UpnpControlPoint::Rescan()
{
    const UpnpDevice* previous = nullptr;
    for (;;) {
        UpnpDevice* record = deviceTable_.FirstRecord();
        // The loop ends with an empty table, or when the first record still belongs to the root
        // just handled, which would otherwise be released again.
        if (!record || record->Root() == previous)
            break;
        UpnpDevice* root = record->Root();
        previous = root;
        lifetime_->Remove(root);
        RemoveDevice(root);
        ReleaseTableReference(root);
    }
    if (ssdpClient_)
        ssdpClient_->SendSearch();
}
