#include "platform/microstack/WebServer.h"

#include "platform/microstack/HttpParser.h"
#include "platform/net/LocalAddressList.h"
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Room in the kernel for peers that connect faster than the chain accepts, so that a
// new client's connect is not dropped while other peers keep connecting.
constexpr int ListenBacklog = SOMAXCONN;
// Connections accepted in one pass, at most.
constexpr int AcceptsPerPass = 64;
// Accepted connections waiting for a slot, at most.
constexpr std::size_t MaxWaiting = 64;
// How often the chain looks again at waiting connections that are not complete yet.
constexpr ULONGLONG WaitingCheckMilliseconds = 50;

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
    }
    for (const KeptAlive& kept : keptAlive_) {
        if (!kept.wantsSlot)
            sets.AddRead(kept.connection->socket_.Get());
        if (const ULONGLONG deadline = kept.connection->Deadline(); deadline != 0)
            WaitAtMost(blockMilliseconds, deadline, now);
    }
    const bool keptWaits =
        std::any_of(keptAlive_.begin(), keptAlive_.end(), [](const KeptAlive& kept) { return kept.wantsSlot; });
    if (waiting_.empty() && !keptWaits)
        return;
    // Then an idle connection may give its slot to a waiting one, and a waiting one
    // may have sent the rest of its request.
    const bool anyComplete = keptWaits
        || std::any_of(waiting_.begin(), waiting_.end(), [](const Waiting& waiting) { return waiting.complete; });
    for (const auto& connection : slots_) {
        const auto idle = connection ? connection->Idle() : std::nullopt;
        const ULONGLONG due = idle ? GivesWayAt(*idle, anyComplete) : 0;
        if (due > now && due != ULLONG_MAX)
            WaitAtMost(blockMilliseconds, due, now);
    }
    for (const Waiting& waiting : waiting_) {
        WaitAtMost(blockMilliseconds, waiting.acceptedAt + limits_.requestMilliseconds, now);
        if (!waiting.complete)
            WaitAtMost(blockMilliseconds, now + WaitingCheckMilliseconds, now);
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
        else
            KeepAlive(connection);
    }
    WatchKeptAlive(sets, now);
    CheckWaiting();
    if (sets.IsReadable(listener_.Get()))
        AcceptPending(now);
    PlaceWaiting(now);
}

void WebServer::KeepAlive(std::shared_ptr<WebConnection>& slot)
{
    const auto idle = slot->Idle();
    if (!idle || !idle->keptAlive || keptAlive_.size() >= limits_.maxKeptAlive || slot->HasUnreadBytes())
        return;
    const std::uint32_t peer = slot->PeerAddress();
    const auto ofPeer = std::count_if(keptAlive_.begin(), keptAlive_.end(),
                                      [peer](const KeptAlive& kept) { return kept.connection->PeerAddress() == peer; });
    if (limits_.maxConnectionsPerPeer != 0 && static_cast<std::size_t>(ofPeer) >= limits_.maxConnectionsPerPeer)
        return;
    // What the last request took of the input buffer is not kept meanwhile.
    slot->input_.shrink_to_fit();
    keptAlive_.push_back({std::move(slot), false});
}

void WebServer::WatchKeptAlive(const PollSet& sets, ULONGLONG now)
{
    std::erase_if(keptAlive_, [&](KeptAlive& kept) {
        WebConnection& connection = *kept.connection;
        const ULONGLONG deadline = connection.Deadline();
        bool over = connection.IsClosing() || (deadline != 0 && now >= deadline);
        if (!over && !kept.wantsSlot && sets.IsReadable(connection.socket_.Get())) {
            // A byte of the next request, or the peer's end.
            char byte = 0;
            const ssize_t peeked = recv(connection.socket_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            kept.wantsSlot = peeked > 0;
            over = peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (over)
            connection.Shut();
        return over;
    });
}

void WebServer::AcceptPending(ULONGLONG now)
{
    // Bounded, so that peers that connect without pause cannot hold the chain.
    for (int i = 0; i < AcceptsPerPass; ++i) {
        std::uint32_t peer = 0;
        UniqueFd socket = AcceptTcp(listener_.Get(), &peer);
        if (!socket)
            return;
        // A refused peer sees the connection closed without any answer.
        if (!peerTest_(peer))
            return;
        const bool complete = HasCompleteRequest(socket.Get());
        if (waiting_.size() >= MaxWaiting && !MakeWaitingRoom(peer, complete))
            continue;
        waiting_.push_back({std::move(socket), peer, now, complete});
    }
}

bool WebServer::MakeWaitingRoom(std::uint32_t peer, bool complete)
{
    // First a stalled connection goes: of the peer with the most stalled ones waiting,
    // the newcomer's own on a tie, the oldest.
    std::map<std::uint32_t, std::size_t> stalled;
    for (const Waiting& waiting : waiting_)
        if (!waiting.complete)
            ++stalled[waiting.peer];
    if (!stalled.empty()) {
        auto most = stalled.find(peer);
        for (auto count = stalled.begin(); count != stalled.end(); ++count)
            if (most == stalled.end() || count->second > most->second)
                most = count;
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& waiting) {
            return !waiting.complete && waiting.peer == most->first;
        }));
        return true;
    }
    if (!complete)
        return false;
    // Every one waiting is complete: the peer with the most waiting gives up its newest
    // when it still keeps at least as many as this peer will have.
    std::map<std::uint32_t, std::size_t> counts;
    for (const Waiting& waiting : waiting_)
        ++counts[waiting.peer];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->second <= counts[peer] + 1)
        return false;
    const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                     [&](const Waiting& waiting) { return waiting.peer == most->first; });
    waiting_.erase(std::next(newest).base());
    return true;
}

void WebServer::CheckWaiting()
{
    for (Waiting& waiting : waiting_)
        if (!waiting.complete)
            waiting.complete = HasCompleteRequest(waiting.socket.Get());
}

bool WebServer::HasCompleteRequest(int socket)
{
    // A request that fits in a head's room, as the requests to this server do; a
    // longer one is taken for stalled until it has a slot.
    peeked_.resize(limits_.maxHeadBytes);
    const ssize_t length = recv(socket, peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT);
    if (length <= 0)
        return false;
    HttpParser parser(HttpParser::Kind::Request, limits_.maxHeadBytes, limits_.maxBodyBytes);
    std::size_t used = 0;
    HttpParser::Result result = HttpParser::Result::HeadComplete;
    while (result == HttpParser::Result::HeadComplete) {
        std::size_t consumed = 0;
        result = parser.Feed(peeked_.data() + used, static_cast<std::size_t>(length) - used, &consumed);
        used += consumed;
    }
    return result == HttpParser::Result::MessageComplete;
}

void WebServer::PlaceWaiting(ULONGLONG now)
{
    // Unread, as a connection whose request is not complete in time.
    std::erase_if(waiting_,
                  [&](const Waiting& waiting) { return now >= waiting.acceptedAt + limits_.requestMilliseconds; });
    // Kept-alive connections whose next request came, the oldest first.
    for (auto kept = keptAlive_.begin(); kept != keptAlive_.end();) {
        const int slot = kept->wantsSlot ? SlotFor({UniqueFd(), kept->connection->PeerAddress(), now, true}, now) : -1;
        if (slot < 0) {
            ++kept;
            continue;
        }
        if (slots_[slot]) {
            const std::shared_ptr<WebConnection> idle = std::move(slots_[slot]);
            idle->Shut();
        }
        slots_[slot] = std::move(kept->connection);
        kept = keptAlive_.erase(kept);
    }
    std::vector<std::size_t> order;
    while (!waiting_.empty()) {
        // Complete ones first, then the peer that holds the fewest slots, the oldest
        // first; each takes the first slot there is for it.
        order.resize(waiting_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::vector<std::size_t> held(waiting_.size());
        for (std::size_t i = 0; i < held.size(); ++i)
            held[i] = HeldBy(waiting_[i].peer);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (waiting_[a].complete != waiting_[b].complete)
                return waiting_[a].complete;
            return held[a] < held[b];
        });
        bool placed = false;
        for (std::size_t i : order) {
            const int slot = SlotFor(waiting_[i], now);
            if (slot < 0)
                continue;
            Place(waiting_[i], slot, now);
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
            placed = true;
            break;
        }
        if (!placed)
            return;
    }
}

std::size_t WebServer::HeldBy(std::uint32_t peer) const
{
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [peer](const auto& connection) {
        return connection && connection->PeerAddress() == peer;
    }));
}

ULONGLONG WebServer::GivesWayAt(const WebConnection::Idleness& idle, bool forComplete) const
{
    // A keep-alive connection waits for its client's next request: only a whole
    // request of another has a better claim to its slot.
    if (idle.keptAlive)
        return forComplete ? idle.since : ULLONG_MAX;
    return idle.since + (forComplete ? limits_.stalledBeforeCompleteMilliseconds : limits_.stalledRequestMilliseconds);
}

int WebServer::SlotFor(const Waiting& waiting, ULONGLONG now) const
{
    const std::size_t cap = limits_.maxConnectionsPerPeer;
    const bool atCap = cap != 0 && HeldBy(waiting.peer) >= cap;
    if (!atCap) {
        const auto free = std::find(slots_.begin(), slots_.end(), nullptr);
        if (free != slots_.end())
            return static_cast<int>(free - slots_.begin());
    }
    // Stalled before kept alive, then the peer that holds the most, then idle longest.
    int chosen = -1;
    std::tuple<bool, std::size_t, ULONGLONG> chosenRank{};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const auto& connection = slots_[i];
        if (!connection || (atCap && connection->PeerAddress() != waiting.peer))
            continue;
        const auto idle = connection->Idle();
        // Bytes not read yet may be the rest of a request: that connection is not idle.
        if (!idle || GivesWayAt(*idle, waiting.complete) > now || connection->HasUnreadBytes())
            continue;
        const std::tuple<bool, std::size_t, ULONGLONG> rank{!idle->keptAlive, HeldBy(connection->PeerAddress()),
                                                            ULLONG_MAX - idle->since};
        if (chosen < 0 || rank > chosenRank) {
            chosen = static_cast<int>(i);
            chosenRank = rank;
        }
    }
    return chosen;
}

void WebServer::Place(Waiting& waiting, int slot, ULONGLONG now)
{
    // An answer's pieces go out as they are written: on a kept-alive connection the
    // client acknowledges late, and a piece held back for that would wait for it.
    SetNoDelay(waiting.socket.Get());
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
    for (KeptAlive& kept : keptAlive_)
        kept.connection->Shut();
    keptAlive_.clear();
    waiting_.clear();
    listener_.Reset();
}
