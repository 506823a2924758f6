#pragma once
// "FFmpeg Audio Decoder": compressed sound in (the subtypes CodecMediaTypes.h types),
// 16-bit PCM out with the input's channels (at most eight) and rate, in WAVEFORMATEX,
// WAVEFORMATEXTENSIBLE with the channel mask above two channels.
//
// The first sound after the start or a flush takes the time FFmpeg gives its frame;
// later sound follows on from it sample by sample, unless a frame's own time is more
// than a frame away (a gap in the stream), which it then takes. A flush resets the
// decoder. Damaged packets are dropped; other FFmpeg failures end the stream with their
// error.
//
// For MPEG audio (layers 1 to 3) it answers IMpegAudioDecoder: a stream whose frames
// are marked dual channel (two independent mono channels) plays both channels
// (AM_MPEG_AUDIO_DUAL_MERGE, the default), or the left or the right one on both
// speakers.
#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/installed/AudioFrameConverter.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/dshow/installed/DecoderInterfaces.h"

#include <atomic>
#include <memory>
#include <vector>

class FfmpegAudioDecoder : public WithInterfaces<CTransformFilter, IMpegAudioDecoder> {
public:
    static constexpr CLSID Clsid = MakeGuid("3C1F1E62-94D2-4E57-A0B8-1B6C7E2D5F02");

    FfmpegAudioDecoder();
    ~FfmpegAudioDecoder() override;

    // IMpegAudioDecoder only while the input is MPEG audio.
    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

    // IMpegAudioDecoder: the dual-mono mode; the other settings are not offered.
    HRESULT get_FrequencyDivider(ULONG* divider) override;
    HRESULT put_FrequencyDivider(ULONG divider) override;
    HRESULT get_DecoderAccuracy(ULONG* accuracy) override;
    HRESULT put_DecoderAccuracy(ULONG accuracy) override;
    HRESULT get_Stereo(ULONG* stereo) override;
    HRESULT put_Stereo(ULONG stereo) override;
    HRESULT get_DecoderWordSize(ULONG* wordSize) override;
    HRESULT put_DecoderWordSize(ULONG wordSize) override;
    HRESULT get_IntegerDecode(ULONG* integerDecode) override;
    HRESULT put_IntegerDecode(ULONG integerDecode) override;
    HRESULT get_DualMode(ULONG* mode) override;
    HRESULT put_DualMode(ULONG mode) override;
    HRESULT get_AudioFormat(MPEG1WAVEFORMAT* format) override;

private:
    HRESULT DeliverFrames();
    // Places the frame on the time line: on from the sound before it, or at its own time.
    void PlaceFrame(const AVFrame& frame);
    void ApplyDualMode();
    HRESULT DeliverDecoded();
    void ResetDecoder();

    std::unique_ptr<CodecSession> session_;
    std::unique_ptr<AudioFrameConverter> converter_;
    AvFramePtr frame_;
    std::vector<BYTE> decoded_;
    bool mpegAudio_ = false;
    bool dualChannel_ = false;
    std::atomic<ULONG> dualMode_{AM_MPEG_AUDIO_DUAL_MERGE};
    // The time of the sound's first sample, and how many samples followed it.
    REFERENCE_TIME anchor_ = 0;
    std::int64_t samplesSinceAnchor_ = 0;
    bool anchored_ = false;
    bool discontinuity_ = true;
};
