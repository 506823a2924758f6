/*
 * Finds UPnP devices over SSDP with two UDP sockets: one on a random port that sends searches and
 * receives their answers, and one on port 1900 that hears multicast announcements. Create opens
 * both, joins the group on the local addresses, links the client into the event chain and sends a
 * search. The chain then drives PreSelect and PostSelect, and OnPacket drains a readable socket
 * and hands the messages that pass the filter to the sink.
 */
#include "upnp/ssdp/SsdpClient.h"

#include "common/TraceLog.h"
#include "platform/net/LocalAddressList.h"
#include "platform/net/RandomPortBind.h"
#include "platform/net/UdpSocket.h"
#include "platform/text/Utf.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr std::uint16_t SsdpPort = 1900;
const std::uint32_t SsdpGroup = inet_addr("239.255.255.250");

} // namespace

std::string FormatSearchDatagram(std::string_view searchTarget)
{
    // MX lets devices spread their answers over up to three seconds. The MAN value must keep its
    // quotes, and the empty line at the end closes the header.
    return "M-SEARCH * HTTP/1.1\r\nMX: 3\r\nST: " + std::string(searchTarget)
        + "\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n\r\n";
}

SsdpClient::SsdpClient(std::string_view deviceType, Sink sink)
        : searchTarget_(deviceType),
          filter_(MakeDiscoveryFilter(deviceType)),
          sink_(std::move(sink))
{}

HRESULT SsdpClient::Create(EventChain& chain, std::string_view deviceType, Sink sink,
                           std::shared_ptr<SsdpClient>* client)
{
    auto made = std::make_shared<SsdpClient>(deviceType, std::move(sink));
    GetLocalAddressList(made->localAddresses_, false);
    std::uint16_t searchPort = 0;
    HRESULT hr = BindRandomPort(INADDR_ANY, made->searchSocket_, &searchPort);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"UPnP: no SSDP search socket");
        return hr;
    }
    hr = OpenUdp(INADDR_ANY, SsdpPort, made->listenSocket_);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"UPnP: no SSDP listen socket on port 1900");
        return E_FAIL;
    }
    for (std::uint32_t address : made->localAddresses_) {
        // A failed join is logged and passed over, so one bad interface does not stop discovery on
        // the others. Create succeeds even when no join does.
        hr = JoinMulticastGroup(made->listenSocket_.Get(), SsdpGroup, address);
        if (FAILED(hr)) {
            in_addr shown{};
            shown.s_addr = address;
            GetTraceLog().Error1(hr, L"UPnP: SSDP group join failed on ", Utf8ToWide(inet_ntoa(shown)).c_str());
        }
    }
    // Linked only once both sockets are open, so the early returns above leave nothing in the
    // chain.
    chain.AddLink(made);
    made->SendSearch();
    *client = std::move(made);
    return S_OK;
}

HRESULT SsdpClient::BindRandomPort(std::uint32_t localAddress, UniqueFd& socket, std::uint16_t* port)
{
    HRESULT hr = OpenUnboundUdp(socket);
    if (FAILED(hr))
        return hr;
    // The leading :: selects the free function; the bare name would find this member instead.
    return ::BindRandomPort(socket.Get(), localAddress, port);
}

void SsdpClient::SendSearch()
{
    const std::string datagram = FormatSearchDatagram(searchTarget_);
    for (std::uint32_t address : localAddresses_) {
        // The outgoing interface is a setting of the socket, so it is changed before each send. An
        // address that cannot be set is skipped.
        if (SUCCEEDED(SetMulticastInterface(searchSocket_.Get(), address)))
            SendDatagram(searchSocket_.Get(), datagram.data(), datagram.size(), SsdpGroup, SsdpPort);
    }
}

void SsdpClient::OnPacket(int socket)
{
    char buffer[DatagramCapacity];
    for (;;) {
        std::uint32_t sender = 0;
        std::uint16_t senderPort = 0;
        const long received = ReceiveDatagram(socket, buffer, sizeof buffer, &sender, &senderPort);
        // This is the only way out of the loop, so ReceiveDatagram must return at once when
        // nothing is queued, or the chain would stall here.
        if (received <= 0)
            return;
        DiscoveryMessage message;
        if (ReadDiscoveryDatagram(buffer, static_cast<std::size_t>(received), sender, filter_, message))
            sink_(message);
    }
}

void SsdpClient::PreSelect(PollSet& sets, int&)
{
    sets.AddRead(listenSocket_.Get());
    sets.AddRead(searchSocket_.Get());
}

void SsdpClient::PostSelect(int pollResult, const PollSet& sets)
{
    // Zero means the poll timed out and a negative value that it failed, so there is no readiness
    // to look at.
    if (pollResult <= 0)
        return;
    if (sets.IsReadable(listenSocket_.Get()))
        OnPacket(listenSocket_.Get());
    if (sets.IsReadable(searchSocket_.Get()))
        OnPacket(searchSocket_.Get());
}
