/*
 * Turns decoded sound frames into 16-bit interleaved PCM appended to the caller's buffer. Create
 * checks the output layout and loads FFmpeg, which the other methods then use without checking.
 * Convert calls Prepare for each frame, which keeps the current context while the source is
 * unchanged and builds a new one otherwise. Drain and Reset work on that same context.
 */
#include "platform/dshow/installed/AudioFrameConverter.h"

#include "platform/dshow/installed/PcmConverter.h"

namespace {

// Bounds on what a frame may claim, checked before its numbers reach libswresample; the first is
// 1048576 samples per channel.
constexpr int kMaxFrameSamples = 1 << 20;
constexpr int kMaxFrameChannels = 64;
constexpr int kMaxFrameRate = 768000;

} // namespace

std::unique_ptr<AudioFrameConverter> AudioFrameConverter::Create(const PcmLayout& to)
{
    if (to.isFloat || to.bitsPerSample != 16 || to.channels < 1 || to.channels > 8 || to.samplesPerSec == 0
        || LoadFfmpeg() != S_OK)
        return nullptr;
    return std::make_unique<AudioFrameConverter>(to);
}

AudioFrameConverter::AudioFrameConverter(const PcmLayout& to) : to_(to)
{}

AudioFrameConverter::~AudioFrameConverter()
{
    Ffmpeg().swr_free(&context_);
    Ffmpeg().av_channel_layout_uninit(&sourceLayout_);
}

bool AudioFrameConverter::Prepare(const AVFrame& frame)
{
    const FfmpegApi& av = Ffmpeg();
    const int channels = frame.ch_layout.nb_channels;
    if (frame.format < 0 || channels < 1 || channels > kMaxFrameChannels || frame.sample_rate < 1
        || frame.sample_rate > kMaxFrameRate || frame.nb_samples < 0 || frame.nb_samples > kMaxFrameSamples)
        return false;
    AVChannelLayout layout{};
    // Only the native order describes its speakers by a mask; in the other orders that field does
    // not hold one, so the default for the count is used.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av.av_channel_layout_from_mask(&layout, frame.ch_layout.u.mask);
    else
        av.av_channel_layout_default(&layout, channels);
    // A null context never counts as the same, so after a failed build the next frame tries again.
    const bool same = context_ && frame.format == sourceFormat_ && frame.sample_rate == sourceRate_
        && layout.nb_channels == sourceLayout_.nb_channels && layout.order == sourceLayout_.order
        && layout.u.mask == sourceLayout_.u.mask;
    if (same) {
        av.av_channel_layout_uninit(&layout);
        return true;
    }
    av.swr_free(&context_);
    av.av_channel_layout_uninit(&sourceLayout_);
    // The plain assignment hands the layout over to the member, so the local one must not be
    // uninitialised as well.
    sourceLayout_ = layout;
    sourceFormat_ = frame.format;
    sourceRate_ = frame.sample_rate;
    AVChannelLayout outLayout{};
    if (av.av_channel_layout_from_mask(&outLayout, ChannelMaskOf(to_)) < 0)
        return false;
    const int made = av.swr_alloc_set_opts2(&context_, &outLayout, AV_SAMPLE_FMT_S16,
                                            static_cast<int>(to_.samplesPerSec), &sourceLayout_,
                                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av.av_channel_layout_uninit(&outLayout);
    if (made < 0 || !context_ || av.swr_init(context_) < 0) {
        // swr_free also nulls context_, so a half-made context is not taken for a usable one
        // later.
        av.swr_free(&context_);
        return false;
    }
    return true;
}

bool AudioFrameConverter::Convert(const AVFrame& frame, std::vector<BYTE>& output)
{
    if (!Prepare(frame))
        return false;
    if (frame.nb_samples == 0)
        return true;
    const FfmpegApi& av = Ffmpeg();
    // An upper bound that includes samples held back earlier. With 4-byte frames, a capacity of
    // 1200 grows output by 4800 bytes, and 1100 converted frames cut that to 4400.
    const int capacity = av.swr_get_out_samples(context_, frame.nb_samples);
    if (capacity < 0)
        return false;
    const std::size_t block = to_.BlockAlign();
    const std::size_t before = output.size();
    output.resize(before + static_cast<std::size_t>(capacity) * block);
    // Taken after the resize, which may move the buffer.
    uint8_t* out = output.data() + before;
    const int converted =
        av.swr_convert(context_, &out, capacity, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        // Drops the unused space but keeps what earlier frames appended.
        output.resize(before);
        return false;
    }
    output.resize(before + static_cast<std::size_t>(converted) * block);
    return true;
}

bool AudioFrameConverter::Drain(std::vector<BYTE>& output)
{
    // Without a context no samples are held back, which counts as success.
    return !context_ || AppendResamplerTail(context_, to_.BlockAlign(), output);
}

void AudioFrameConverter::Reset()
{
    // Initialising the context again clears its buffered samples and keeps its settings, so
    // Prepare can go on using it.
    if (context_)
        Ffmpeg().swr_init(context_);
}
