#include "platform/microstack/WebServer.h"

#include "platform/net/LocalAddressList.h"
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <climits>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr int ListenBacklog = 64;

} // namespace

HRESULT WebServer::Create(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                          ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                          std::uint32_t bindAddress, WebServerLimits limits)
{
    return Build(chain, slots, initialBufferSize, std::move(factory), std::move(peerTest), server,
                 bindAddress, limits, [port](std::uint32_t address, UniqueFd& listener) {
                     return ListenTcp(address, port, ListenBacklog, listener);
                 });
}

HRESULT WebServer::CreateOnRandomPort(EventChain& chain, int slots, std::size_t initialBufferSize,
                                      ConnectionFactory factory, PeerTest peerTest,
                                      std::shared_ptr<WebServer>* server, std::uint32_t bindAddress,
                                      WebServerLimits limits)
{
    return Build(chain, slots, initialBufferSize, std::move(factory), std::move(peerTest), server,
                 bindAddress, limits, [](std::uint32_t address, UniqueFd& listener) {
                     return ListenTcpOnRandomPort(address, ListenBacklog, listener, nullptr);
                 });
}

HRESULT WebServer::Build(EventChain& chain, int slots, std::size_t initialBufferSize,
                         ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                         std::uint32_t bindAddress, WebServerLimits limits, const Listen& listen)
{
    if (server == nullptr || !factory || !peerTest || slots <= 0)
        return E_INVALIDARG;
    if (IsLoopbackOnlyForced())
        bindAddress = htonl(INADDR_LOOPBACK);
    auto made = std::make_shared<WebServer>(chain, slots, std::max<std::size_t>(initialBufferSize, 2048),
                                            std::move(factory), std::move(peerTest), limits);
    const HRESULT hr = listen(bindAddress, made->listener_);
    if (FAILED(hr))
        return hr;
    LocalAddressOf(made->listener_.Get(), nullptr, &made->port_);
    chain.AddLink(made);
    *server = std::move(made);
    return S_OK;
}

WebServer::WebServer(EventChain& chain, int slots, std::size_t bufferSize, ConnectionFactory factory, PeerTest peerTest,
                     WebServerLimits limits)
        : chain_(chain),
          bufferSize_(bufferSize),
          factory_(std::move(factory)),
          peerTest_(std::move(peerTest)),
          limits_(limits),
          slots_(static_cast<std::size_t>(slots))
{}

void WebServer::AddVirtualDirectory(const std::string& segment, VirtualDirectoryHandler handler)
{
    directories_.emplace_back(segment, std::move(handler));
}

void WebServer::PreSelect(PollSet& sets, int& blockMilliseconds)
{
    if (!listener_)
        return;
    if (std::any_of(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot; }))
        sets.AddRead(listener_.Get());
    const ULONGLONG now = chain_.GetClock().Now();
    for (const auto& connection : slots_) {
        if (!connection)
            continue;
        ULONGLONG wait = 0;
        if (!connection->AddInterest(sets)) {
            const ULONGLONG deadline = connection->Deadline();
            if (deadline == 0)
                continue;
            wait = deadline > now ? std::min<ULONGLONG>(deadline - now, INT_MAX) : 0;
        }
        if (blockMilliseconds < 0 || wait < static_cast<ULONGLONG>(blockMilliseconds))
            blockMilliseconds = static_cast<int>(wait);
    }
}

void WebServer::PostSelect(int, const PollSet& sets)
{
    if (!listener_)
        return;
    const ULONGLONG now = chain_.GetClock().Now();
    for (auto& connection : slots_) {
        if (!connection)
            continue;
        // The handlers may drop their references; the slot keeps this one alive.
        const std::shared_ptr<WebConnection> held = connection;
        held->Service(sets, now);
        if (held->IsClosed())
            connection.reset();
    }
    if (sets.IsReadable(listener_.Get()))
        AcceptPending(now);
}

void WebServer::AcceptPending(ULONGLONG now)
{
    for (auto& slot : slots_) {
        if (slot)
            continue;
        std::uint32_t peer = 0;
        UniqueFd socket = AcceptTcp(listener_.Get(), &peer);
        if (!socket)
            return;
        // A refused peer sees the connection closed without any answer.
        if (!peerTest_(peer))
            return;
        auto connection = std::make_shared<WebConnection>(*this, std::move(socket), peer);
        std::shared_ptr<WebConnectionHandler> handler = factory_(*connection);
        if (!handler)
            continue;
        connection->Start(std::move(handler), now);
        slot = std::move(connection);
    }
}

void WebServer::Route(WebConnection& connection, const HttpMessage& request)
{
    for (const auto& [segment, handler] : directories_) {
        const std::string& path = request.path;
        const bool routed = path.size() > segment.size() && path[0] == '/'
            && path.compare(1, segment.size(), segment) == 0
            && (path.size() == segment.size() + 1 || path[segment.size() + 1] == '/');
        if (routed) {
            handler(connection, request, path.substr(segment.size() + 1));
            return;
        }
    }
    if (connection.Handler() != nullptr)
        connection.Handler()->OnRequest(connection, request);
}

void WebServer::Destroy()
{
    for (auto& connection : slots_) {
        if (connection)
            connection->Shut();
        connection.reset();
    }
    listener_.Reset();
}
