/*
 * Drives one HTTP connection: requests are read and parsed on the chain thread and handed to the
 * server's routing, while answers may be sent from other threads. A send writes straight to the
 * socket when nothing waits ahead of it; what does not fit is queued, the chain is woken and
 * FlushQueue finishes the job. Flags guarded by lock_ carry news from the senders to the chain
 * thread, which alone moves wait_ and the parser. The end of a response therefore only sets
 * responseEnded_, and parsing resumes once the chain thread has seen it. Failures set broken_, and
 * Shut does the actual closing later.
 */
#include "platform/microstack/WebConnection.h"

#include "platform/com/AsciiCase.h"
#include "platform/microstack/PollSet.h"
#include "platform/microstack/WebServer.h"
#include "platform/net/SendFile.h"
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The refusals state a zero Content-Length, so the peer can tell that the answer is complete
// without waiting for the close.
constexpr std::string_view BadRequestAnswer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view HeadTooLargeAnswer =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view BodyTooLargeAnswer = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view UnknownTransferCodingAnswer = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\n\r\n";
// An interim answer: it goes out without the end-of-response mark, because the final answer to the
// same request still follows.
constexpr std::string_view ContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";

// The first two blank-separated words of the first line, for a request that failed
// before its method or path were read.
void FillRequestLine(std::string_view bytes, HttpMessage& partial)
{
    // Only the first line counts. For "GET /a HTTP/1.1" the method becomes "GET" and the path
    // "/a"; for a lone "GET" the failed find is clamped to the line's size and the path stays
    // empty. Fields the parser has already filled are kept.
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    const std::size_t methodEnd = std::min(bytes.find(' '), bytes.size());
    if (partial.method.empty())
        partial.method = std::string(bytes.substr(0, methodEnd));
    if (partial.path.empty() && methodEnd < bytes.size()) {
        const std::string_view rest = bytes.substr(methodEnd + 1);
        partial.path = std::string(rest.substr(0, std::min(rest.find(' '), rest.size())));
    }
}

} // namespace

void WebConnectionHandler::OnBadRequest(WebConnection& connection, const HttpMessage&)
{
    connection.SendRaw(BadRequestAnswer, true);
}

WebConnection::WebConnection(WebServer& server, UniqueFd socket, std::uint32_t peerAddress)
        : server_(server),
          socket_(std::move(socket)),
          peerAddress_(peerAddress),
          parser_(HttpParser::Kind::Request, server.Limits().maxHeadBytes, server.Limits().maxBodyBytes)
{
    LocalAddressOf(socket_.Get(), &localAddress_, nullptr);
}

WebConnection::~WebConnection() = default;

bool WebConnection::IsClosed() const
{
    std::lock_guard hold(lock_);
    return closed_;
}

// extraHeaders is appended directly after the reason, so a caller that passes header lines must
// begin them with "\r\n" and leave off the last line break, which is added here.
SendResult WebConnection::SendStreamHead(int status, std::string_view reason, std::string_view extraHeaders)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + std::string(extraHeaders);
    bool chunked = false;
    {
        // The lock is released again before Send, which takes it itself; the mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard hold(lock_);
        chunked = chunked_;
    }
    if (chunked)
        head += "\r\nTransfer-Encoding: chunked";
    head += "\r\n\r\n";
    return Send(head, false, false);
}

SendResult WebConnection::SendBody(std::string_view piece, bool done)
{
    bool chunked = false;
    {
        std::lock_guard hold(lock_);
        chunked = chunked_;
    }
    // Without chunks the peer can recognise the end of the body by the close alone, so the done
    // piece also asks for closing once everything is sent.
    if (!chunked)
        return Send(piece, done, done);
    std::string bytes;
    // An empty piece is never a chunk: it would be the terminating one.
    if (!piece.empty()) {
        // The chunk size is hexadecimal: a piece of 26 bytes goes out as "1a\r\n", the bytes, then
        // "\r\n".
        char size[24];
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        bytes.append(size).append(piece).append("\r\n");
    }
    // The terminating chunk travels in the same send as the last data, so no other thread's send
    // can come between them.
    if (done)
        bytes += "0\r\n\r\n";
    return Send(bytes, done, false);
}

// Frames the file range and the trailing bytes as one chunk. A range of 4096 bytes with 2 bytes
// after it gives the size line "1002\r\n", and the closing line break is added behind those 2
// bytes. This does not end the response; a done SendBody still has to follow.
FilePiece WebConnection::MakeFilePiece(const FileRange& range, std::string_view after) const
{
    FilePiece piece{{}, range, std::string(after)};
    bool chunked = false;
    {
        std::lock_guard hold(lock_);
        chunked = chunked_;
    }
    // An empty piece is never a chunk: it would be the terminating one.
    if (chunked && (range.length > 0 || !after.empty())) {
        char size[24];
        std::snprintf(size, sizeof(size), "%llx\r\n", static_cast<unsigned long long>(range.length + after.size()));
        piece.before = size;
        piece.after += "\r\n";
    }
    return piece;
}

// Writes off the lock, with pieceOut_ reserving the socket for this sender meanwhile. The flag
// does not tell senders apart, so a piece that came back Blocked must be finished before another
// one is passed in.
PieceResult WebConnection::SendFilePiece(FilePiece& piece, int handle)
{
    {
        std::lock_guard hold(lock_);
        if (closed_ || broken_)
            return PieceResult::Closed;
        // Data queued earlier has to go first, so the piece joins the queue. When pieceOut_ is
        // already set, this is the sender coming back with its rest: whatever is queued by then
        // came later and must not overtake it.
        if (HasQueued() && !pieceOut_) {
            // The parts are queued under one hold of the lock, so no other send can land inside
            // the chunk. Queued is just the starting value for a piece without framing in front.
            SendResult result = piece.before.empty() ? SendResult::Queued : SendLocked(piece.before);
            if (result != SendResult::Closed && piece.range.length > 0)
                result = SendFileLocked(piece.range);
            if (result != SendResult::Closed && !piece.after.empty())
                result = SendLocked(piece.after);
            piece = {};
            server_.Chain().Wake();
            return result == SendResult::Closed ? PieceResult::Closed : PieceResult::Queued;
        }
        pieceOut_ = true;
    }
    const Progress progress = WritePiece(piece, handle);
    std::lock_guard hold(lock_);
    // The connection may have been closed while the lock was free, so closed_ is checked again
    // before the outcome of the write is believed.
    if (progress == Progress::Failed || closed_) {
        pieceOut_ = false;
        broken_ = true;
        server_.Chain().Wake();
        return PieceResult::Closed;
    }
    // pieceOut_ stays set here: part of the piece may be on the wire, and anything else written
    // now would land in the middle of it.
    if (progress == Progress::Blocked)
        return PieceResult::Blocked;
    pieceOut_ = false;
    // Sends that came meanwhile waited behind the piece; the chain flushes them now.
    if (HasQueued())
        server_.Chain().Wake();
    return PieceResult::Sent;
}

UniqueFd WebConnection::WaitHandle()
{
    std::lock_guard hold(lock_);
    if (closed_)
        return UniqueFd();
    // The duplicate shares the underlying socket, so closing our own descriptor would not end the
    // holder's wait. The flag tells Shut to shut the socket down explicitly.
    waitHandleOut_ = true;
    return UniqueFd(fcntl(socket_.Get(), F_DUPFD_CLOEXEC, 0));
}

WebConnection::Progress WebConnection::WritePiece(FilePiece& piece, int socket)
{
    // Sent bytes are erased from the front, so a later call with the same piece resumes at the
    // first unsent byte.
    const auto writeBytes = [socket](std::string& bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::Blocked : Progress::Failed;
            bytes.erase(0, static_cast<std::size_t>(sent));
        }
        return Progress::Done;
    };
    Progress progress = writeBytes(piece.before);
    if (progress != Progress::Done)
        return progress;
    if (piece.range.length > 0) {
        // A file piece makes Write take its file branch, which leaves queuedBytes_ alone; that is
        // what allows this call without the lock.
        QueuedPiece file{{}, piece.range.file, piece.range.offset, piece.range.offset + piece.range.length};
        progress = Write(file, socket);
        // The progress is stored back even when the write was blocked. With offset 1000 and length
        // 500, after 200 bytes sent the range becomes offset 1200 and length 300.
        piece.range.length = file.end - file.next;
        piece.range.offset = file.next;
        if (progress != Progress::Done)
            return progress;
    }
    return writeBytes(piece.after);
}

SendResult WebConnection::SendRaw(std::string_view bytes, bool endOfResponse)
{
    return Send(bytes, endOfResponse, false);
}

void WebConnection::Close()
{
    std::lock_guard hold(lock_);
    if (closed_)
        return;
    // Only marks the connection and wakes the chain. The socket is released in Shut on the chain
    // thread, so OnClose runs there and not in the caller's thread.
    broken_ = true;
    server_.Chain().Wake();
}

SendResult WebConnection::Send(std::string_view bytes, bool endOfResponse, bool closeAfter)
{
    std::lock_guard hold(lock_);
    if (closed_ || broken_)
        return SendResult::Closed;
    const SendResult result = SendLocked(bytes);
    // The end is recorded even if the last bytes are still queued; closeWhenSent_ takes effect
    // only after the queue has drained.
    if (endOfResponse) {
        responseEnded_ = true;
        if (!keepAlive_ || closeAfter)
            closeWhenSent_ = true;
    }
    // Under the lock: the server and its chain live while this connection is open.
    if (result != SendResult::Sent || endOfResponse)
        server_.Chain().Wake();
    return result;
}

// The caller must hold lock_. Writes directly only if nothing is queued and no file piece is out,
// since the bytes would otherwise overtake earlier data; whatever the socket does not take is
// copied to the queue.
SendResult WebConnection::SendLocked(std::string_view bytes)
{
    if (!HasQueued() && !pieceOut_) {
        while (!bytes.empty()) {
            const ssize_t sent = send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (sent < 0) {
                broken_ = true;
                return SendResult::Closed;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        if (bytes.empty())
            return SendResult::Sent;
    }
    // A reader that stalled while its producer kept writing loses the connection.
    if (queuedBytes_ + bytes.size() > server_.Limits().maxQueuedBytes) {
        broken_ = true;
        return SendResult::Closed;
    }
    // Bytes are merged into the last piece unless that is a file range; appending to a file piece
    // would lose them, as Write looks only at the file there.
    if (queue_.empty() || queue_.back().file)
        queue_.emplace_back();
    queue_.back().bytes.append(bytes);
    queuedBytes_ += bytes.size();
    sendNextWanted_ = true;
    return SendResult::Queued;
}

// The caller must hold lock_. After a partial direct write, piece.next already stands behind the
// sent part, so the queue continues from there.
SendResult WebConnection::SendFileLocked(const FileRange& range)
{
    QueuedPiece piece{{}, range.file, range.offset, range.offset + range.length};
    if (!HasQueued() && !pieceOut_) {
        const Progress progress = Write(piece, socket_.Get());
        if (progress == Progress::Done)
            return SendResult::Sent;
        if (progress == Progress::Failed) {
            broken_ = true;
            return SendResult::Closed;
        }
    }
    queue_.push_back(std::move(piece));
    sendNextWanted_ = true;
    return SendResult::Queued;
}

WebConnection::Progress WebConnection::Write(QueuedPiece& piece, int socket)
{
    while (true) {
        ssize_t sent = 0;
        if (piece.file) {
            // Checked before sending, so an empty or finished range is Done and a zero from the
            // send below can only mean that the file ran short.
            if (piece.next == piece.end)
                return Progress::Done;
            sent = SendFileNoSignal(socket, piece.file->Get(), piece.next, piece.end - piece.next);
            // The file ended before the range: the answer can never be completed.
            if (sent == 0)
                return Progress::Failed;
        } else {
            if (piece.next == piece.bytes.size())
                return Progress::Done;
            sent = send(socket, piece.bytes.data() + piece.next, piece.bytes.size() - piece.next,
                        MSG_NOSIGNAL | MSG_DONTWAIT);
            // Counted down as bytes leave, not when the piece is popped, so a slowly read piece
            // frees room in the queue limit step by step. Byte pieces come here only from
            // FlushQueue, which holds the lock.
            if (sent > 0)
                queuedBytes_ -= static_cast<std::size_t>(sent);
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::Blocked : Progress::Failed;
        piece.next += static_cast<std::uint64_t>(sent);
    }
}

void WebConnection::Start(std::shared_ptr<WebConnectionHandler> handler, ULONGLONG now)
{
    handler_ = std::move(handler);
    waitSince_ = now;
}

bool WebConnection::AddInterest(PollSet& sets) const
{
    std::lock_guard hold(lock_);
    if (closed_)
        return false;
    const WebServerLimits& limits = server_.Limits();
    // Reading pauses when the buffer is full, which leaves further pipelined data in the kernel.
    // After the peer's end of stream the socket would stay readable for good, so polling it again
    // would spin.
    if (!peerDone_ && input_.size() < limits.maxHeadBytes + limits.maxBodyBytes)
        sets.AddRead(socket_.Get());
    if (HasQueued() && !pieceOut_)
        sets.AddWrite(socket_.Get());
    // These states need Service to act although no socket event may come, for instance a response
    // that ended on another thread.
    return broken_ || responseEnded_ || (closeWhenSent_ && !HasQueued() && !pieceOut_);
}

ULONGLONG WebConnection::Deadline() const
{
    {
        // A reader taking its time over data already queued is not idle.
        std::lock_guard hold(lock_);
        if (HasQueued())
            return 0;
    }
    const WebServerLimits& limits = server_.Limits();
    switch (wait_) {
    case Wait::InResponse:
        return 0;
    case Wait::InRequest:
        return waitSince_ + limits.requestMilliseconds;
    // Before the first request the stricter request limit applies, counted from Start; the idle
    // limit is for connections that have already had an answer.
    case Wait::ForRequest:
        return waitSince_ + (servedOne_ ? limits.idleMilliseconds : limits.requestMilliseconds);
    }
    return 0;
}

std::optional<WebConnection::Idleness> WebConnection::Idle() const
{
    {
        std::lock_guard hold(lock_);
        if (closed_ || broken_ || closeWhenSent_ || responseEnded_ || HasQueued() || pieceOut_)
            return std::nullopt;
    }
    if (wait_ == Wait::InResponse)
        return std::nullopt;
    // A connection with part of a request in hand is reported as not kept alive, even if it has
    // served requests before.
    return Idleness{waitSince_, wait_ == Wait::ForRequest && servedOne_ && input_.empty()};
}

bool WebConnection::HasUnreadBytes() const
{
    std::lock_guard hold(lock_);
    int unread = 0;
    return !closed_ && ioctl(socket_.Get(), FIONREAD, &unread) == 0 && unread > 0;
}

// The order matters: flushing may call the handler, which may end the response; that end is then
// handled before new input is read, and the closing conditions are judged last, on the result of
// all three steps.
void WebConnection::Service(const PollSet& sets, ULONGLONG now)
{
    if (sets.IsWritable(socket_.Get()))
        FlushQueue();
    bool ended = false;
    {
        std::lock_guard hold(lock_);
        ended = std::exchange(responseEnded_, false);
    }
    if (ended)
        EndResponse(now);
    if (sets.IsReadable(socket_.Get()))
        ReadAvailable(now);
    bool shut = false;
    {
        std::lock_guard hold(lock_);
        shut = broken_ || (closeWhenSent_ && !HasQueued() && !pieceOut_);
    }
    const ULONGLONG deadline = Deadline();
    if (shut || (deadline != 0 && now >= deadline))
        Shut();
}

bool WebConnection::IsClosing() const
{
    std::lock_guard hold(lock_);
    return closed_ || broken_ || closeWhenSent_;
}

void WebConnection::EndResponse(ULONGLONG now)
{
    if (wait_ != Wait::InResponse || IsClosing())
        return;
    // The parser is reset before the buffered input is parsed. A pipelined request may already lie
    // complete in input_, and no readable event would announce it.
    parser_.Next();
    wait_ = Wait::ForRequest;
    waitSince_ = now;
    servedOne_ = true;
    ParseBuffered(now);
}

void WebConnection::FlushQueue()
{
    bool drained = false;
    {
        std::lock_guard hold(lock_);
        while (!closed_ && !pieceOut_ && HasQueued()) {
            const Progress progress = Write(queue_.front(), socket_.Get());
            if (progress == Progress::Failed)
                broken_ = true;
            // A blocked or failed piece stays at the front with its position; only a finished one
            // is popped.
            if (progress != Progress::Done)
                break;
            queue_.pop_front();
        }
        if (!HasQueued()) {
            // Clearing the flag gives one OnSendNext for each drain, however many sends had to
            // queue.
            drained = !broken_ && std::exchange(sendNextWanted_, false);
        }
    }
    // Called after the lock is released, because the handler will usually send more and each send
    // takes the lock.
    if (drained && handler_)
        handler_->OnSendNext(*this);
}

void WebConnection::ReadAvailable(ULONGLONG now)
{
    const WebServerLimits& limits = server_.Limits();
    std::string buffer(server_.BufferSize(), '\0');
    while (input_.size() < limits.maxHeadBytes + limits.maxBodyBytes) {
        // No MSG_DONTWAIT here, unlike in the sends: the loop ends through EAGAIN, so the socket
        // itself must be non-blocking or the chain thread would hang.
        const ssize_t received = recv(socket_.Get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (received < 0) {
            std::lock_guard hold(lock_);
            broken_ = true;
            break;
        }
        if (received == 0) {
            peerDone_ = true;
            break;
        }
        input_.append(buffer.data(), static_cast<std::size_t>(received));
    }
    // What arrived before the end of the stream is parsed first, so that a request completed by
    // the last bytes is dispatched before the closing is decided.
    ParseBuffered(now);
    if (peerDone_)
        FinishAfterPeerDone();
}

void WebConnection::FinishAfterPeerDone()
{
    // A peer that stopped sending still gets the answers to its complete requests;
    // an incomplete one can never finish.
    std::lock_guard hold(lock_);
    keepAlive_ = false;
    // A response still running closes the connection through keepAlive_ when it ends. One that has
    // already ended was sent while keepAlive_ could still be true, so the closing has to be
    // requested here.
    if (wait_ != Wait::InResponse || responseEnded_)
        closeWhenSent_ = true;
}

void WebConnection::ParseBuffered(ULONGLONG now)
{
    // Stops at a dispatched request whose answer is still open, which keeps pipelined answers in
    // order; later bytes wait in input_ until EndResponse calls again.
    while (wait_ != Wait::InResponse && !input_.empty() && !IsClosing()) {
        // The first request's time runs from accept, so a late first byte buys nothing.
        if (wait_ == Wait::ForRequest) {
            wait_ = Wait::InRequest;
            if (servedOne_)
                waitSince_ = now;
        }
        // Copied before Feed, because the consumed bytes are erased before the error case needs
        // the request line.
        const std::string partialLine = input_.substr(0, std::min<std::size_t>(input_.size(), 256));
        std::size_t consumed = 0;
        const HttpParser::Result result = parser_.Feed(input_.data(), input_.size(), &consumed);
        input_.erase(0, consumed);
        switch (result) {
        case HttpParser::Result::NeedMore:
            return;
        case HttpParser::Result::HeadComplete: {
            // An announced length over the limit is refused at the head, before the body is read
            // and before "100 Continue" would invite the peer to send it.
            if (parser_.ContentLength() > static_cast<long long>(server_.Limits().maxBodyBytes)) {
                Refuse(BodyTooLargeAnswer);
                return;
            }
            const std::string* expect = parser_.Message().FindHeader("Expect");
            if (expect != nullptr && EqualsIgnoringAsciiCase(*expect, "100-continue"))
                Send(ContinueAnswer, false, false);
            break;
        }
        case HttpParser::Result::MessageComplete:
            Dispatch(now);
            break;
        case HttpParser::Result::Error: {
            HttpMessage partial = parser_.Message();
            FillRequestLine(partialLine, partial);
            // Set before the handler runs, so the loop and Idle treat the connection as busy
            // answering; nothing after a malformed request is parsed.
            wait_ = Wait::InResponse;
            {
                std::lock_guard hold(lock_);
                keepAlive_ = false;
            }
            if (handler_)
                handler_->OnBadRequest(*this, partial);
            std::lock_guard hold(lock_);
            closeWhenSent_ = true;
            return;
        }
        case HttpParser::Result::HeadTooLarge:
            Refuse(HeadTooLargeAnswer);
            return;
        case HttpParser::Result::BodyTooLarge:
            Refuse(BodyTooLargeAnswer);
            return;
        case HttpParser::Result::UnknownTransferCoding:
            Refuse(UnknownTransferCodingAnswer);
            return;
        }
    }
}

void WebConnection::Dispatch(ULONGLONG now)
{
    const HttpMessage request = std::move(parser_.Message());
    {
        std::lock_guard hold(lock_);
        keepAlive_ = parser_.KeepAlive();
        chunked_ = request.versionMajor > 1 || (request.versionMajor == 1 && request.versionMinor >= 1);
        // Cleared before routing, so that a true value afterwards can only come from this
        // request's own answer.
        responseEnded_ = false;
    }
    wait_ = Wait::InResponse;
    server_.Route(*this, request);
    // A response that ended inside the handler lets the next pipelined request in.
    bool ended = false;
    {
        std::lock_guard hold(lock_);
        ended = std::exchange(responseEnded_, false);
    }
    // The same steps as EndResponse but without parsing, since the loop in ParseBuffered, which
    // called this, goes on with the next request itself. Taking the flag here also keeps Service
    // from ending the response a second time.
    if (ended) {
        parser_.Next();
        wait_ = Wait::ForRequest;
        waitSince_ = now;
        servedOne_ = true;
    }
}

// Answers without involving the handler. The end mark and closeAfter make the connection close
// once the answer is out, and InResponse stops further parsing.
void WebConnection::Refuse(std::string_view answer)
{
    wait_ = Wait::InResponse;
    {
        std::lock_guard hold(lock_);
        keepAlive_ = false;
    }
    Send(answer, true, true);
}

void WebConnection::Shut()
{
    {
        std::lock_guard hold(lock_);
        if (closed_)
            return;
        closed_ = true;
        // A holder of a wait handle keeps the socket open: shutting it down ends its wait.
        if (waitHandleOut_)
            shutdown(socket_.Get(), SHUT_RDWR);
        socket_.Reset();
        // Dropping the queue also releases the shared file handles held by pieces that will not be
        // sent.
        queue_.clear();
        queuedBytes_ = 0;
    }
    // Only the chain thread reads the handler; it goes with the close.
    const std::shared_ptr<WebConnectionHandler> handler = std::move(handler_);
    if (handler)
        handler->OnClose(*this);
}
