#pragma once
// Interleaved PCM of one layout converted into another (sample format, channels with
// their speaker mask, rate) by libswresample, loaded with the other FFmpeg libraries.
// 24-bit samples, which FFmpeg has no format for, are widened to 32 bits first.
#include "platform/dshow/installed/PcmFormat.h"

#include <cstddef>
#include <memory>
#include <vector>

struct SwrContext;

// Appends to output the frames (of frameBytes each) a resampler still holds back, until
// it gives no more; false when the resampler fails. FFmpeg must be loaded.
bool AppendResamplerTail(SwrContext* context, std::size_t frameBytes, std::vector<BYTE>& output);

class PcmConverter {
public:
    // Null when FFmpeg cannot be loaded or cannot convert between the layouts (the
    // output never 24-bit).
    static std::unique_ptr<PcmConverter> Create(const PcmLayout& from, const PcmLayout& to);
    PcmConverter(SwrContext* context, const PcmLayout& from, const PcmLayout& to);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Converts the whole frames of the bytes (a partial frame at the end is dropped),
    // replacing output's contents; false when the conversion fails.
    bool Convert(const BYTE* input, std::size_t bytes, std::vector<BYTE>& output);
    // Gives the samples a rate conversion still holds back (at the end of the stream),
    // replacing output's contents; false when the conversion fails.
    bool Drain(std::vector<BYTE>& output);
    // Forgets the samples a rate conversion holds back (after a flush).
    void Reset();

    const PcmLayout& From() const { return from_; }
    const PcmLayout& To() const { return to_; }

private:
    SwrContext* context_;
    PcmLayout from_;
    PcmLayout to_;
    std::vector<BYTE> widened_;
};
