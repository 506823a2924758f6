#include "platform/microstack/WebServer.h"

#include "platform/net/LocalAddressList.h"
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr int ListenBacklog = 64;
// Accepted connections waiting for a slot, at most.
constexpr std::size_t MaxWaiting = ListenBacklog;

void WaitAtMost(int& blockMilliseconds, ULONGLONG due, ULONGLONG now)
{
    const ULONGLONG wait = due > now ? std::min<ULONGLONG>(due - now, INT_MAX) : 0;
    if (blockMilliseconds < 0 || wait < static_cast<ULONGLONG>(blockMilliseconds))
        blockMilliseconds = static_cast<int>(wait);
}

} // namespace

HRESULT WebServer::Create(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                          ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                          std::uint32_t bindAddress, WebServerLimits limits)
{
    return Build(chain, slots, initialBufferSize, std::move(factory), std::move(peerTest), server, bindAddress, limits,
                 [port](std::uint32_t address, UniqueFd& listener) {
                     return ListenTcp(address, port, ListenBacklog, listener);
                 });
}

HRESULT WebServer::CreateOnRandomPort(EventChain& chain, int slots, std::size_t initialBufferSize,
                                      ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                                      std::uint32_t bindAddress, WebServerLimits limits)
{
    return Build(chain, slots, initialBufferSize, std::move(factory), std::move(peerTest), server, bindAddress, limits,
                 [](std::uint32_t address, UniqueFd& listener) {
                     return ListenTcpOnRandomPort(address, ListenBacklog, listener, nullptr);
                 });
}

HRESULT WebServer::Build(EventChain& chain, int slots, std::size_t initialBufferSize, ConnectionFactory factory,
                         PeerTest peerTest, std::shared_ptr<WebServer>* server, std::uint32_t bindAddress,
                         WebServerLimits limits, const Listen& listen)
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
    // Every connection accepted gets a slot, a place in the waiting list or a close.
    sets.AddRead(listener_.Get());
    const ULONGLONG now = chain_.GetClock().Now();
    std::optional<ULONGLONG> nextRoom;
    for (const auto& connection : slots_) {
        if (!connection)
            continue;
        if (!connection->AddInterest(sets)) {
            const ULONGLONG deadline = connection->Deadline();
            if (deadline != 0)
                WaitAtMost(blockMilliseconds, deadline, now);
        } else {
            WaitAtMost(blockMilliseconds, now, now);
        }
        const auto idle = connection->Idle();
        if (idle && idle->closableAt > now && (!nextRoom || idle->closableAt < *nextRoom))
            nextRoom = idle->closableAt;
    }
    if (waiting_.empty())
        return;
    // Then an idle connection may give its slot to a waiting one.
    if (nextRoom)
        WaitAtMost(blockMilliseconds, *nextRoom, now);
    for (const Waiting& waiting : waiting_)
        WaitAtMost(blockMilliseconds, waiting.acceptedAt + limits_.requestMilliseconds, now);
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
    PlaceWaiting(now);
}

void WebServer::AcceptPending(ULONGLONG now)
{
    // Bounded, so that peers that connect without pause cannot hold the chain.
    for (int i = 0; i < ListenBacklog; ++i) {
        std::uint32_t peer = 0;
        UniqueFd socket = AcceptTcp(listener_.Get(), &peer);
        if (!socket)
            return;
        // A refused peer sees the connection closed without any answer.
        if (!peerTest_(peer))
            return;
        if (waiting_.size() >= MaxWaiting) {
            // The peer with the most waiting gives up its newest when it still keeps at
            // least as many as this peer will have; else the newcomer is closed without
            // any answer.
            std::map<std::uint32_t, std::size_t> counts;
            for (const Waiting& waiting : waiting_)
                ++counts[waiting.peer];
            const auto most = std::max_element(counts.begin(), counts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most->second <= counts[peer] + 1)
                continue;
            const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                             [&](const Waiting& waiting) { return waiting.peer == most->first; });
            waiting_.erase(std::next(newest).base());
        }
        waiting_.push_back({std::move(socket), peer, now});
    }
}

void WebServer::PlaceWaiting(ULONGLONG now)
{
    // Unread, as a connection whose request is not complete in time.
    std::erase_if(waiting_,
                  [&](const Waiting& waiting) { return now >= waiting.acceptedAt + limits_.requestMilliseconds; });
    const std::size_t cap = limits_.maxConnectionsPerPeer;
    while (!waiting_.empty()) {
        // First the connection of the peer that holds the fewest slots, the oldest of
        // them; a peer at its cap only trades its own keep-alive connection.
        auto chosen = waiting_.end();
        std::size_t chosenHeld = 0;
        int slot = -1;
        const int open = OpenSlot(now);
        if (open >= 0) {
            for (auto waiting = waiting_.begin(); waiting != waiting_.end(); ++waiting) {
                const std::size_t held = HeldBy(waiting->peer);
                if ((cap == 0 || held < cap) && (chosen == waiting_.end() || held < chosenHeld)) {
                    chosen = waiting;
                    chosenHeld = held;
                }
            }
            if (chosen != waiting_.end())
                slot = open;
        }
        if (slot < 0 && cap != 0) {
            std::set<std::uint32_t> tried;
            for (auto waiting = waiting_.begin(); waiting != waiting_.end() && slot < 0; ++waiting) {
                if (tried.insert(waiting->peer).second && HeldBy(waiting->peer) >= cap) {
                    slot = TradeSlot(waiting->peer, now);
                    chosen = waiting;
                }
            }
        }
        if (slot < 0 || chosen == waiting_.end())
            return;
        Place(*chosen, slot, now);
        waiting_.erase(chosen);
    }
}

std::size_t WebServer::HeldBy(std::uint32_t peer) const
{
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [peer](const auto& connection) {
        return connection && connection->PeerAddress() == peer;
    }));
}

int WebServer::OpenSlot(ULONGLONG now) const
{
    const auto free = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free != slots_.end())
        return static_cast<int>(free - slots_.begin());
    return IdlestClosable(now, std::nullopt);
}

int WebServer::TradeSlot(std::uint32_t peer, ULONGLONG now) const
{
    return IdlestClosable(now, peer);
}

int WebServer::IdlestClosable(ULONGLONG now, std::optional<std::uint32_t> keptAliveOf) const
{
    int idlest = -1;
    ULONGLONG idlestSince = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const auto& connection = slots_[i];
        if (!connection || (keptAliveOf && connection->PeerAddress() != *keptAliveOf))
            continue;
        const auto idle = connection->Idle();
        // Bytes not read yet may be the next request: that connection is not idle.
        if (!idle || (keptAliveOf && !idle->keptAlive) || idle->closableAt > now
            || (idlest >= 0 && idle->since >= idlestSince) || connection->HasUnreadBytes())
            continue;
        idlest = static_cast<int>(i);
        idlestSince = idle->since;
    }
    return idlest;
}

void WebServer::Place(Waiting& waiting, int slot, ULONGLONG now)
{
    auto connection = std::make_shared<WebConnection>(*this, std::move(waiting.socket), waiting.peer);
    std::shared_ptr<WebConnectionHandler> handler = factory_(*connection);
    if (!handler)
        return;
    if (slots_[slot]) {
        // Its handler may drop its references while it closes.
        const std::shared_ptr<WebConnection> idle = std::move(slots_[slot]);
        idle->Shut();
    }
    // The first request's time runs from accept.
    connection->Start(std::move(handler), std::min(waiting.acceptedAt, now));
    slots_[slot] = std::move(connection);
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
    waiting_.clear();
    listener_.Reset();
}
