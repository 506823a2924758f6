#pragma once
// One track of a QuickTime movie read through FFmpeg: its own demuxer over the local
// file or the network URL, so that each track reads and seeks apart from the other,
// and its decoder. Samples are read one at a time (ReadSample) and then decoded or
// skipped; frames come out in display order with times in 100-ns units.
#include "platform/dshow/core/Types.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/mediafile/AvHandles.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A read that the network has not yet brought in: wait and ask again.
inline constexpr HRESULT kQuickTimeNotLoaded = 256;
// A compressed sample larger than this ends the stream instead of being taken in.
inline constexpr int kQuickTimeMaxSampleBytes = 64 * 1024 * 1024;

class QuickTimeInput;

class QuickTimeTrack {
public:
    // Opens the movie (a network URL when `network`) and picks its first stream of the
    // kind, with a decoder for it. S_OK; S_FALSE when the movie has no such stream (or
    // none that FFmpeg decodes); E_ABORT once the abort flag is set; E_FAIL for a movie
    // that cannot be read.
    static HRESULT Open(const std::wstring& path, bool network, AVMediaType kind, const std::atomic<bool>& abort,
                        std::unique_ptr<QuickTimeTrack>* track);
    ~QuickTimeTrack();
    QuickTimeTrack(const QuickTimeTrack&) = delete;
    QuickTimeTrack& operator=(const QuickTimeTrack&) = delete;

    AVCodecContext& Decoder() { return session_->Context(); }
    const AVStream& Stream() const { return *stream_; }
    // The movie's duration in 100-ns units; 0 when the movie does not say (a live,
    // fragmented movie).
    REFERENCE_TIME MovieDuration() const;
    // How far the movie has been read, as a share of its bytes: 1 for a local file or a
    // network movie read to its end, 0 while the length is unknown.
    double LoadedShare() const;
    // A stream time in 100-ns units.
    REFERENCE_TIME ToReferenceTime(std::int64_t time) const;

    // Reads the track's next sample: S_OK with its sync flag, S_FALSE at the end of the
    // track, kQuickTimeNotLoaded, E_OUTOFMEMORY for a sample over the cap, E_FAIL.
    HRESULT ReadSample(bool* sync);
    // Decodes the sample read (or, after the end, what the decoder still holds) and
    // takes the next frame: S_OK, S_FALSE when the decoder needs another sample, or at
    // the end once it is drained; the failure otherwise.
    HRESULT Decode(AVFrame* frame);
    // Leaves the sample read undecoded; the decoder starts again at the next sync sample.
    void SkipSample();
    // Moves to the sync sample at or before the time (100-ns units) and forgets what
    // the decoder holds.
    HRESULT Seek(REFERENCE_TIME time);

private:
    QuickTimeTrack(std::unique_ptr<QuickTimeInput> input, AVStream* stream, std::unique_ptr<CodecSession> session);

    std::unique_ptr<QuickTimeInput> input_;
    AVStream* stream_;
    std::unique_ptr<CodecSession> session_;
    AvPacketPtr packet_;
    bool sampleHeld_ = false;
    bool ended_ = false;
    bool drained_ = false;
};
