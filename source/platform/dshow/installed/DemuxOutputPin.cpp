/*
 * Streams one demultiplexed stream downstream as media samples. On the worker thread
 * OnThreadStartPlay opens a segment, then each FillBuffer copies part of the pending packet and
 * calls TakePacket for a new one when nothing is left. TakePacket gets packets through NextPacket
 * from the shared DemuxPackets, filters them and works out their sample times. Start, stop and
 * rate are shared with the seeking calls and guarded by seekingLock_, while the pending packet and
 * the segment's rate are used by the streaming side without it.
 */
#include "platform/dshow/installed/DemuxOutputPin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/PlaybackRate.h"
#include "platform/dshow/installed/DemuxPackets.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"

namespace {

struct Payload {
    const BYTE* data;
    size_t size;
};

// What of a subtitle packet is its text: 3GPP text behind its 16-bit length, the
// dialogue text behind the eight fields of an ASS event; other text as it is.
Payload TextOf(AVCodecID codec, const AVPacket& packet)
{
    const BYTE* data = packet.data;
    const size_t size = packet.size > 0 ? static_cast<size_t>(packet.size) : 0;
    if (codec == AV_CODEC_ID_MOV_TEXT) {
        if (size < 2)
            return {data, 0};
        // The length is big-endian and capped at what the packet holds: bytes 00 05 in a 20-byte
        // packet give 5 bytes of text, and whatever follows the text is left out.
        const size_t length = std::min<size_t>((data[0] << 8) | data[1], size - 2);
        return {data + 2, length};
    }
    if (codec == AV_CODEC_ID_ASS || codec == AV_CODEC_ID_SSA) {
        size_t at = 0;
        // Stops just behind the eighth comma, so commas in the dialogue survive:
        // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you". With fewer commas the text comes out
        // empty and TakePacket skips the packet.
        for (int commas = 0; commas < 8 && at < size; ++at) {
            if (data[at] == ',')
                ++commas;
        }
        return {data + at, size - at};
    }
    return {data, size};
}

LONG BufferBytesFor(const GUID& majorType)
{
    if (majorType == MEDIATYPE_Video)
        return 4 * 1024 * 1024;
    if (majorType == MEDIATYPE_Audio)
        return 256 * 1024;
    return 64 * 1024;
}

} // namespace

DemuxOutputPin::DemuxOutputPin(FfmpegDemultiplexer& demux, std::wstring name, int stream, const CMediaType& type,
                               REFERENCE_TIME duration)
        : CSourceStream(demux, std::move(name)),
          CSourceSeeking(seekingSection_),
          demux_(demux),
          stream_(stream),
          type_(type)
{
    duration_ = stop_ = duration;
}

DemuxOutputPin::~DemuxOutputPin()
{
    Close();
}

HRESULT DemuxOutputPin::QueryInterface(REFIID riid, void** object)
{
    // IMediaSeeking comes from the second base class, which CSourceStream does not answer for, so
    // it is handled before passing the request on.
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

HRESULT DemuxOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
}

HRESULT DemuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The downstream request can raise these values but not lower them. The sizes granted are not
    // checked, because FillBuffer splits packets by each sample's own size.
    ALLOCATOR_PROPERTIES wanted{std::max<LONG>(request->cBuffers, 4),
                                std::max(request->cbBuffer, BufferBytesFor(type_.majortype)),
                                std::max<LONG>(request->cbAlign, 1), 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

REFERENCE_TIME DemuxOutputPin::Start()
{
    CriticalSectionLock lock(seekingLock_);
    return start_;
}

void DemuxOutputPin::SetStart(REFERENCE_TIME start)
{
    CriticalSectionLock lock(seekingLock_);
    start_ = start;
}

// The flush comes first: it releases a worker blocked in a downstream call, which otherwise could
// not answer the stop command.
void DemuxOutputPin::StopForSeek()
{
    DeliverBeginFlush();
    CallWorker(CMD_STOP);
}

// The flush has to end before the worker runs again, since downstream pins refuse samples while
// they are flushing.
void DemuxOutputPin::RestartAfterSeek()
{
    DeliverEndFlush();
    CallWorker(CMD_RUN);
}

HRESULT DemuxOutputPin::ChangeStart()
{
    return demux_.SeekFrom(*this);
}

void DemuxOutputPin::TakeRate(double rate)
{
    CriticalSectionLock lock(seekingLock_);
    rate_ = rate;
}

HRESULT DemuxOutputPin::SetRate(double rate)
{
    // Sample times are divided by the rate, so zero, infinity and NaN are refused; negative rates
    // go on to the demultiplexer.
    if (rate == 0 || !std::isfinite(rate))
        return E_INVALIDARG;
    return demux_.SetRate(rate);
}

HRESULT DemuxOutputPin::OnThreadStartPlay()
{
    // Drops what is left of a packet from before the seek, so the first FillBuffer starts with a
    // fresh one.
    pending_.reset();
    payloadLeft_ = 0;
    discontinuity_ = true;
    CriticalSectionLock lock(seekingLock_);
    segmentRate_ = rate_;
    // KeyFrameBefore looks for times strictly below its limit, so the extra unit lets a key frame
    // exactly at the start count.
    backwardBefore_ = start_ + 1;
    return DeliverNewSegment(start_, stop_, rate_);
}

HRESULT DemuxOutputPin::NextPacket(AvPacketPtr* packet)
{
    DemuxPackets& packets = demux_.Packets();
    if (segmentRate_ < 0)
        return packets.KeyFrameBefore(stream_, backwardBefore_, packet);
    const bool keyFramesOnly = segmentRate_ > 1 && type_.majortype == MEDIATYPE_Video;
    for (;;) {
        const HRESULT hr = packets.Next(stream_, packet);
        if (hr != S_OK || !keyFramesOnly || ((*packet)->flags & AV_PKT_FLAG_KEY))
            return hr;
    }
}

HRESULT DemuxOutputPin::TakePacket()
{
    DemuxPackets& packets = demux_.Packets();
    const bool video = type_.majortype == MEDIATYPE_Video;
    const AVCodecID codec = demux_.CodecOf(stream_);
    const bool backwards = segmentRate_ < 0;
    for (;;) {
        AvPacketPtr packet;
        const HRESULT hr = NextPacket(&packet);
        if (hr != S_OK)
            return hr;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        REFERENCE_TIME duration = 0;
        {
            CriticalSectionLock lock(seekingLock_);
            start = start_;
            stop = stop_;
            duration = duration_;
        }
        const std::int64_t timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        REFERENCE_TIME time = 0;
        const bool timed = packets.TimeOf(stream_, timestamp, &time);
        REFERENCE_TIME end = time;
        if (timed && packet->duration > 0)
            packets.TimeOf(stream_, timestamp + packet->duration, &end);
        // Moves the limit down to this key frame, so the next search finds an earlier one. It
        // happens before the packet can be skipped below, or the same frame would be found again.
        if (backwards)
            backwardBefore_ = time;
        // A stop set short of the end ends the stream there.
        if (timed && !backwards && stop < duration && time >= stop)
            return S_FALSE;
        // A packet with a length is dropped only if it ends by the start; one without is judged by
        // its own time. With the start at 10000000, audio from 9900000 to 10100000 is kept.
        if (timed && !video && (end > time ? end <= start : time < start))
            continue;
        const Payload payload = type_.majortype == MEDIATYPE_Text
            ? TextOf(codec, *packet)
            : Payload{packet->data, static_cast<size_t>(packet->size)};
        if (payload.size == 0)
            continue;
        // payload_ points into this packet's data, so pending_ has to keep it until FillBuffer has
        // copied the last byte.
        pending_ = std::move(packet);
        payload_ = payload.data;
        payloadLeft_ = payload.size;
        pendingTimed_ = timed;
        // Above normal speed the key frame at or before the start is shown at once.
        const REFERENCE_TIME offset =
            video && segmentRate_ > 1 ? std::max<REFERENCE_TIME>(time - start, 0) : time - start;
        // Backwards both the offset and the rate are negative, so sample times still rise: a key
        // frame 20000000 before the start at rate -2 gets 10000000. The length uses the absolute
        // rate to stay positive, and a packet without a duration counts as one unit long.
        pendingStart_ = TimeAtRate(offset, segmentRate_);
        pendingStop_ = pendingStart_ + TimeAtRate(std::max<REFERENCE_TIME>(end - time, 1), std::abs(segmentRate_));
        return S_OK;
    }
}

HRESULT DemuxOutputPin::FillBuffer(IMediaSample* sample)
{
    // TakePacket does not return an empty payload, so zero bytes left means that a new packet is
    // due. A 10 MiB packet in 4 MiB samples goes out as 4, 4 and 2 MiB.
    const bool first = payloadLeft_ == 0;
    if (first) {
        const HRESULT hr = TakePacket();
        if (hr != S_OK)
            return hr;
    }
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    const size_t length = std::min<size_t>(payloadLeft_, static_cast<size_t>(sample->GetSize()));
    std::memcpy(buffer, payload_, length);
    sample->SetActualDataLength(static_cast<LONG>(length));
    if (first && pendingTimed_) {
        sample->SetTime(&pendingStart_, &pendingStop_);
        // A sample that ends at or before the segment start is needed for decoding but not for
        // showing, such as one from -2000000 to -1600000.
        sample->SetPreroll(pendingStop_ <= 0);
    } else {
        // Samples are reused, so times and preroll left from an earlier packet have to be cleared.
        sample->SetTime(nullptr, nullptr);
        sample->SetPreroll(FALSE);
    }
    sample->SetSyncPoint(first && (pending_->flags & AV_PKT_FLAG_KEY) ? TRUE : FALSE);
    sample->SetDiscontinuity(discontinuity_);
    discontinuity_ = false;
    payload_ += length;
    payloadLeft_ -= length;
    if (payloadLeft_ == 0)
        pending_.reset();
    return S_OK;
}
