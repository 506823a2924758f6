/*
 * Answers a media request by sending the head on the caller's thread and the body in blocks on a
 * reader lane. TakeBlock picks position and length and marks the block in flight; RunRead then
 * reads and sends it, either through Complete or, for a file block the socket had no room for,
 * through SendPending again. FinishBlock clears the mark, and either RunRead's loop or a later
 * SendNext takes the next block. The lock guards the ranges and flags that SendNext and the reader
 * thread share, and it is released before each call on the connection or the reader.
 */
#include "upnp/streaming/MediaStreamer.h"

#include "common/TraceLog.h"
#include "upnp/streaming/MediaResponseText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two numbers that differ between concurrent requests: a process-wide count and a
// random value.
std::string NewBoundary()
{
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t random = 0;
    // Without blocking, getrandom can fail while the system has little entropy. A stack address
    // then stands in, and the counter still keeps the boundaries of one process apart.
    if (getrandom(&random, sizeof(random), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(random)))
        random = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&random));
    return MediaResponseText::Boundary(counter.fetch_add(1) + 1, random);
}

} // namespace

bool OpenMediaFile(const std::string& path, MediaSource& source)
{
    // Non-blocking, so that a FIFO put in place of a library file cannot hold the open.
    UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;
    source.file = std::make_shared<const UniqueFd>(std::move(file));
    source.size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// Null does not always mean an error answer: a HEAD request and a connection that closed early
// give it too.
std::shared_ptr<MediaStreamer> MediaStreamer::Start(const std::shared_ptr<WebConnection>& connection,
                                                    const HttpMessage& request, MediaSource source,
                                                    std::string mimeType, StreamReader& reader, std::size_t blockSize)
{
    MediaRequestDecision decision = DecideMediaRequest(request.method, request.headers, source.size);
    switch (decision.answer) {
    case MediaAnswer::BadRequest:
    case MediaAnswer::NotImplemented:
    case MediaAnswer::NotSatisfiable:
        connection->SendRaw(MediaResponseText::ErrorAnswer(decision.answer), true);
        return nullptr;
    default:
        break;
    }
    // Read now, because the decision is moved into the streamer below; later steps use the
    // streamer's own copy.
    const bool head = decision.head;
    auto streamer = std::make_shared<MediaStreamer>(connection, std::move(source), std::move(mimeType),
                                                    std::move(decision), reader, blockSize);
    const MediaRequestDecision& answer = streamer->decision_;
    const std::string headText =
        MediaResponseText::HeadText(answer, streamer->source_.size, streamer->mimeType_, streamer->boundary_);
    if (connection->SendStreamHead(MediaResponseText::Status(answer), MediaResponseText::Reason(answer), headText)
        == SendResult::Closed)
        return nullptr;
    if (head) {
        // Ends the response without a byte of body, not even a last chunk.
        connection->SendRaw({}, true);
        return nullptr;
    }
    // The first part's header goes out before SendNext, since from then on a reader thread may be
    // sending body bytes. Complete adds the framing of the later parts.
    if (answer.answer == MediaAnswer::MultipleRanges) {
        const std::string part = MediaResponseText::PartHeader(streamer->boundary_, streamer->mimeType_,
                                                               answer.ranges.front(), streamer->source_.size);
        if (connection->SendBody(part, false) == SendResult::Closed)
            return nullptr;
    }
    streamer->SendNext();
    return streamer;
}

// The buffer is at most 64 KiB even when file blocks are larger, because file bytes only pass
// through it on their way into the page cache.
MediaStreamer::MediaStreamer(std::shared_ptr<WebConnection> connection, MediaSource source, std::string mimeType,
                             MediaRequestDecision decision, StreamReader& reader, std::size_t blockSize)
        : connection_(std::move(connection)),
          source_(std::move(source)),
          mimeType_(std::move(mimeType)),
          decision_(std::move(decision)),
          reader_(reader),
          blockSize_(blockSize),
          lane_(reader.AssignLane()),
          buffer_(std::min(blockSize, DefaultBlockSize))
{
    if (decision_.answer == MediaAnswer::MultipleRanges)
        boundary_ = NewBoundary();
    for (const ByteRange& range : decision_.ranges)
        ranges_.push_back(PendingRange{range, 0});
}

bool MediaStreamer::TakeBlock()
{
    {
        std::lock_guard hold(lock_);
        if (readInFlight_) {
            // The request is remembered, not lost: FinishBlock picks it up if the block ended in
            // the connection's queue.
            sendNextMissed_ = true;
            return false;
        }
        if (ended_)
            return false;
        if (!ranges_.empty()) {
            const PendingRange& next = ranges_.front();
            // With a range of 100000 bytes from 1000 and 65536 already sent, the next block starts
            // at 66536 and is at most 34464 long.
            readPosition_ = next.range.first + next.sent;
            readLength_ = static_cast<std::size_t>(
                std::min<std::uint64_t>(next.range.length - next.sent, source_.file ? blockSize_ : buffer_.size()));
            readInFlight_ = true;
            return true;
        }
        // Set under the lock, so that only one caller gets to send the empty last piece that ends
        // the response.
        ended_ = true;
    }
    connection_->SendBody({}, true);
    return false;
}

void MediaStreamer::SendNext()
{
    if (TakeBlock() && !reader_.Queue(shared_from_this(), lane_)) {
        std::lock_guard hold(lock_);
        // The reader took no job, so the mark is withdrawn; otherwise every later SendNext would
        // wait for a block that never ends.
        readInFlight_ = false;
    }
}

void MediaStreamer::RunRead()
{
    if (reader_.IsStopping())
        return;
    for (int block = 1;; ++block) {
        if (connection_->IsClosed()) {
            pending_.reset();
            std::lock_guard hold(lock_);
            readInFlight_ = false;
            ended_ = true;
            return;
        }
        // A block left over from a full socket is finished before anything new is read, which
        // keeps the body in order.
        if ((pending_ ? SendPending() : ReadAndSend()) != Step::Sent)
            return;
        // Other clients get their turn after a few blocks.
        if (block == BlocksPerTurn) {
            // Queues the job behind the others on its lane. With 2 MiB blocks, a turn of eight is
            // up to 16 MiB.
            SendNext();
            return;
        }
        if (!TakeBlock())
            return;
    }
}

MediaStreamer::Step MediaStreamer::ReadAndSend()
{
    std::uint64_t position = 0;
    std::size_t length = 0;
    {
        std::lock_guard hold(lock_);
        position = readPosition_;
        length = readLength_;
    }
    return Complete(position, source_.file ? CacheRange(position, length) : ReadBlock(position, length));
}

MediaStreamer::Step MediaStreamer::SendPending()
{
    // Fetched once and kept by the streamer, so that the descriptor stays open while the reader
    // watches it.
    if (!sendHandle_)
        sendHandle_ = connection_->WaitHandle();
    switch (connection_->SendFilePiece(*pending_, sendHandle_.Get())) {
    case PieceResult::Sent:
        pending_.reset();
        FinishBlock(true);
        return Step::Sent;
    case PieceResult::Blocked:
        // Nothing may touch the streamer's block after this: another thread may take it up.
        if (!reader_.QueueWhenWritable(shared_from_this(), sendHandle_.Get(), lane_)) {
            // The reader refused the job, so no other thread can have it and the block may still
            // be dropped here.
            pending_.reset();
            Abort();
        }
        // The block stays in flight and in pending_, and RunRead takes it up again when the socket
        // has room.
        return Step::Stopped;
    case PieceResult::Queued:
        pending_.reset();
        FinishBlock(false);
        return Step::Stopped;
    case PieceResult::Closed:
        break;
    }
    pending_.reset();
    std::lock_guard hold(lock_);
    readInFlight_ = false;
    ended_ = true;
    return Step::Stopped;
}

void MediaStreamer::FinishBlock(bool whole)
{
    bool missed = false;
    {
        std::lock_guard hold(lock_);
        readInFlight_ = false;
        // The flag is cleared for a whole block too: RunRead takes the next block itself then, and
        // a stale flag would start one too early later on.
        missed = std::exchange(sendNextMissed_, false);
    }
    // A block that waits in the connection's queue is followed once the queue drains,
    // unless that drain was already reported while the block was in flight.
    if (!whole && missed)
        SendNext();
}

long long MediaStreamer::ReadBlock(std::uint64_t position, std::size_t length)
{
    LARGE_INTEGER move{static_cast<LONGLONG>(position)};
    ULONG read = 0;
    // The stream's own error code is not passed on; any failure becomes the same negative errno.
    if (FAILED(source_.stream->Seek(move, STREAM_SEEK_SET, nullptr))
        || FAILED(source_.stream->Read(buffer_.data(), static_cast<ULONG>(length), &read)))
        return -ENOMEM;
    return read;
}

long long MediaStreamer::CacheRange(std::uint64_t position, std::size_t length)
{
    const int file = source_.file->Get();
    if (!cacheProbe_)
        cacheProbe_ = std::make_unique<PageCacheProbe>(file, source_.size);
    if (cacheProbe_->IsCached(position, length))
        return static_cast<long long>(length);
    // Asks for the whole block at once, so the kernel can read ahead while the loop below waits
    // for it in buffer-sized steps. A 2 MiB block takes 32 full reads of 64 KiB.
    posix_fadvise(file, static_cast<off_t>(position), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
    std::size_t ready = 0;
    while (ready < length) {
        // Each read overwrites the last one's bytes. They are not used: the point is that their
        // pages are now cached for the send.
        const ssize_t read =
            pread(file, buffer_.data(), std::min(buffer_.size(), length - ready), static_cast<off_t>(position + ready));
        if (read < 0 && errno == EINTR)
            continue;
        // What was read goes out; the next block meets the error again.
        if (read < 0)
            return ready > 0 ? static_cast<long long>(ready) : -errno;
        // The file ends before the block does. The shorter count makes the next block start there,
        // and a count of zero makes Complete abort.
        if (read == 0)
            break;
        ready += static_cast<std::size_t>(read);
    }
    return static_cast<long long>(ready);
}

MediaStreamer::Step MediaStreamer::Complete(std::uint64_t position, long long count)
{
    // Zero is a failure as well, since TakeBlock asks only for bytes the range still owes.
    if (count <= 0) {
        if (count < 0)
            GetTraceLog().ErrorInt(L"ReadFileEx failed", static_cast<LONG>(-count));
        Abort();
        return Step::Stopped;
    }
    const auto read = static_cast<std::size_t>(count);
    // Only a part that ends a multipart range needs its framing joined to it.
    std::string framing;
    {
        std::lock_guard hold(lock_);
        // The front is still the range that TakeBlock chose, as only one block is in flight. With
        // ranges 0-9 and 20-29, the end of the first brings the header for 20-29, and the end of
        // the second brings the closing delimiter.
        PendingRange& current = ranges_.front();
        current.sent += read;
        if (current.sent >= current.range.length) {
            ranges_.pop_front();
            if (decision_.answer == MediaAnswer::MultipleRanges)
                framing = ranges_.empty()
                    ? MediaResponseText::Closing(boundary_)
                    : MediaResponseText::PartHeader(boundary_, mimeType_, ranges_.front().range, source_.size);
        }
    }
    if (source_.file) {
        // The framing travels with the piece, so it follows the file bytes even if the socket
        // fills up midway.
        pending_ = connection_->MakeFilePiece(FileRange{source_.file, position, read}, framing);
        return SendPending();
    }
    std::string_view piece(buffer_.data(), read);
    std::string framed;
    if (!framing.empty())
        piece = framed.assign(piece).append(framing);
    // The connection copies or sends the bytes before the buffer is read into again.
    const SendResult result = connection_->SendBody(piece, false);
    FinishBlock(result == SendResult::Sent);
    return result == SendResult::Sent ? Step::Sent : Step::Stopped;
}

void MediaStreamer::Abort()
{
    {
        std::lock_guard hold(lock_);
        readInFlight_ = false;
        // Set before Close, so that a SendNext arriving meanwhile starts no block and sends no
        // regular end.
        ended_ = true;
    }
    connection_->Close();
}
