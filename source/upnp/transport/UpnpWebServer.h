#pragma once
// Every server of the system that runs on the kit's web server is made here, so that
// none can forget the peer-address allow-list: its accept step admits only the
// peers that the process's UpnpAddressFilter allows.
#include "platform/microstack/WebServer.h"

HRESULT CreateUpnpWebServer(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                            WebServer::ConnectionFactory factory, std::shared_ptr<WebServer>* server,
                            std::uint32_t bindAddress = 0, WebServerLimits limits = {});
// The same on a random port from 50000 up.
HRESULT CreateUpnpWebServerOnRandomPort(EventChain& chain, int slots, std::size_t initialBufferSize,
                                        WebServer::ConnectionFactory factory, std::shared_ptr<WebServer>* server,
                                        std::uint32_t bindAddress = 0, WebServerLimits limits = {});
