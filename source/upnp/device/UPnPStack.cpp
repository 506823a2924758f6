/*
 * Announces the device by SSDP, answers searches and owns the web server, web client and
 * subscriptions. Create assembles the object and adds it to the chain; from then on PreSelect does
 * the start-up and interface work, PostSelect reads searches, and timers send announcements and
 * delayed replies. The index i joins addresses_ and sendSockets_, which OpenSendSockets fills in
 * step. Timer keys are the addresses of the objects they serve, so those objects must neither move
 * nor go before their timers.
 */
#include "upnp/device/UPnPStack.h"

#include "common/RandomNumbers.h"
#include "common/TraceLog.h"
#include "platform/net/LocalAddressList.h"
#include "platform/net/SocketError.h"
#include "platform/net/UdpSocket.h"
#include "platform/text/Utf.h"
#include "upnp/description/ServedDeviceDescription.h"
#include "upnp/ssdp/SsdpTargets.h"
#include "upnp/transport/UpnpAddressFilter.h"
#include "upnp/transport/UpnpWebServer.h"

#include <cerrno>

#include <arpa/inet.h>

namespace {

// Already in network byte order, as inet_addr returns it.
const std::uint32_t SsdpGroup = inet_addr("239.255.255.250");
constexpr int ServerSlots = 12;
constexpr std::size_t ServerBufferSize = 2048;
constexpr int ClientConnections = 12;
constexpr std::size_t ReceiveBufferSize = 4096;
constexpr int FirstAnnouncementMilliseconds = 500;
constexpr int MaxDatagramsPerPass = 256;

std::wstring AddressText(std::uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return Utf8ToWide(text);
}

// UDP gives no delivery guarantee, so a second copy covers the loss of one datagram.
void SendTwice(int socket, const std::string& message)
{
    for (int i = 0; i < 2; ++i)
        SendDatagram(socket, message.data(), message.size(), SsdpGroup, UPnPStack::SsdpPort);
}

}

HRESULT UPnPStack::Create(EventChain& chain, Config config, WebServer::ConnectionFactory factory,
                          std::shared_ptr<UPnPStack>* stack)
{
    auto made = std::make_shared<UPnPStack>(chain, std::move(config));
    // Opened first, because OpenSendSockets joins the multicast group on this socket.
    if (FAILED(OpenUdp(INADDR_ANY, SsdpPort, made->receiveSocket_)))
        return E_FAIL;
    made->OpenSendSockets();
    made->timers_ = TimerMonitor::Create(chain);
    made->announcementTimers_ = TimerMonitor::Create(chain);
    const HRESULT hr = CreateUpnpWebServer(chain, ServerSlots, made->config_.port, ServerBufferSize, std::move(factory),
                                           &made->server_);
    if (FAILED(hr))
        return hr;
    made->client_ = WebClient::Create(chain, ClientConnections);
    made->subscriptions_ = std::make_shared<EventSubscriptions>(chain.GetClock(), made->client_);
    // Read back from the server, as this is the port that the alive messages and search replies
    // advertise.
    made->port_ = made->server_->Port();
    // Added last, so the chain never runs a half-built link, and *stack is written only on
    // success.
    chain.AddLink(made);
    *stack = std::move(made);
    return S_OK;
}

// The description is built from config_, not from the moved-from parameter; this relies on config_
// being declared before description_.
UPnPStack::UPnPStack(EventChain& chain, Config config)
        : chain_(chain),
          config_(std::move(config)),
          description_(MakeDeviceDescription(config_.friendlyName, config_.udn, config_.serialNumber))
{
    if (!config_.admits)
        config_.admits = [](std::uint32_t peer) { return GetUpnpAddressFilter().Allows(peer); };
}

// The flag is set before the wake, so the pass it causes finds it. Several requests before that
// pass lead to one rebuild.
void UPnPStack::RequestInterfaceUpdate()
{
    interfaceUpdate_ = true;
    chain_.Wake();
}

std::size_t UPnPStack::ArmedAnnouncements() const
{
    return announcementTimers_ ? announcementTimers_->Count() : 0;
}

// An address whose socket fails keeps an empty slot, so that later indexes still match;
// SelectInterface skips it.
void UPnPStack::OpenSendSockets()
{
    sendSockets_.clear();
    GetLocalAddressList(addresses_, false);
    for (std::uint32_t address : addresses_) {
        UniqueFd& socket = sendSockets_.emplace_back();
        const HRESULT opened = OpenUdp(address, SsdpPort, socket);
        if (FAILED(opened)) {
            GetTraceLog().Error1(opened, L"UPnP: SSDP socket failed for ", AddressText(address).c_str());
            socket.Reset();
            continue;
        }
        SetMulticastTtl(socket.Get(), config_.multicastTtl);
        // The receive socket stays open across rebuilds, so its earlier memberships are still
        // there.
        const HRESULT joined = JoinMulticastGroup(receiveSocket_.Get(), SsdpGroup, address);
        // EADDRINUSE: already a member (after an address change); ENODEV or
        // EADDRNOTAVAIL: an interface without multicast. The address goes on either way.
        if (FAILED(joined) && joined != SocketErrorResult(EADDRINUSE))
            GetTraceLog().Error1(joined, L"UPnP: SSDP group join failed on ", AddressText(address).c_str());
    }
}

bool UPnPStack::SelectInterface(std::size_t i)
{
    return sendSockets_[i] && SUCCEEDED(SetMulticastInterface(sendSockets_[i].Get(), addresses_[i]));
}

// The whole set goes out once before it is repeated, rather than each message twice in a row.
void UPnPStack::SendByebyeSet()
{
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        if (!SelectInterface(i))
            continue;
        for (int pass = 0; pass < 2; ++pass) {
            for (const SsdpTarget& target : SsdpTargets()) {
                if (!target.byebyeLog.empty())
                    GetTraceLog().Info(target.byebyeLog.data());
                const std::string message = FormatSsdpByebye(config_.udn, target);
                SendDatagram(sendSockets_[i].Get(), message.data(), message.size(), SsdpGroup, SsdpPort);
            }
        }
    }
}

void UPnPStack::ArmAnnouncements()
{
    // The old timers go first, since their callbacks point at the announcements that clear()
    // frees.
    for (const auto& announcement : announcements_)
        announcementTimers_->Remove(announcement.get());
    announcements_.clear();
    for (const SsdpTarget& target : SsdpTargets()) {
        Announcement* announcement =
            announcements_.emplace_back(std::make_unique<Announcement>(Announcement{target.kind})).get();
        // The remainder spreads the first sends over 0 to 499 ms: a random 1234 gives 234 ms.
        announcementTimers_->AddMilliseconds(announcement,
                                             static_cast<ULONGLONG>(Random15() % FirstAnnouncementMilliseconds), 0,
                                             [this, announcement](std::intptr_t) { Announce(*announcement); });
    }
}

void UPnPStack::Announce(const Announcement& announcement)
{
    // Kinds count from 1 in table order, so kind 3 is index 2.
    const SsdpTarget& target = SsdpTargets()[static_cast<std::size_t>(announcement.kind - 1)];
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        if (!SelectInterface(i))
            continue;
        if (!target.aliveLog.empty())
            GetTraceLog().Info(target.aliveLog.data());
        SendTwice(sendSockets_[i].Get(), FormatSsdpAlive(addresses_[i], port_, config_.udn, target, config_.maxAge));
    }
    // Re-armed even when no interface could send, so announcing resumes by itself. The captured
    // reference stays good because announcements_ owns each object on the heap, until
    // ArmAnnouncements removes its timer.
    announcementTimers_->AddSeconds(&announcement, static_cast<ULONGLONG>(SsdpRepeatSeconds(config_.maxAge)), 0,
                                    [this, &announcement](std::intptr_t) { Announce(announcement); });
}

void UPnPStack::PreSelect(PollSet& sets, int&)
{
    if (!firstPassDone_) {
        firstPassDone_ = true;
        SendByebyeSet();
        ArmAnnouncements();
    }
    // Reads and clears the flag in one step, so a request that arrives during the rebuild is kept
    // for the next pass.
    if (interfaceUpdate_.exchange(false)) {
        OpenSendSockets();
        ArmAnnouncements();
        ++interfaceUpdates_;
    }
    if (receiveSocket_)
        sets.AddRead(receiveSocket_.Get());
}

void UPnPStack::PostSelect(int, const PollSet& sets)
{
    if (receiveSocket_ && sets.IsReadable(receiveSocket_.Get()))
        ReceiveSearches();
}

void UPnPStack::ReleaseHeldAfterPause(std::shared_ptr<EventSubscriber> subscriber)
{
    // Taken before the move below empties the pointer. The timer's callback shares ownership of
    // the subscriber, so this address cannot be reused while the timer is pending.
    const void* key = subscriber.get();
    timers_->AddMilliseconds(key, InitialEventPauseMilliseconds, 0,
                             [subscriptions = subscriptions_, subscriber = std::move(subscriber)](std::intptr_t) {
                                 subscriptions->ReleaseHeld(subscriber);
                             });
}

void UPnPStack::ReceiveSearches()
{
    char buffer[ReceiveBufferSize];
    // Bounded, so that a flood of datagrams cannot keep the chain from its other links.
    for (int i = 0; i < MaxDatagramsPerPass; ++i) {
        std::uint32_t sender = 0;
        std::uint16_t senderPort = 0;
        const long received = ReceiveDatagram(receiveSocket_.Get(), buffer, sizeof buffer, &sender, &senderPort);
        if (received < 0)
            return;
        SsdpSearch search;
        // The datagram has already been read, so with 64 replies waiting it is discarded without
        // being examined.
        if (replies_.size() >= MaxWaitingReplies
            || !DecideSsdpSearch(buffer, static_cast<std::size_t>(received), sender, config_.admits, config_.udn,
                                 &search))
            continue;
        // A list keeps both this reference, used as the timer key, and the iterator below valid
        // while other replies are added or erased.
        SearchReply& reply = replies_.emplace_back(SearchReply{std::move(search), sender, senderPort});
        // An mxSeconds of 3 gives 0, 1 or 2 seconds; 0 gives no delay and avoids a division by
        // zero.
        const int delay = reply.search.mxSeconds > 0 ? Random15() % reply.search.mxSeconds : 0;
        const auto entry = std::prev(replies_.end());
        // Both callbacks erase the entry but only the first sends, so just one of them may run per
        // entry.
        timers_->AddSeconds(
            &reply, static_cast<ULONGLONG>(delay), 0,
            [this, entry](std::intptr_t) {
                SendReply(*entry);
                replies_.erase(entry);
            },
            [this, entry] { replies_.erase(entry); });
    }
}

// Uses the addresses known when the timer fires, not those at the time of the search. Each reply
// names the same local address that its socket is bound to, and an address whose socket cannot be
// opened is passed over.
void UPnPStack::SendReply(SearchReply& reply)
{
    for (std::uint32_t address : addresses_) {
        UniqueFd socket;
        if (FAILED(OpenUdp(address, 0, socket)))
            continue;
        if (!reply.search.log.empty())
            GetTraceLog().Info(reply.search.log.data());
        for (const SsdpSearchResponse& response : reply.search.responses) {
            const std::string message =
                FormatSsdpSearchResponse(address, port_, config_.udn, response.usnSuffix, config_.maxAge, response.st);
            SendDatagram(socket.Get(), message.data(), message.size(), reply.requester, reply.requesterPort);
        }
    }
}

void UPnPStack::Destroy()
{
    subscriptions_->Close();
    // Must come before the send sockets are cleared, as the byebyes leave through them. Afterwards
    // sendSockets_ is shorter than addresses_, so nothing may call SelectInterface again.
    SendByebyeSet();
    sendSockets_.clear();
    receiveSocket_.Reset();
}
