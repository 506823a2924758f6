#pragma once
// The HTTP web server of the kit: a listening socket on an event chain with a fixed
// number of connection slots. The accept step runs the caller's peer test right after
// accept, before any byte is read: a refused peer is closed at once and ends the pass;
// an admitted one joins a bounded list of connections that wait, accepted and unread,
// for a slot and a handler from the connection factory (its request time runs from
// accept). The list looks at what each waiting connection sent without reading it: a
// connection whose whole request has arrived is complete, any other is stalled.
// Complete ones get slots first, then the connection of the peer that holds the
// fewest, the oldest first. A slot is a free one or, when every slot is busy, that of
// a connection that gives way and is closed for it: a stalled one, whose request is
// not complete a short time after accept or its first byte (stalledRequestMilliseconds
// for a stalled newcomer, the far shorter stalledBeforeCompleteMilliseconds for a
// complete one), before one waiting on keep-alive for its next request, which gives
// way to complete ones only; among them the one whose peer holds the most slots, then
// the one idle longest. A connection that answers, has unsent data, unread bytes or a
// request dispatched never gives way. A connection waiting on keep-alive leaves its
// slot for a place among the kept-alive connections (maxKeptAlive, at most
// maxConnectionsPerPeer of one peer) while there is one, so that clients between
// requests keep their connections: it is watched there without being read, closed
// there when its idle time runs out or its peer leaves, and takes a slot again, before
// any waiting connection, once its next request comes. One peer address holds at most
// maxConnectionsPerPeer slots: a peer at its cap may only trade its own connection
// that gives way. When the waiting list is full, the peer
// with the most stalled connections waiting (the newcomer's own on a tie) gives up its
// oldest one; with none stalled, the peer with the most waiting gives up its newest to
// a complete newcomer of a peer with fewer; otherwise the newcomer is closed at once.
// Requests whose path's first segment names a virtual directory go to its handler
// with that segment removed ("/media/R12.mp3" gives "/R12.mp3"; "/mediax" is not
// routed), all others to the connection's handler. Limits (WebServerLimits) close
// what a peer could otherwise use to exhaust memory or hold slots; none runs while a
// response is under way. With LUMARO_LOOPBACK_ONLY=1 the server listens on 127.0.0.1.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/WebConnection.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct WebServerLimits {
    std::size_t maxHeadBytes = 16 * 1024; // 431 and close
    std::size_t maxBodyBytes = 1024 * 1024; // 413 and close
    ULONGLONG requestMilliseconds = 30000; // a request not complete after its first byte or accept
    ULONGLONG idleMilliseconds = 30000; // a keep-alive connection waiting for its next request
    std::size_t maxQueuedBytes = 8 * 1024 * 1024; // unsent data of one connection
    // When every slot is busy: a request not complete this long after accept or its
    // first byte lets its connection be closed for a new one; this much shorter time
    // for a new one whose whole request has arrived.
    ULONGLONG stalledRequestMilliseconds = 5000;
    ULONGLONG stalledBeforeCompleteMilliseconds = 200;
    std::size_t maxConnectionsPerPeer = 4; // slots one peer address may hold; 0 for no cap
    // Connections waiting on keep-alive kept outside the slots, at most.
    std::size_t maxKeptAlive = 64;
};

class WebServer : public ChainLink, public std::enable_shared_from_this<WebServer> {
public:
    using ConnectionFactory = std::function<std::shared_ptr<WebConnectionHandler>(WebConnection&)>;
    // peerAddress in network byte order; true admits the peer.
    using PeerTest = std::function<bool(std::uint32_t peerAddress)>;
    using VirtualDirectoryHandler =
        std::function<void(WebConnection& connection, const HttpMessage& request, const std::string& path)>;

    // Listens on bindAddress:port (port 0 picks one) and adds itself to the chain.
    // The peer test is required: without one the server is not made (E_INVALIDARG).
    static HRESULT Create(EventChain& chain, int slots, std::uint16_t port, std::size_t initialBufferSize,
                          ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                          std::uint32_t bindAddress = 0, WebServerLimits limits = {});
    // The same on a random port from 50000 up, drawn until one binds (bounded).
    static HRESULT CreateOnRandomPort(EventChain& chain, int slots, std::size_t initialBufferSize,
                                      ConnectionFactory factory, PeerTest peerTest, std::shared_ptr<WebServer>* server,
                                      std::uint32_t bindAddress = 0, WebServerLimits limits = {});

    WebServer(EventChain& chain, int slots, std::size_t bufferSize, ConnectionFactory factory, PeerTest peerTest,
              WebServerLimits limits);

    std::uint16_t Port() const { return port_; }
    // From the chain thread or before the chain runs.
    void AddVirtualDirectory(const std::string& segment, VirtualDirectoryHandler handler);
    const WebServerLimits& Limits() const { return limits_; }
    std::size_t BufferSize() const { return bufferSize_; }
    EventChain& Chain() const { return chain_; }

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;
    void Destroy() override;

private:
    friend class WebConnection;
    using Listen = std::function<HRESULT(std::uint32_t bindAddress, UniqueFd& listener)>;

    static HRESULT Build(EventChain& chain, int slots, std::size_t initialBufferSize, ConnectionFactory factory,
                         PeerTest peerTest, std::shared_ptr<WebServer>* server, std::uint32_t bindAddress,
                         WebServerLimits limits, const Listen& listen);

    // An accepted connection of a peer that has no slot for it yet.
    struct Waiting {
        UniqueFd socket;
        std::uint32_t peer;
        ULONGLONG acceptedAt;
        // Its whole request has arrived (seen without reading it).
        bool complete = false;
    };

    // Accepts into the waiting list.
    void AcceptPending(ULONGLONG now);
    // Room in the full waiting list for a newcomer of the peer: false when the
    // newcomer is to be closed instead.
    bool MakeWaitingRoom(std::uint32_t peer, bool complete);
    // Looks again at what the waiting connections not yet complete have sent.
    void CheckWaiting();
    // Whether the whole of a request waits unread on the socket.
    bool HasCompleteRequest(int socket);
    // A connection between requests, kept outside the slots.
    struct KeptAlive {
        std::shared_ptr<WebConnection> connection;
        // Its next request has begun to arrive: it waits for a slot.
        bool wantsSlot = false;
    };

    // Moves the slot's connection among the kept-alive ones when it waits for its
    // next request and there is room for it.
    void KeepAlive(std::shared_ptr<WebConnection>& slot);
    // Closes kept-alive connections whose idle time ran out or whose peer left, and
    // marks those whose next request comes.
    void WatchKeptAlive(const PollSet& sets, ULONGLONG now);
    // Gives slots to kept-alive connections whose next request came, then to waiting
    // connections, while there are slots for them; closes waiting ones whose request
    // time ran out.
    void PlaceWaiting(ULONGLONG now);
    std::size_t HeldBy(std::uint32_t peer) const;
    // The slot for the waiting connection: a free one, else that of the connection that
    // gives way to it first; -1 for none.
    int SlotFor(const Waiting& waiting, ULONGLONG now) const;
    // When an idle connection gives way to a complete or a stalled newcomer.
    ULONGLONG GivesWayAt(const WebConnection::Idleness& idle, bool forComplete) const;
    // Gives the waiting connection the slot, closing the idle connection that held it.
    void Place(Waiting& waiting, int slot, ULONGLONG now);
    // Routes a complete request: a virtual directory or the connection's handler.
    void Route(WebConnection& connection, const HttpMessage& request);

    EventChain& chain_;
    std::size_t bufferSize_;
    ConnectionFactory factory_;
    PeerTest peerTest_;
    WebServerLimits limits_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::vector<std::shared_ptr<WebConnection>> slots_;
    std::deque<Waiting> waiting_;
    std::vector<KeptAlive> keptAlive_;
    // What a waiting connection sent, seen without reading it.
    std::string peeked_;
    std::vector<std::pair<std::string, VirtualDirectoryHandler>> directories_;
};
