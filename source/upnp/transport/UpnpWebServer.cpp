#include "upnp/transport/UpnpWebServer.h"

#include "upnp/transport/UpnpAddressFilter.h"

HRESULT CreateUpnpWebServer(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                            WebServer::ConnectionFactory factory, std::shared_ptr<WebServer>* server,
                            std::uint32_t bindAddress, WebServerLimits limits)
{
    const UpnpAddressFilter& filter = GetUpnpAddressFilter();
    return WebServer::Create(
        chain, slots, port, initialBufferSize, std::move(factory),
        [&filter](std::uint32_t peer) { return filter.Allows(peer); }, server, bindAddress, limits);
}
