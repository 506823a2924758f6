#pragma once
// One answer to a request under "/media": the head, then the body in blocks that the
// stream reader prepares. A block of a file is a file range: a reader thread brings it
// into the page cache and sends it from there with sendfile, so that the web server's
// thread never waits on the disk nor writes the body. When the client's socket is full,
// the rest of the block waits with the streamer and the reader goes on with it once the
// socket has room; a block that went out whole is followed by the next one on the same
// thread, a few blocks to a turn, so that a client that keeps up is never handed from
// thread to thread. A block of a stream (a picture from the image cache) is read into
// the streamer's buffer. One block is in flight at a time: the next is started only
// after the block was handed to the connection, or, when the connection had to queue
// it, once the web server reports the queue drained (SendNext). A slow client holds back
// only its own file. Several ranges go out as multipart/byteranges.
//
// The connection's session holds one reference and each read in flight holds one. A
// closed connection stops the sending at the next block. A read that fails, or delivers
// nothing while the range still has bytes (a file that shrank), ends the answer by
// closing the connection, so that the client sees an incomplete transfer; so does a
// file that shrinks while the connection sends a range of it.
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/UniqueFd.h"
#include "platform/microstack/WebConnection.h"
#include "upnp/streaming/MediaRequestDecision.h"
#include "upnp/streaming/PageCacheProbe.h"
#include "upnp/streaming/StreamReader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a resource is read from: a regular file, or a stream (a picture in the cache).
struct MediaSource {
    std::shared_ptr<const UniqueFd> file;
    ComPtr<IStream> stream;
    std::uint64_t size = 0;
};

class MediaStreamer final : public StreamReadJob, public std::enable_shared_from_this<MediaStreamer> {
public:
    // Stream blocks never exceed the default; file blocks take the block size given.
    static constexpr std::size_t DefaultBlockSize = 65536;
    // The block size for files that the media server streams.
    static constexpr std::size_t FileBlockSize = std::size_t{2} << 20;
    // Blocks that one turn of a reader thread sends while the socket takes them at once.
    static constexpr int BlocksPerTurn = 8;

    // Answers the request: an error answer (ending the response) gives null; otherwise
    // the head went out and, for GET, the body is under way. The source must be open
    // and not empty (the caller answers 404 otherwise).
    static std::shared_ptr<MediaStreamer> Start(const std::shared_ptr<WebConnection>& connection,
                                                const HttpMessage& request, MediaSource source, std::string mimeType,
                                                StreamReader& reader, std::size_t blockSize = DefaultBlockSize);

    MediaStreamer(std::shared_ptr<WebConnection> connection, MediaSource source, std::string mimeType,
                  MediaRequestDecision decision, StreamReader& reader, std::size_t blockSize);

    // Queues the next block's read, or ends the response when no range is left. Does
    // nothing while a block is in flight (but the block's end then starts the next) or
    // once the answer has ended.
    void SendNext();
    // The reader thread's job: blocks and their sending, as far as the socket takes them.
    void RunRead() override;

private:
    struct PendingRange {
        ByteRange range;
        std::uint64_t sent = 0;
    };

    // What became of a block on the reader thread: it went out whole, so the next may
    // follow at once; or the job is done for now (waiting for room, queued on the
    // connection, ended or closed).
    enum class Step { Sent, Stopped };

    // Takes the next block under the lock, or ends the response when no range is left;
    // true when there is a block to read.
    bool TakeBlock();
    Step ReadAndSend();
    // The rest of the file block that the socket had no room for.
    Step SendPending();
    // The block left the streamer's hands; `whole`: it went out at once.
    void FinishBlock(bool whole);
    // The stream's bytes at the position, into the buffer; a negative count is an errno.
    long long ReadBlock(std::uint64_t position, std::size_t length);
    // Brings the file's range into the page cache, reading here what is not there yet.
    // The bytes ready from the position on (fewer at the file's end); a negative count
    // is an errno.
    long long CacheRange(std::uint64_t position, std::size_t length);
    Step Complete(std::uint64_t position, long long count);
    // Closes the connection: the answer cannot be completed.
    void Abort();

    std::shared_ptr<WebConnection> connection_;
    MediaSource source_;
    std::string mimeType_;
    MediaRequestDecision decision_;
    StreamReader& reader_;
    std::string boundary_;
    std::size_t blockSize_;
    // The reader thread that runs this request's steps.
    int lane_;
    std::vector<char> buffer_;

    mutable std::mutex lock_;
    std::deque<PendingRange> ranges_;
    std::uint64_t readPosition_ = 0;
    std::size_t readLength_ = 0;
    bool readInFlight_ = false;
    // SendNext came while a block was in flight.
    bool sendNextMissed_ = false;
    bool ended_ = false;
    // Reader thread only (one step of a request runs at a time).
    std::optional<FilePiece> pending_;
    std::unique_ptr<PageCacheProbe> cacheProbe_;
    // The connection's socket as file blocks are sent and waited for on it.
    UniqueFd sendHandle_;
};

// Opens a library file for streaming without blocking on a FIFO or a device: only a
// regular file that is not empty counts. False otherwise.
bool OpenMediaFile(const std::string& path, MediaSource& source);
