/*
 * Reads packets from one FFmpeg demuxer and shares them out to the threads of several pins. Next
 * serves a stream from its queue and otherwise reads on, filling the queues of the delivered
 * streams until its own has a packet. Seek and KeyFrameBefore both move the demuxer through
 * SeekLocked, which empties the queues of all streams. The queues, the read position and ended_
 * are used under lock_, which is not recursive, so the public methods take it and the private
 * helpers rely on it being held.
 */
#include "platform/dshow/installed/DemuxPackets.h"

#include <algorithm>
#include <string>

#include "platform/mediafile/MediaLog.h"

namespace {
constexpr AVRational kHundredNanosecondUnits = {1, 10000000};
// A tenth of a second.
constexpr REFERENCE_TIME kFirstStepBack = 1000000;
}

DemuxPackets::DemuxPackets(AvIoContextPtr io, AvFormatContextPtr format, std::function<void()> beforeRead)
        : io_(std::move(io)),
          format_(std::move(format)),
          beforeRead_(std::move(beforeRead)),
          queues_(format_->nb_streams)
{
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        duration_ = Ffmpeg().av_rescale_q(format_->duration, AV_TIME_BASE_Q, kHundredNanosecondUnits);
    // Kept in 100-ns units like the duration: a start_time of 1400000 microseconds becomes
    // 14000000. TimeOf subtracts it and SeekLocked adds it back.
    if (format_->start_time != AV_NOPTS_VALUE && format_->start_time > 0)
        startTime_ = Ffmpeg().av_rescale_q(format_->start_time, AV_TIME_BASE_Q, kHundredNanosecondUnits);
}

// With a time base of 1/90000 and a startTime_ of 14000000, timestamp 216000 is 24000000 and gives
// 10000000, one second into the file. A timestamp before the container's start gives a negative
// time. KeyFrameBefore gets here with lock_ held, so this must not take it.
bool DemuxPackets::TimeOf(int stream, std::int64_t timestamp, REFERENCE_TIME* time) const
{
    if (timestamp == AV_NOPTS_VALUE)
        return false;
    const AVRational base = format_->streams[stream]->time_base;
    if (base.num <= 0 || base.den <= 0)
        return false;
    *time = Ffmpeg().av_rescale_q(timestamp, base, kHundredNanosecondUnits) - startTime_;
    return true;
}

void DemuxPackets::SetDelivered(int stream, bool delivered)
{
    std::lock_guard hold(lock_);
    Queue& queue = queues_[static_cast<size_t>(stream)];
    queue.delivered = delivered;
    // Without a pin to take them, packets already queued would only hold memory.
    if (!delivered) {
        queue.packets.clear();
        queue.bytes = 0;
    }
}

// Keeps bytes equal to the sum of the queued packet sizes. A single packet above the byte limit is
// dropped itself, which leaves the queue empty and ends the loop. trimmed stays set, so the
// overflow is logged once per stream.
void DemuxPackets::Push(Queue& queue, AvPacketPtr packet)
{
    queue.bytes += static_cast<size_t>(packet->size);
    queue.packets.push_back(std::move(packet));
    while (queue.packets.size() > kMaxQueuedPackets || queue.bytes > kMaxQueuedBytes) {
        queue.bytes -= static_cast<size_t>(queue.packets.front()->size);
        queue.packets.pop_front();
        if (!queue.trimmed)
            SendToMediaLog("FFmpeg Demultiplexer: a stream's queue overflowed, packets dropped");
        queue.trimmed = true;
    }
}

HRESULT DemuxPackets::Next(int stream, AvPacketPtr* packet)
{
    std::lock_guard hold(lock_);
    Queue& wanted = queues_[static_cast<size_t>(stream)];
    for (;;) {
        if (!wanted.delivered)
            return S_FALSE;
        if (!wanted.packets.empty()) {
            *packet = std::move(wanted.packets.front());
            wanted.packets.pop_front();
            wanted.bytes -= static_cast<size_t>((*packet)->size);
            return S_OK;
        }
        // Tested after the queue, so packets read before the end are still handed out. Only a seek
        // clears ended_.
        if (ended_)
            return S_FALSE;
        AvPacketPtr read(Ffmpeg().av_packet_alloc());
        if (!read)
            return E_OUTOFMEMORY;
        beforeRead_();
        const int error = Ffmpeg().av_read_frame(format_.get(), read.get());
        if (error < 0) {
            if (error != AVERROR_EOF)
                SendToMediaLog("FFmpeg Demultiplexer: reading ended with error " + std::to_string(error));
            ended_ = true;
            continue;
        }
        // The queues are sized once in the constructor, so packets of a stream that appears later
        // in the file have no queue and are skipped.
        if (read->stream_index < 0 || static_cast<size_t>(read->stream_index) >= queues_.size())
            continue;
        Queue& queue = queues_[static_cast<size_t>(read->stream_index)];
        if (queue.delivered)
            Push(queue, std::move(read));
    }
}

void DemuxPackets::Seek(REFERENCE_TIME position)
{
    std::lock_guard hold(lock_);
    SeekLocked(position);
}

bool DemuxPackets::SeekLocked(REFERENCE_TIME position)
{
    for (Queue& queue : queues_) {
        queue.packets.clear();
        queue.bytes = 0;
    }
    ended_ = false;
    // Stream -1 makes av_seek_frame expect microseconds on the container's own clock: position
    // 10000000 with a startTime_ of 14000000 becomes 2400000.
    const std::int64_t target = Ffmpeg().av_rescale_q(std::max<REFERENCE_TIME>(position, 0) + startTime_,
                                                      kHundredNanosecondUnits, AV_TIME_BASE_Q);
    beforeRead_();
    if (Ffmpeg().av_seek_frame(format_.get(), -1, target, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    // The second attempt may land on a frame that is not a key frame. It is another blocking call,
    // so it gets a deadline of its own.
    beforeRead_();
    if (Ffmpeg().av_seek_frame(format_.get(), -1, target, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    SendToMediaLog("FFmpeg Demultiplexer: seek failed");
    return false;
}

HRESULT DemuxPackets::KeyFrameBefore(int stream, REFERENCE_TIME before, AvPacketPtr* packet)
{
    std::lock_guard hold(lock_);
    // Times count from the start of the file, so nothing can lie before 0; backward play ends here
    // once it has shown the frame at 0.
    if (!queues_[static_cast<size_t>(stream)].delivered || before <= 0)
        return S_FALSE;
    // Far enough back for most seeks to land before the time at once; each miss (the
    // container seeks by decoding times, or the key frames lie far apart) doubles it.
    REFERENCE_TIME back = kFirstStepBack;
    for (;;) {
        const REFERENCE_TIME target = std::max<REFERENCE_TIME>(before - back, 0);
        AvPacketPtr found;
        if (!SeekLocked(target) || !ReadKeyFramesBefore(stream, before, &found))
            return S_FALSE;
        if (found) {
            *packet = std::move(found);
            return S_OK;
        }
        if (target == 0)
            return S_FALSE;
        // For a time of 50000000 the targets are 49000000, 48000000, 46000000, 42000000, 34000000,
        // 18000000 and then 0. Past half the time the step jumps to all of it, so the last round
        // searches from the start of the file.
        back = back > before / 2 ? before : back * 2;
    }
}

// A later match replaces an earlier one, so *found ends up with the last key frame before the
// time. True with *found empty means that the seek landed too late, and KeyFrameBefore goes
// further back.
bool DemuxPackets::ReadKeyFramesBefore(int stream, REFERENCE_TIME before, AvPacketPtr* found)
{
    for (;;) {
        AvPacketPtr read(Ffmpeg().av_packet_alloc());
        if (!read)
            return false;
        beforeRead_();
        // The end of the file or a read error ends the search with whatever key frame was found so
        // far.
        if (Ffmpeg().av_read_frame(format_.get(), read.get()) < 0)
            return true;
        if (read->stream_index != stream)
            continue;
        // Decoding times only grow: once one reaches the time, no key frame shown before
        // it can follow.
        const std::int64_t shown = read->pts != AV_NOPTS_VALUE ? read->pts : read->dts;
        // Each time stands in for the other when one is missing; a packet with neither makes
        // TimeOf fail and stops the search.
        const std::int64_t decoded = read->dts != AV_NOPTS_VALUE ? read->dts : read->pts;
        REFERENCE_TIME shownAt = 0;
        REFERENCE_TIME decodedAt = 0;
        if (!TimeOf(stream, shown, &shownAt) || !TimeOf(stream, decoded, &decodedAt))
            return false;
        if ((read->flags & AV_PKT_FLAG_KEY) && shownAt < before)
            *found = std::move(read);
        else if (decodedAt >= before)
            return true;
    }
}
