#pragma once
// The device stack of the media server, a link of chain 1: the SSDP sockets (one
// receive socket on 0.0.0.0:1900 that joins 239.255.255.250 on every local address,
// one send socket per address), the device description, the web server (12 slots,
// 2048-byte buffers, the caller's connection factory, the allow-list at accept) and
// the web client (12 connections). Everything but RequestInterfaceUpdate and the
// counters runs on the chain thread.
//
// SSDP: the first pre-select sends the byebye set (six targets, twice, on every
// address) and arms the six announcements after 0-499 ms each; an announcement sends
// its alive twice per address and re-arms after max-age/4 to max-age/2 seconds. An
// interface update closes the send sockets, reads the addresses again, opens and joins
// as at creation, and replaces the six armed announcements by six new ones (no byebye
// for vanished addresses). M-SEARCHes that DecideSsdpSearch answers get their replies
// after the random delay, from a socket bound to (address, 0) per address; at most
// MaxWaitingReplies wait, further requests are dropped. Destroy (when chain 1 is
// destroyed) sends the byebye set through the still open send sockets, and closes the
// event subscriptions, whose lists stay until the last NOTIFY in flight has completed.
//
// A new subscriber's NOTIFYs are held until its SUBSCRIBE answer has been written, and
// then for InitialEventPauseMilliseconds more: a control point reads the answer and the
// NOTIFYs on two connections, and one that takes the NOTIFY before it has handled the
// answer does not know the SID yet, drops the event, and re-subscribes at the next one,
// losing that too.
#include "platform/com/UniqueFd.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"
#include "platform/microstack/WebClient.h"
#include "platform/microstack/WebServer.h"
#include "upnp/gena/EventSubscriptions.h"
#include "upnp/ssdp/SsdpSearch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UPnPStack : public ChainLink {
public:
    struct Config {
        std::string friendlyName;
        // Without "uuid:".
        std::string udn;
        std::string serialNumber;
        int maxAge = 1800;
        std::uint16_t port = 61210;
        int multicastTtl = 1;
        // The allow-list's test for M-SEARCH senders; the process's filter when empty.
        std::function<bool(std::uint32_t)> admits;
    };

    static constexpr std::size_t MaxWaitingReplies = 64;
    static constexpr ULONGLONG InitialEventPauseMilliseconds = 1000;
    static constexpr std::uint16_t SsdpPort = 1900;

    // E_FAIL when the receive socket cannot be made, else the web server's failure.
    static HRESULT Create(EventChain& chain, Config config, WebServer::ConnectionFactory factory,
                          std::shared_ptr<UPnPStack>* stack);
    UPnPStack(EventChain& chain, Config config);

    // From any thread: the next pre-select rebuilds the SSDP sockets.
    void RequestInterfaceUpdate();

    const std::string& Description() const { return description_; }
    std::uint16_t Port() const { return port_; }
    WebServer& Server() const { return *server_; }
    WebClient& Client() const { return *client_; }
    // The subscriber lists with their lock (the stack's lock), from any thread.
    EventSubscriptions& Subscriptions() const { return *subscriptions_; }
    // On the chain thread, once the subscriber's SUBSCRIBE answer has been written (or its
    // connection closed): its held NOTIFYs leave after the pause.
    void ReleaseHeldAfterPause(std::shared_ptr<EventSubscriber> subscriber);

    // From any thread: the announcement timers armed now (six once the first pass ran;
    // one fewer while an announcement is being sent).
    std::size_t ArmedAnnouncements() const;
    // From any thread: how many times the send sockets were rebuilt.
    int InterfaceUpdates() const { return interfaceUpdates_; }

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;
    void Destroy() override;

private:
    struct Announcement {
        int kind;
    };
    struct SearchReply {
        SsdpSearch search;
        std::uint32_t requester;
        std::uint16_t requesterPort;
    };

    void OpenSendSockets();
    void SendByebyeSet();
    void ArmAnnouncements();
    void Announce(const Announcement& announcement);
    void ReceiveSearches();
    void SendReply(SearchReply& reply);
    // True when the send socket of address i can multicast now.
    bool SelectInterface(std::size_t i);

    EventChain& chain_;
    Config config_;
    std::string description_;
    std::uint16_t port_ = 0;
    // Search replies and held subscribers, and the announcements apart so that they can be counted.
    std::shared_ptr<TimerMonitor> timers_;
    std::shared_ptr<TimerMonitor> announcementTimers_;
    std::shared_ptr<WebServer> server_;
    std::shared_ptr<WebClient> client_;
    std::shared_ptr<EventSubscriptions> subscriptions_;

    std::vector<std::uint32_t> addresses_;
    std::vector<UniqueFd> sendSockets_;
    UniqueFd receiveSocket_;
    bool firstPassDone_ = false;
    std::atomic<bool> interfaceUpdate_{false};
    std::atomic<int> interfaceUpdates_{0};
    std::vector<std::unique_ptr<Announcement>> announcements_;
    std::list<SearchReply> replies_;
};
