#pragma once
// The control point's SSDP side on an event chain: a listen socket on 0.0.0.0:1900
// in the group 239.255.255.250 on every local address (NOTIFYs), and a search socket
// on a random port (M-SEARCH out, search responses in). One M-SEARCH for the device
// type leaves on every address of the list taken at creation, at creation and on
// SendSearch only. Every datagram read is handed to the sink when ReadDiscoveryDatagram
// passes it on. A group join that fails is logged and that address skipped (loopback
// usually cannot join); a listen socket that cannot bind 0.0.0.0:1900 fails Create.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/microstack/EventChain.h"
#include "upnp/ssdp/SsdpDatagram.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SsdpClient : public ChainLink {
public:
    using Sink = std::function<void(const DiscoveryMessage& message)>;

    // E_FAIL when the listen socket cannot be set up; the client is then not added.
    static HRESULT Create(EventChain& chain, std::string_view deviceType, Sink sink,
                          std::shared_ptr<SsdpClient>* client);

    void SendSearch();
    // Reads and passes on every datagram waiting on the socket.
    void OnPacket(int socket);
    // A search socket on 0.0.0.0 at 50000 plus a random number below 15000; the port.
    static HRESULT BindRandomPort(std::uint32_t localAddress, UniqueFd& socket, std::uint16_t* port);

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;

    static constexpr std::size_t DatagramCapacity = 4096;

    // Use Create.
    SsdpClient(std::string_view deviceType, Sink sink);

private:
    std::string searchTarget_;
    DiscoveryFilter filter_;
    Sink sink_;
    std::vector<std::uint32_t> localAddresses_;
    UniqueFd listenSocket_;
    UniqueFd searchSocket_;
};

// The M-SEARCH datagram for a search target.
std::string FormatSearchDatagram(std::string_view searchTarget);
