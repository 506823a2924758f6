#pragma once
// One accepted connection of the web server: a reference-counted handle that may
// outlive its slot. Sends are thread-safe and keep the order of one thread's pieces;
// each answers Sent (written at once), Queued (the rest waits; the handler's
// OnSendNext runs once the queue has drained) or Closed (nothing done). The kit adds
// no header of its own to raw sends. A stream head is "HTTP/1.1 <status> <reason>",
// the caller's extra text, "\r\nTransfer-Encoding: chunked" for an HTTP/1.1 request,
// then "\r\n\r\n"; for HTTP/1.0 the body follows raw and the connection closes after
// the done piece. A response ends with a done piece or a raw send marked as the end;
// the next pipelined request reaches the handler only then, and a keep-alive
// connection stays open for it. A body piece may be a range of an open file: it goes
// out with sendfile(2) from the page cache and costs no queue memory; a file that
// ends before the range does closes the connection. Such a piece may also stay with
// its sender while the socket is full (SendFilePiece): the sender waits for the socket
// on a handle of its own and goes on from its own thread, so that streaming bodies are
// not written by the chain thread. Handlers run on the chain thread only.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/microstack/HttpMessage.h"
#include "platform/microstack/HttpParser.h"
#include "platform/microstack/PollSet.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class WebConnection;
class WebServer;

enum class SendResult { Sent, Queued, Closed };
// Blocked: the socket is full and the rest of the piece stayed with its sender.
enum class PieceResult { Sent, Blocked, Queued, Closed };

// Bytes of an open file; the shared handle keeps the file open while they wait to be sent.
struct FileRange {
    std::shared_ptr<const UniqueFd> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One body piece as it goes on the wire: the framing before, the file's bytes, the
// framing after. Sending it drops what went.
struct FilePiece {
    std::string before;
    FileRange range;
    std::string after;
};

// What the server's connection factory makes for each connection.
class WebConnectionHandler {
public:
    virtual ~WebConnectionHandler() = default;
    // A complete request, body included (decoded when it came chunked).
    virtual void OnRequest(WebConnection& connection, const HttpMessage& request) = 0;
    // A request that does not parse, as far as it was read; the connection closes
    // after the answer. The default answers "400 Bad Request" with no content.
    virtual void OnBadRequest(WebConnection& connection, const HttpMessage& partial);
    virtual void OnClose(WebConnection&) {}
    // Data that a send had to queue has all been sent.
    virtual void OnSendNext(WebConnection&) {}
};

class WebConnection : public std::enable_shared_from_this<WebConnection> {
public:
    WebConnection(WebServer& server, UniqueFd socket, std::uint32_t peerAddress);
    ~WebConnection();

    SendResult SendStreamHead(int status, std::string_view reason, std::string_view extraHeaders);
    SendResult SendBody(std::string_view piece, bool done);
    // One body piece, the file's bytes then `after`, with the response's framing, for
    // SendFilePiece.
    FilePiece MakeFilePiece(const FileRange& range, std::string_view after) const;
    // Sends as much of the piece as the socket takes now, from the calling thread,
    // through the caller's handle (WaitHandle) and without holding the connection's
    // lock, so that neither the chain thread nor other senders wait for the socket or
    // the disk meanwhile. Sent: all of it went. Blocked: the socket is full; the rest
    // stays in the piece and the caller calls again with it once the handle polls
    // writable; the chain does not wait for it, and other sends queue behind it until
    // it has gone. Queued: data sent before was still waiting, so the piece joined it
    // (OnSendNext follows). Closed.
    PieceResult SendFilePiece(FilePiece& piece, int handle);
    // A duplicate of the socket to send on and poll for writing, from any thread;
    // invalid once the connection is closed. Closing the connection shuts the socket
    // down, so sends and waits on the handle end then too.
    UniqueFd WaitHandle();
    SendResult SendRaw(std::string_view bytes, bool endOfResponse);
    // Closes from any thread, dropping unsent data: sends answer Closed from now on.
    void Close();

    // Network byte order.
    std::uint32_t LocalAddress() const { return localAddress_; }
    std::uint32_t PeerAddress() const { return peerAddress_; }
    // On the chain thread; none after the close.
    WebConnectionHandler* Handler() const { return handler_.get(); }
    bool IsClosed() const;

private:
    friend class WebServer;

    enum class Wait { ForRequest, InRequest, InResponse };

    // Chain thread: the server drives the connection.
    void Start(std::shared_ptr<WebConnectionHandler> handler, ULONGLONG now);
    // True when the connection has work for the next pass without any event.
    bool AddInterest(PollSet& sets) const;
    void Service(const PollSet& sets, ULONGLONG now);
    // The time after which the connection is closed, or 0 for none.
    ULONGLONG Deadline() const;
    // Whether the connection may be closed to give its slot to another: it answers
    // nothing, has nothing unsent and no request dispatched. `since` is when it last
    // had work (the end of its last answer, its accept or its request's first byte);
    // `keptAlive` tells a connection waiting for its next request from one whose
    // request is not complete (stalled). Empty while it is busy.
    struct Idleness {
        ULONGLONG since;
        bool keptAlive;
    };
    std::optional<Idleness> Idle() const;
    // Bytes the peer sent that the connection has not read yet.
    bool HasUnreadBytes() const;
    void Shut();

    // A piece waiting to be sent: bytes from `next` on, or the file range from `next` to `end`.
    struct QueuedPiece {
        std::string bytes;
        std::shared_ptr<const UniqueFd> file;
        std::uint64_t next = 0;
        std::uint64_t end = 0;
    };
    enum class Progress { Done, Blocked, Failed };

    SendResult Send(std::string_view bytes, bool endOfResponse, bool closeAfter);
    SendResult SendLocked(std::string_view bytes);
    SendResult SendFileLocked(const FileRange& range);
    // Writes the piece's parts in order while the socket takes them; drops what went.
    // Touches no member, so it may run off the lock.
    Progress WritePiece(FilePiece& piece, int socket);
    // Writes as much of the piece as the socket takes now.
    Progress Write(QueuedPiece& piece, int socket);
    bool HasQueued() const { return !queue_.empty(); }
    void ReadAvailable(ULONGLONG now);
    void ParseBuffered(ULONGLONG now);
    void Dispatch(ULONGLONG now);
    void EndResponse(ULONGLONG now);
    bool IsClosing() const;
    void FinishAfterPeerDone();
    void Refuse(std::string_view answer);
    void FlushQueue();

    WebServer& server_;
    mutable std::mutex lock_;
    UniqueFd socket_;
    std::uint32_t peerAddress_;
    std::uint32_t localAddress_ = 0;
    std::shared_ptr<WebConnectionHandler> handler_;
    HttpParser parser_;
    std::string input_;
    // Guarded by lock_: what the sends share with the chain thread.
    std::deque<QueuedPiece> queue_;
    // Unsent bytes of the byte pieces, which the limit on queued data counts.
    std::size_t queuedBytes_ = 0;
    bool closed_ = false;
    bool broken_ = false;
    bool closeWhenSent_ = false;
    bool sendNextWanted_ = false;
    bool responseEnded_ = false;
    bool chunked_ = false;
    bool rawUntilClose_ = false;
    bool keepAlive_ = false;
    // A wait handle was handed out: closing shuts the socket down for its holder.
    bool waitHandleOut_ = false;
    // A piece is out with its sender (SendFilePiece) until all of it went: other sends
    // queue behind it, and the chain does not flush.
    bool pieceOut_ = false;
    // Chain thread only.
    Wait wait_ = Wait::ForRequest;
    ULONGLONG waitSince_ = 0;
    bool servedOne_ = false;
    // The peer has shut its sending side.
    bool peerDone_ = false;
};
