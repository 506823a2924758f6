/*
 * Creates web servers on a given or a random port and hands each one a peer test that asks the
 * process's address filter. Both functions pass their other arguments through and return the web
 * server's own result.
 */
#include "upnp/transport/UpnpWebServer.h"

#include "upnp/transport/UpnpAddressFilter.h"

namespace {

WebServer::PeerTest AllowListTest()
{
    const UpnpAddressFilter& filter = GetUpnpAddressFilter();
    // Capturing by reference is enough because the filter has static storage and outlives the
    // lambda; fetching it above also loads the list before the server is created.
    return [&filter](std::uint32_t peer) { return filter.Allows(peer); };
}

} // namespace

HRESULT CreateUpnpWebServer(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                            WebServer::ConnectionFactory factory, std::shared_ptr<WebServer>* server,
                            std::uint32_t bindAddress, WebServerLimits limits)
{
    return WebServer::Create(chain, slots, port, initialBufferSize, std::move(factory), AllowListTest(), server,
                             bindAddress, limits);
}

HRESULT CreateUpnpWebServerOnRandomPort(EventChain& chain, int slots, std::size_t initialBufferSize,
                                        WebServer::ConnectionFactory factory, std::shared_ptr<WebServer>* server,
                                        std::uint32_t bindAddress, WebServerLimits limits)
{
    return WebServer::CreateOnRandomPort(chain, slots, initialBufferSize, std::move(factory), AllowListTest(), server,
                                         bindAddress, limits);
}
