#pragma once
// The packets of an open demuxer, handed out stream by stream. One lock guards the
// demuxer: whichever pin's thread needs a packet reads on, queueing the packets of the
// other delivered streams for their pins and dropping those of streams nobody takes.
// A queue that a stalled pin leaves growing is bounded (its oldest packets go first),
// so a file that interleaves badly cannot take all memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/dshow/core/Types.h"
#include "platform/mediafile/AvHandles.h"

class DemuxPackets {
public:
    static constexpr size_t kMaxQueuedPackets = 4096;
    static constexpr size_t kMaxQueuedBytes = 64 * 1024 * 1024;

    // Takes the open demuxer (format closed before io); beforeRead starts the deadline
    // of each blocking call.
    DemuxPackets(AvIoContextPtr io, AvFormatContextPtr format, std::function<void()> beforeRead);
    DemuxPackets(const DemuxPackets&) = delete;
    DemuxPackets& operator=(const DemuxPackets&) = delete;

    // Only before the pins stream.
    AVFormatContext& Format() { return *format_; }
    // The container's duration in 100-ns units; 0 unknown.
    REFERENCE_TIME Duration() const { return duration_; }
    // A packet's time in 100-ns units from the start of the file (the container's own
    // start time subtracted); false when it has none.
    bool TimeOf(int stream, std::int64_t timestamp, REFERENCE_TIME* time) const;

    // Which streams are delivered; the others' packets are dropped.
    void SetDelivered(int stream, bool delivered);
    // S_OK with the stream's next packet; S_FALSE at the end of the file, after a read
    // error (logged) or for a stream that is not delivered.
    HRESULT Next(int stream, AvPacketPtr* packet);
    // Moves to the key frames at or before the position (100-ns units from the start);
    // the queues are emptied.
    void Seek(REFERENCE_TIME position);
    // Backward play: S_OK with the stream's last key frame that starts before the time
    // (100-ns units from the start); S_FALSE when none does (the start of the file), for
    // a stream that is not delivered, or when the demuxer cannot seek or time the
    // stream. It seeks back from the time, further each round, and reads forwards to
    // the time; the queues are emptied and the place read to is left where it is.
    HRESULT KeyFrameBefore(int stream, REFERENCE_TIME before, AvPacketPtr* packet);

private:
    struct Queue {
        bool delivered = false;
        std::deque<AvPacketPtr> packets;
        size_t bytes = 0;
        bool trimmed = false;
    };

    void Push(Queue& queue, AvPacketPtr packet);
    // Under the lock: Seek's move; false when the demuxer could not seek.
    bool SeekLocked(REFERENCE_TIME position);
    // Under the lock, after a seek: reads to the stream's first packet decoded at or after
    // the time and keeps the last key frame before it in *found. False when a packet of
    // the stream has no time.
    bool ReadKeyFramesBefore(int stream, REFERENCE_TIME before, AvPacketPtr* found);

    std::mutex lock_;
    AvIoContextPtr io_;
    AvFormatContextPtr format_;
    std::function<void()> beforeRead_;
    std::vector<Queue> queues_;
    REFERENCE_TIME duration_ = 0;
    REFERENCE_TIME startTime_ = 0;
    bool ended_ = false;
};
