/*
 * Opens a media file through FFmpeg and reads its duration, bit rate, sound and picture properties
 * and title once, up front. MediaFile::Open creates a State, has OpenMediaInput set it up, lets
 * FFmpeg examine the streams, picks the audio and video streams and passes them to ReadProperties.
 * State and properties then move into the MediaFile, which owns both. A stream index of -1 means
 * there is no such stream, and an unknown number is reported as 0.
 */
#include "platform/mediafile/MediaFile.h"

#include <climits>
#include <vector>

#include "platform/mediafile/AvResult.h"
#include "platform/mediafile/MediaFileState.h"
#include "platform/text/Utf.h"

namespace {

// Unknown (AV_NOPTS_VALUE), negative or overflowing durations are 0.
std::int64_t ToHundredNanoseconds(std::int64_t value, AVRational timeBase)
{
    if (value == AV_NOPTS_VALUE || value <= 0 || timeBase.num <= 0 || timeBase.den <= 0)
        return 0;
    // av_rescale_q gives INT64_MIN when the result does not fit, so the sign check below also
    // turns an overflow into 0.
    const std::int64_t converted = Ffmpeg().av_rescale_q(value, timeBase, kHundredNanoseconds);
    return converted > 0 ? converted : 0;
}

int ClampToInt(std::int64_t value)
{
    return value <= 0 ? 0 : value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Lossy and unknown codecs give 0, having no sample width of their own to report. The raw width
// comes first because the decoded format can be wider: 24-bit FLAC decodes into 32-bit samples but
// is reported as 24.
int BitsPerSample(const AVCodecParameters& codec)
{
    const AVCodecDescriptor* descriptor = Ffmpeg().avcodec_descriptor_get(codec.codec_id);
    if (!descriptor || (descriptor->props & AV_CODEC_PROP_LOSSY))
        return 0;
    if (codec.bits_per_raw_sample > 0)
        return codec.bits_per_raw_sample;
    if (codec.bits_per_coded_sample > 0)
        return codec.bits_per_coded_sample;
    return Ffmpeg().av_get_bytes_per_sample(static_cast<AVSampleFormat>(codec.format)) * 8;
}

// Cover art is a video stream to FFmpeg too; passing over it keeps a song with a cover from
// counting as video.
int FirstVideoStream(const AVFormatContext& format)
{
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        const AVStream& stream = *format.streams[index];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(index);
    }
    return -1;
}

MediaProperties ReadProperties(AVFormatContext& format, int audioStream, int videoStream)
{
    MediaProperties properties;
    properties.duration = ToHundredNanoseconds(format.duration, AV_TIME_BASE_Q);
    // When the container states no duration, the stream's own stands in, the video's before the
    // audio's, converted from that stream's time base.
    const int mainStream = videoStream >= 0 ? videoStream : audioStream;
    if (properties.duration == 0 && mainStream >= 0) {
        const AVStream& stream = *format.streams[mainStream];
        properties.duration = ToHundredNanoseconds(stream.duration, stream.time_base);
    }
    properties.bitRate = ClampToInt(format.bit_rate);
    if (audioStream >= 0) {
        const AVCodecParameters& audio = *format.streams[audioStream]->codecpar;
        if (properties.bitRate == 0)
            properties.bitRate = ClampToInt(audio.bit_rate);
        properties.sampleRate = ClampToInt(audio.sample_rate);
        properties.channels = ClampToInt(audio.ch_layout.nb_channels);
        properties.bitsPerSample = ClampToInt(BitsPerSample(audio));
    }
    if (videoStream >= 0) {
        AVStream* stream = format.streams[videoStream];
        const AVRational aspect = Ffmpeg().av_guess_sample_aspect_ratio(&format, stream, nullptr);
        const int width = ClampToInt(stream->codecpar->width);
        properties.height = ClampToInt(stream->codecpar->height);
        // The width is scaled to square pixels and the height kept: 720 with a sample aspect of
        // 16:15 becomes 768. An unknown aspect such as 0:1 leaves the stored width.
        properties.width =
            aspect.num > 0 && aspect.den > 0 ? ClampToInt(Ffmpeg().av_rescale(width, aspect.num, aspect.den)) : width;
    }
    if (const AVDictionaryEntry* title = Ffmpeg().av_dict_get(format.metadata, "title", nullptr, 0);
        title && title->value)
        properties.title = Utf8ToWide(title->value);
    return properties;
}

} // namespace

MediaFile::MediaFile(std::unique_ptr<State> state, MediaProperties properties)
        : state_(std::move(state)),
          properties_(std::move(properties))
{}

MediaFile::~MediaFile() = default;

HRESULT MediaFile::Open(std::wstring_view path, const MediaFileOptions& options, std::unique_ptr<MediaFile>* file)
{
    if (!file)
        return E_POINTER;
    auto state = std::make_unique<State>();
    state->timeout = options.deadline;
    state->StartOperation();
    HRESULT hr = OpenMediaInput(WideToUtf8(path), *state);
    if (FAILED(hr))
        return hr;
    AVFormatContext& format = *state->format;
    // Attached pictures (covers) need no decoding: their size is not asked for.
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        AVStream* stream = format.streams[index];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            stream->discard = AVDISCARD_ALL;
    }
    // A video's properties come from its headers and key frames: decoding the frames
    // between them would only measure the frame rate, which is not asked for.
    std::vector<AVDictionary*> decoderOptions(format.nb_streams, nullptr);
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        if (format.streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            Ffmpeg().av_dict_set(&decoderOptions[index], "skip_frame", "nokey", 0);
    }
    const int error = Ffmpeg().avformat_find_stream_info(&format, decoderOptions.data());
    // avformat_find_stream_info leaves the options it did not use in these dictionaries, which
    // stay ours. They are freed before the error check so that a failure does not leak them.
    for (AVDictionary*& options : decoderOptions)
        Ffmpeg().av_dict_free(&options);
    // An expired deadline takes precedence over the error code, since an interrupted read can
    // surface as some other FFmpeg error.
    if (error < 0)
        return state->Expired() ? E_ABORT : HResultFromAvError(error);
    state->audioStream = Ffmpeg().av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // av_find_best_stream reports a missing stream as a negative error code; storing -1 keeps one
    // value for "none".
    if (state->audioStream < 0)
        state->audioStream = -1;
    state->videoStream = options.audioOnly ? -1 : FirstVideoStream(format);
    MediaProperties properties = ReadProperties(format, state->audioStream, state->videoStream);
    *file = std::make_unique<MediaFile>(std::move(state), std::move(properties));
    return S_OK;
}

// Also false for a file with pictures that was opened with audioOnly.
bool MediaFile::HasVideo() const
{
    return state_->videoStream >= 0;
}
