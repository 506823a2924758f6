/*
 * Runs interleaved PCM through one libswresample context, which the converter owns and frees in
 * its destructor. Create checks the layouts and sets the context up; Convert then turns whole
 * input frames into output frames, passing 24-bit input through a 32-bit scratch buffer. A rate
 * conversion keeps samples inside the context between calls, so calls follow the stream's order:
 * Drain fetches the rest at the end, and Reset discards it.
 */
#include "platform/dshow/installed/PcmConverter.h"

#include "platform/mediafile/FfmpegLibrary.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// These are FFmpeg's interleaved formats, not the planar ones, so one data pointer for each side
// is enough in swr_convert.
AVSampleFormat SampleFormatOf(const PcmLayout& layout)
{
    if (layout.isFloat)
        return layout.bitsPerSample == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
    switch (layout.bitsPerSample) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 16:
        return AV_SAMPLE_FMT_S16;
    default:
        // 24-bit input is widened to 32 bits before conversion.
        return AV_SAMPLE_FMT_S32;
    }
}

} // namespace

bool AppendResamplerTail(SwrContext* context, std::size_t frameBytes, std::vector<BYTE>& output)
{
    // A resampler's filter holds back far less than this many pieces.
    constexpr int kPieceFrames = 4096;
    constexpr int kMaxPieces = 64;
    const FfmpegApi& av = Ffmpeg();
    for (int piece = 0; piece < kMaxPieces; ++piece) {
        // Each pass grows output by a full piece and cuts it back to what arrived: with 4-byte
        // frames, 100 frames keep 400 of the 16384 bytes added.
        const std::size_t before = output.size();
        output.resize(before + kPieceFrames * frameBytes);
        uint8_t* out = output.data() + before;
        // Null input with a count of 0 makes swr_convert flush what it holds.
        const int converted = av.swr_convert(context, &out, kPieceFrames, nullptr, 0);
        output.resize(before + static_cast<std::size_t>(std::max(converted, 0)) * frameBytes);
        // 0 ends the tail normally; a negative count is an error, and the pieces appended before
        // it stay in output.
        if (converted <= 0)
            return converted == 0;
    }
    return true;
}

std::unique_ptr<PcmConverter> PcmConverter::Create(const PcmLayout& from, const PcmLayout& to)
{
    if (LoadFfmpeg() != S_OK || (!to.isFloat && to.bitsPerSample == 24) || from.channels == 0 || to.channels == 0)
        return nullptr;
    const FfmpegApi& av = Ffmpeg();
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    if (av.av_channel_layout_from_mask(&inLayout, ChannelMaskOf(from)) < 0
        || av.av_channel_layout_from_mask(&outLayout, ChannelMaskOf(to)) < 0)
        return nullptr;
    SwrContext* context = nullptr;
    const int made =
        av.swr_alloc_set_opts2(&context, &outLayout, SampleFormatOf(to), static_cast<int>(to.samplesPerSec), &inLayout,
                               SampleFormatOf(from), static_cast<int>(from.samplesPerSec), 0, nullptr);
    // The context has its own copies of the layouts by now.
    av.av_channel_layout_uninit(&inLayout);
    av.av_channel_layout_uninit(&outLayout);
    if (made < 0 || !context || av.swr_init(context) < 0) {
        av.swr_free(&context);
        return nullptr;
    }
    return std::make_unique<PcmConverter>(context, from, to);
}

PcmConverter::PcmConverter(SwrContext* context, const PcmLayout& from, const PcmLayout& to)
        : context_(context),
          from_(from),
          to_(to)
{}

PcmConverter::~PcmConverter()
{
    Ffmpeg().swr_free(&context_);
}

bool PcmConverter::Convert(const BYTE* input, std::size_t bytes, std::vector<BYTE>& output)
{
    output.clear();
    const std::size_t inBlock = from_.BlockAlign();
    const std::size_t frames = bytes / inBlock;
    if (frames == 0)
        return true;
    // FFmpeg takes the frame count as an int, so larger inputs are refused before the casts below.
    if (frames > INT_MAX / 8)
        return false;
    const BYTE* samples = input;
    if (!from_.isFloat && from_.bitsPerSample == 24) {
        // Each 3-byte little-endian sample becomes the top of a 32-bit one.
        const std::size_t count = frames * from_.channels;
        widened_.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            // A zero low byte keeps sign and scale: 0x123456, stored as 56 34 12, becomes 00 56 34
            // 12, which is 0x12345600.
            widened_[4 * i] = 0;
            std::memcpy(&widened_[4 * i + 1], input + 3 * i, 3);
        }
        samples = widened_.data();
    }
    const FfmpegApi& av = Ffmpeg();
    // An upper bound that counts samples held back from earlier calls too; output is cut to the
    // real number after the conversion.
    const int capacity = av.swr_get_out_samples(context_, static_cast<int>(frames));
    if (capacity < 0)
        return false;
    output.resize(static_cast<std::size_t>(capacity) * to_.BlockAlign());
    uint8_t* out = output.data();
    const uint8_t* in = samples;
    const int converted = av.swr_convert(context_, &out, capacity, &in, static_cast<int>(frames));
    if (converted < 0) {
        output.clear();
        return false;
    }
    output.resize(static_cast<std::size_t>(converted) * to_.BlockAlign());
    return true;
}

bool PcmConverter::Drain(std::vector<BYTE>& output)
{
    output.clear();
    return AppendResamplerTail(context_, to_.BlockAlign(), output);
}

void PcmConverter::Reset()
{
    // Initialising the context again keeps its options but drops its buffered samples.
    Ffmpeg().swr_init(context_);
}
