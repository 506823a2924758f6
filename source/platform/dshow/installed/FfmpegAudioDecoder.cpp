/*
 * Decodes compressed audio packets with FFmpeg and delivers them as 16-bit PCM. Receive sends a
 * packet to the codec session; DeliverFrames then pulls each finished frame, dates it in
 * PlaceFrame, converts it into decoded_, applies the dual channel choice and hands it out through
 * DeliverDecoded. Output times are anchor_ plus a count of delivered samples. The input type must
 * be set before the output type, because setting it drops the converter. ResetDecoder clears
 * codec, converter and anchor at the end of the stream and after a flush.
 */
#include "platform/dshow/installed/FfmpegAudioDecoder.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr REFERENCE_TIME kDecodedUnitsPerSecond = 10000000;
constexpr WORD kMaxOutputChannels = 8;

bool IsMpegAudio(const AM_MEDIA_TYPE& type)
{
    const AVCodecID codec = CodecOfMediaType(type);
    return codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3;
}

// Whether the MPEG audio frame header at the start of the packet marks dual channel.
bool IsDualChannel(const BYTE* bytes, long length)
{
    constexpr BYTE kDualChannelMode = 2;
    // The first 11 bits must be the sync pattern, and the top two bits of the fourth byte hold the
    // channel mode: 0x80 there gives 2, a match.
    return length >= 4 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && (bytes[3] >> 6) == kDualChannelMode;
}

REFERENCE_TIME SamplesToTime(std::int64_t samples, DWORD rate)
{
    // Multiplying first keeps the precision: 1152 samples at 48000 Hz give 240000 units, or 24 ms.
    // The rate must not be zero.
    return static_cast<REFERENCE_TIME>(samples * kDecodedUnitsPerSecond / rate);
}

} // namespace

FfmpegAudioDecoder::FfmpegAudioDecoder() : WithInterfaces(Clsid)
{}

FfmpegAudioDecoder::~FfmpegAudioDecoder() = default;

HRESULT FfmpegAudioDecoder::QueryInterface(REFIID riid, void** object)
{
    if (riid == IMpegAudioDecoder::Iid) {
        CriticalSectionLock lock(filterLock_);
        if (!input_->IsConnected() || !IsMpegAudio(input_->CurrentMediaType())) {
            if (object)
                *object = nullptr;
            return E_NOINTERFACE;
        }
    }
    return WithInterfaces::QueryInterface(riid, object);
}

HRESULT FfmpegAudioDecoder::CheckInputType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return type->majortype == MEDIATYPE_Audio && CodecSession::Accepts(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegAudioDecoder::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!input || !output)
        return E_POINTER;
    // The input is only checked for null: an output whose rate or channel count differs from it is
    // accepted and left to the converter.
    const std::optional<PcmLayout> to = PcmLayoutOf(*output);
    return to && !to->isFloat && to->bitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegAudioDecoder::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = input_->CurrentMediaType();
    const WAVEFORMATEX* wave = WaveFormatOf(input);
    if (!wave)
        return E_UNEXPECTED;
    PcmLayout layout;
    layout.bitsPerSample = 16;
    layout.channels = std::min(wave->nChannels, kMaxOutputChannels);
    layout.samplesPerSec = wave->nSamplesPerSec;
    // A mask for more than eight channels would name speakers the output does not have, so ten
    // input channels become eight with the default mask for eight.
    const DWORD mask = wave->nChannels <= kMaxOutputChannels ? SpeakerMaskOf(input) : 0;
    layout.channelMask = mask ? mask : DefaultChannelMask(layout.channels);
    return MakePcmType(layout, *type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT FfmpegAudioDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    CriticalSectionLock lock(receiveLock_);
    if (direction == PINDIR_INPUT) {
        // The output type has to be set again after this; until then Receive answers E_UNEXPECTED.
        converter_.reset();
        mpegAudio_ = IsMpegAudio(*type);
        HRESULT hr = CodecSession::Open(*type, &session_);
        if (FAILED(hr))
            return hr;
        if (!frame_)
            frame_.reset(Ffmpeg().av_frame_alloc());
        return frame_ ? S_OK : E_OUTOFMEMORY;
    }
    const std::optional<PcmLayout> to = PcmLayoutOf(*type);
    converter_ = to ? AudioFrameConverter::Create(*to) : nullptr;
    return converter_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegAudioDecoder::BreakConnect(PIN_DIRECTION direction)
{
    CriticalSectionLock lock(receiveLock_);
    // Losing either pin drops the converter, but the session depends on the input type alone and
    // survives a change of the output connection.
    converter_.reset();
    if (direction == PINDIR_INPUT)
        session_.reset();
    return S_OK;
}

HRESULT FfmpegAudioDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return DecidePcmBufferSize(allocator, request, output_->CurrentMediaType());
}

HRESULT FfmpegAudioDecoder::Receive(IMediaSample* sample)
{
    if (!session_ || !converter_)
        return E_UNEXPECTED;
    BYTE* bytes = nullptr;
    HRESULT hr = sample->GetPointer(&bytes);
    if (FAILED(hr))
        return hr;
    const long length = sample->GetActualDataLength();
    // Read from each packet, since the channel mode stands in every frame header and may change
    // within a stream.
    if (mpegAudio_)
        dualChannel_ = IsDualChannel(bytes, length);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // A sample without a time is marked as such rather than sent with time 0, which would pull its
    // sound back to the start.
    hr = session_->Send(bytes, length, SUCCEEDED(timed) ? start : kNoPacketTime);
    if (FAILED(hr))
        return hr;
    return DeliverFrames();
}

HRESULT FfmpegAudioDecoder::DeliverFrames()
{
    for (;;) {
        HRESULT hr = session_->Receive(frame_.get());
        // Any success code other than S_OK ends the loop normally, with no frame to deliver; a
        // failure goes to the caller.
        if (hr != S_OK)
            return SUCCEEDED(hr) ? S_OK : hr;
        // The frame is dated before its sound is delivered, because DeliverDecoded computes its
        // times from the anchor set here.
        PlaceFrame(*frame_);
        decoded_.clear();
        const bool converted = converter_->Convert(*frame_, decoded_);
        Ffmpeg().av_frame_unref(frame_.get());
        // A frame FFmpeg could not describe is dropped like a damaged packet.
        if (!converted)
            continue;
        ApplyDualMode();
        hr = DeliverDecoded();
        if (hr != S_OK)
            return hr;
    }
}

void FfmpegAudioDecoder::PlaceFrame(const AVFrame& frame)
{
    const std::int64_t own = CodecSession::StartOf(frame);
    const DWORD rate = converter_->To().samplesPerSec;
    // With the anchor at 0 and 48000 samples delivered at 48000 Hz, 10000000 is expected. A
    // 1152-sample frame lasts 240000, so one dated 10100000 simply follows on, while one dated
    // 10500000 sets a new anchor. Ignoring small differences keeps the output free of tiny gaps
    // and overlaps.
    const REFERENCE_TIME expected = anchor_ + SamplesToTime(samplesSinceAnchor_, rate);
    const REFERENCE_TIME frameLength =
        frame.sample_rate > 0 ? SamplesToTime(frame.nb_samples, static_cast<DWORD>(frame.sample_rate)) : 0;
    if (anchored_ && (own == kNoPacketTime || std::llabs(own - expected) <= frameLength))
        return;
    // A first frame without a time of its own starts the sound at 0.
    anchor_ = own != kNoPacketTime ? own : (anchored_ ? expected : 0);
    samplesSinceAnchor_ = 0;
    anchored_ = true;
}

void FfmpegAudioDecoder::ApplyDualMode()
{
    // Read once, so a put_DualMode call during the loop cannot mix two modes within one frame.
    const ULONG mode = dualMode_;
    if (!dualChannel_ || mode == AM_MPEG_AUDIO_DUAL_MERGE || converter_->To().channels != 2)
        return;
    // A stereo block is two bytes left, then two bytes right. Left mode copies bytes 0-1 over 2-3
    // and right mode copies 2-3 over 0-1, so both speakers play the chosen channel.
    const std::size_t copyFrom = mode == AM_MPEG_AUDIO_DUAL_LEFT ? 0 : 2;
    const std::size_t copyTo = 2 - copyFrom;
    for (std::size_t offset = 0; offset + 4 <= decoded_.size(); offset += 4)
        std::memcpy(&decoded_[offset + copyTo], &decoded_[offset + copyFrom], 2);
}

HRESULT FfmpegAudioDecoder::DeliverDecoded()
{
    const PcmLayout& to = converter_->To();
    const std::size_t block = to.BlockAlign();
    std::size_t offset = 0;
    while (offset < decoded_.size()) {
        ComPtr<IMediaSample> output;
        HRESULT hr = output_->GetDeliveryBuffer(output.GetAddressOf(), nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        hr = output->GetPointer(&target);
        if (FAILED(hr))
            return hr;
        const auto room = static_cast<std::size_t>(output->GetSize());
        // Each buffer takes whole blocks only: one of 4098 bytes with 4-byte blocks gets 4096, and
        // the rest goes into the next buffer.
        const std::size_t bytes = std::min(decoded_.size() - offset, room - room % block);
        // A buffer smaller than one block would never move offset on, and the loop would not end.
        if (bytes == 0)
            return E_FAIL;
        std::memcpy(target, decoded_.data() + offset, bytes);
        output->SetActualDataLength(static_cast<LONG>(bytes));
        const auto frames = static_cast<std::int64_t>(bytes / block);
        // Both ends are computed from the anchor, so each stop equals the next start and rounding
        // errors do not add up.
        REFERENCE_TIME start = anchor_ + SamplesToTime(samplesSinceAnchor_, to.samplesPerSec);
        REFERENCE_TIME stop = anchor_ + SamplesToTime(samplesSinceAnchor_ + frames, to.samplesPerSec);
        output->SetTime(&start, &stop);
        output->SetSyncPoint(TRUE);
        output->SetDiscontinuity(discontinuity_);
        output->SetPreroll(FALSE);
        discontinuity_ = false;
        samplesSinceAnchor_ += frames;
        offset += bytes;
        hr = output_->Deliver(output.Get());
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

HRESULT FfmpegAudioDecoder::EndOfStream()
{
    if (session_ && converter_) {
        HRESULT hr = session_->Drain();
        if (SUCCEEDED(hr))
            hr = DeliverFrames();
        // Frames resampled to the output's rate leave a tail in the resampler.
        decoded_.clear();
        // The codec is drained first, because its last frames still pass through the resampler.
        // The tail is skipped if downstream refused a sample or anything failed.
        if (hr == S_OK && converter_->Drain(decoded_)) {
            ApplyDualMode();
            hr = DeliverDecoded();
        }
        // A drained FFmpeg codec takes no more packets until it is reset, so this also prepares
        // for a following stream.
        ResetDecoder();
        if (FAILED(hr))
            return hr;
    }
    return CTransformFilter::EndOfStream();
}

HRESULT FfmpegAudioDecoder::EndFlush()
{
    {
        CriticalSectionLock lock(receiveLock_);
        ResetDecoder();
    }
    return CTransformFilter::EndFlush();
}

void FfmpegAudioDecoder::ResetDecoder()
{
    if (session_)
        session_->Reset();
    if (converter_)
        converter_->Reset();
    // samplesSinceAnchor_ can keep its old value: PlaceFrame sets it to 0 with the next anchor.
    anchored_ = false;
    discontinuity_ = true;
}

HRESULT FfmpegAudioDecoder::get_DualMode(ULONG* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = dualMode_;
    return S_OK;
}

HRESULT FfmpegAudioDecoder::put_DualMode(ULONG mode)
{
    if (mode != AM_MPEG_AUDIO_DUAL_MERGE && mode != AM_MPEG_AUDIO_DUAL_LEFT && mode != AM_MPEG_AUDIO_DUAL_RIGHT)
        return E_INVALIDARG;
    // Takes effect from the next frame that ApplyDualMode handles; sound already delivered is
    // unchanged.
    dualMode_ = mode;
    return S_OK;
}

HRESULT FfmpegAudioDecoder::get_FrequencyDivider(ULONG*)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::put_FrequencyDivider(ULONG)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::get_DecoderAccuracy(ULONG*)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::put_DecoderAccuracy(ULONG)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::get_Stereo(ULONG*)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::put_Stereo(ULONG)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::get_DecoderWordSize(ULONG*)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::put_DecoderWordSize(ULONG)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::get_IntegerDecode(ULONG*)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::put_IntegerDecode(ULONG)
{
    return E_NOTIMPL;
}

HRESULT FfmpegAudioDecoder::get_AudioFormat(MPEG1WAVEFORMAT*)
{
    return E_NOTIMPL;
}
