#pragma once
// Decoded sound frames (any of FFmpeg's sample formats, planar or interleaved, any
// channel layout and rate) into interleaved 16-bit PCM of one layout, by libswresample.
// The conversion is made again when the frames' format, layout or rate changes; a
// layout FFmpeg gives only as a channel count takes the usual speakers for it.
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/mediafile/AvHandles.h"

#include <memory>
#include <vector>

class AudioFrameConverter {
public:
    // Null for a layout that is not 16-bit PCM of 1 to 8 channels.
    static std::unique_ptr<AudioFrameConverter> Create(const PcmLayout& to);
    explicit AudioFrameConverter(const PcmLayout& to);
    ~AudioFrameConverter();
    AudioFrameConverter(const AudioFrameConverter&) = delete;
    AudioFrameConverter& operator=(const AudioFrameConverter&) = delete;

    // Appends the frame's samples to output; false when the frame cannot be converted.
    bool Convert(const AVFrame& frame, std::vector<BYTE>& output);
    // Appends the samples a rate conversion still holds back (at the end of the
    // stream); false when the conversion fails.
    bool Drain(std::vector<BYTE>& output);
    // Forgets the samples a rate conversion holds back (after a flush).
    void Reset();

    const PcmLayout& To() const { return to_; }

private:
    bool Prepare(const AVFrame& frame);

    PcmLayout to_;
    SwrContext* context_ = nullptr;
    int sourceFormat_ = -1;
    int sourceRate_ = 0;
    AVChannelLayout sourceLayout_{};
};
