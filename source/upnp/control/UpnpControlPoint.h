#pragma once
// The main program's control point for media servers, one link of the UPnP worker
// thread's event chain. It finds servers with SSDP, reads each one's device and
// service descriptions into a tree of records, tells its device sink when a media
// server device is ready and when an announced one goes (byebye, max-age run out,
// moved), and sends SOAP control requests, completing each action from its answer.
//
// Tables: the device table maps unique device names and location URLs to device
// records (empty while a description is fetched); it holds one reference on every
// root. Each request that waits for an answer on a device's behalf holds another, so
// a root removed meanwhile is freed when its last answer is in and never announced.
// Everything runs on the chain thread, except UpnpDevice::AddRef and Release and
// Unsubscribe. The sink is called with no lock of the control point held.
//
// Event subscriptions: a service subscribed with an event sink gets a SUBSCRIBE, is
// renewed at half the granted time-out (a time-out without end is never renewed, and
// no renewal comes sooner than a second after its answer), and its NOTIFYs reach the
// sink through the event server, whose port the CALLBACK names. A renewal that fails
// drops the SID and is followed by one fresh SUBSCRIBE.
#include "platform/com/HResult.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/HttpMessage.h"
#include "platform/microstack/TimerMonitor.h"
#include "platform/microstack/WebClient.h"
#include "upnp/gena/ControlPointIdentity.h"
#include "upnp/control/DeviceHashTable.h"
#include "upnp/control/DeviceRecordReader.h"
#include "upnp/control/UpnpDevice.h"
#include "upnp/gena/EventServer.h"
#include "upnp/soap/UpnpAction.h"
#include "upnp/ssdp/SsdpClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IUpnpDeviceSink {
public:
    // added: a media server device is ready (true) or an announced one went (false).
    virtual void OnDeviceChange(UpnpDevice* device, bool added) = 0;

protected:
    ~IUpnpDeviceSink() = default;
};

class UpnpControlPoint : public ChainLink,
                         public IEventSubscriptionLookup,
                         public std::enable_shared_from_this<UpnpControlPoint> {
public:
    static constexpr std::string_view MediaServerType = "urn:schemas-upnp-org:device:MediaServer:1";
    static constexpr std::string_view UserAgent = ControlPointUserAgent;
    // The most body bytes one SOAP answer may bring: a page of objects is far less, and a
    // server that sends more is read no further.
    static constexpr std::size_t MaxAnswerBytes = 8 * 1024 * 1024;

    // Joins the chain and sends the first search; the SSDP client's failure is returned.
    static HRESULT Create(EventChain& chain, IUpnpDeviceSink* sink, std::shared_ptr<UpnpControlPoint>* controlPoint);
    // The same without SSDP sockets: its owner feeds OnDiscovery (tests, the fuzz target).
    static HRESULT CreateWithoutSsdp(EventChain& chain, IUpnpDeviceSink* sink,
                                     std::shared_ptr<UpnpControlPoint>* controlPoint);
    // Use Create.
    UpnpControlPoint(EventChain& chain, IUpnpDeviceSink* sink);
    ~UpnpControlPoint() override;

    // Request line, then "Host" (host:port) and "User-Agent", in this order.
    static HttpMessage BuildRequest(const std::string& host, std::uint16_t port, const std::string& path,
                                    const std::string& method);

    // The discovery sink: new devices are fetched, known ones confirmed or moved,
    // byebyes and expiries remove them.
    void OnDiscovery(const DiscoveryMessage& message);
    void ProcessDescription(std::string_view body, const DescriptionSource& source);
    // Withdraws the tree's announcements, cancels requests to its event hosts and takes
    // its entries out of the device table; the caller releases the table's reference.
    void RemoveDevice(UpnpDevice* device);
    // Removes every device and searches again.
    void Rescan();
    // Reports every announced device gone and empties the tables; at chain stop.
    void Shutdown();

    // Sends one SOAP request; body is the whole envelope. Without a service the action
    // is dropped uncompleted. The answer completes the action through its reader or
    // with Fail: the web client's code (-1 for none) without an answer, the fault's
    // errorCode (500 without one) for another status, -2 when cancelled or refused.
    void InvokeAction(UpnpService* service, std::string_view actionName, std::string body, UpnpAction* action);
    // errorCode of Envelope/Body/Fault/detail/UPnPError (any prefixes), as atoi reads
    // it; 500 when a step is missing or the XML cannot be read.
    static int ParseSoapFault(std::string_view body);

    // First SUBSCRIBE of the service, its events going to the sink.
    void SubscribeService(UpnpService* service, IServiceEventSink* sink);
    // The renewal: the service's expiry operation in the lifetime monitor.
    void Subscribe(UpnpService* service);
    // From any thread: clears the sink and, when the service has a SID, sends UNSUBSCRIBE.
    void Unsubscribe(UpnpService* service);
    // The service subscribed under the SID: its type and its sink (none when it has
    // none); false for a SID that is not in the table.
    bool FindSubscription(const std::string& sid, std::string& serviceType, ComPtr<IServiceEventSink>& sink) override;
    std::uint16_t EventPort() const { return eventServer_ ? eventServer_->Port() : 0; }
    // The SID of a service, read under the subscription lock.
    std::string SubscriptionId(const UpnpService* service) const;
    // The renewal of the service is scheduled.
    bool HasRenewal(const UpnpService* service) const { return lifetime_->HasEntries(service); }

    void AddRootReference(UpnpDevice* root);
    void ReleaseRootReference(const UpnpDevice* root);

    const std::vector<std::uint32_t>& LocalAddresses() const { return localAddresses_; }
    WebClient& GetWebClient() { return *webClient_; }
    // For consistency checks: the device table's entries, and whether a record
    // belongs to a live tree.
    std::vector<std::pair<std::string, UpnpDevice*>> DeviceTableEntries() const { return deviceTable_.Entries(); }
    bool IsLiveRecord(const UpnpDevice* device) const;
    std::size_t LiveRootCount() const;

    void PreSelect(PollSet&, int&) override {}
    void PostSelect(int, const PollSet&) override {}
    void OnChainStop() override { Shutdown(); }
    void Destroy() override { Shutdown(); }

private:
    struct InvokeContext;
    enum class SubscribeKind { First, Renewal, Again };
    struct SubscribeContext;

    static HRESULT Build(EventChain& chain, IUpnpDeviceSink* sink, bool withSsdp,
                         std::shared_ptr<UpnpControlPoint>* controlPoint);
    void FetchDescription(const DiscoveryMessage& message);
    void OnDescriptionResponse(WebResponseCall& call, const DiscoveryMessage& request);
    void DescriptionFailed(const DiscoveryMessage& request);
    void EnterDevices(UpnpDevice* device);
    void FetchServiceDescriptions(UpnpDevice* device);
    void OnScpdResponse(WebResponseCall& call, UpnpService* service);
    void DeviceReady(UpnpDevice* root);
    void ReportGone(UpnpDevice* device);
    // Once per renewal hold and once for the table.
    void ReleaseTableReference(UpnpDevice* root);
    void ArmLifetime(UpnpDevice* root, ULONGLONG seconds, std::intptr_t mark);
    ULONGLONG NowSeconds() const;
    void OnSoapResponse(WebResponseCall& call, InvokeContext& context);
    void OnResponseError(InvokeContext& context, int code);
    void SendSubscribe(UpnpService* service, SubscribeKind kind);
    void OnSubscribeResponse(WebResponseCall& call, SubscribeContext& context);
    void TakeSubscriptionHeaders(const HttpMessage& answer, UpnpService* service);
    void ScheduleRenewal(UpnpService* service, ULONGLONG seconds);
    void DropSubscriptionId(UpnpService* service);
    // Takes the tree's renewals out of the lifetime monitor, its SIDs out of the table
    // and lets go of its event sinks.
    void CancelRenewals(UpnpDevice* device);
    // For a tree being destroyed: its renewals and SID-table entries.
    void ForgetServices(const UpnpDevice* device);
    // Lets go of the device's event sinks, which hold references to the tree.
    void DropEventSinks(UpnpDevice* device);

    EventChain& chain_;
    IUpnpDeviceSink* sink_;
    // Guards the reference counts and roots_, the owner of every live tree.
    mutable std::mutex referenceLock_;
    std::unordered_map<const UpnpDevice*, std::unique_ptr<UpnpDevice>> roots_;
    // Subscription ids to services; filled by event subscriptions.
    DeviceHashTable<UpnpService> sidTable_;
    // Guards every service's sid and eventSink.
    mutable std::mutex subscriptionLock_;
    std::shared_ptr<EventServer> eventServer_;
    DeviceHashTable<UpnpDevice> deviceTable_;
    std::shared_ptr<SsdpClient> ssdpClient_;
    std::shared_ptr<WebClient> webClient_;
    std::shared_ptr<TimerMonitor> lifetime_;
    std::vector<std::uint32_t> localAddresses_;
    bool shutDown_ = false;
};

// The device types that the control point announces: MediaServer of version 1 or later.
bool IsMediaServerType(std::string_view deviceType);
