/*
 * Turns the packets of one audio or video stream into uncompressed samples, pictures as YV12 or
 * RGB32 and sound as 16-bit PCM. Create opens a decoder for the stream, the formats on offer are
 * built from its compressed type, and selecting one makes the converter that each decoded frame
 * then passes through. Decode feeds a packet, collects the frames it yields and appends the
 * converted samples to the caller's vector, with times in 100-ns units. Nothing here takes a lock,
 * so format changes and decoding have to be serialized by the owner.
 */
#include "platform/media/WmReaderOutput.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/sound/DirectSound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr WORD kMaxChannels = 8;

// The channels of a DirectSound speaker configuration.
WORD ChannelsOfSpeakers(DWORD config)
{
    // Only the low byte names the layout; DirectSound packs the speaker geometry into higher bits,
    // which would otherwise defeat the match.
    switch (config & 0xFF) {
    case DSSPEAKER_MONO:
        return 1;
    case DSSPEAKER_SURROUND:
        return 4;
    case DSSPEAKER_5POINT1:
        return 6;
    case DSSPEAKER_7POINT1:
        return 8;
    default:
        return 2;
    }
}

} // namespace

// Null means the stream gets no output: it is neither sound nor video, has no media type or
// decoder, or yields no format to offer.
std::unique_ptr<WmReaderOutput> WmReaderOutput::Create(const AVStream& stream)
{
    const AVMediaType kind = stream.codecpar->codec_type;
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO)
        return nullptr;
    // FFmpeg presents embedded cover art as a video stream, which would otherwise become an output
    // of its own.
    if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
        return nullptr;
    StreamShape shape;
    shape.sampleAspect = stream.sample_aspect_ratio;
    shape.frameRate = stream.avg_frame_rate;
    CMediaType compressed;
    if (FAILED(MediaTypeOfStream(*stream.codecpar, shape, &compressed)))
        return nullptr;
    std::unique_ptr<CodecSession> codec;
    if (FAILED(CodecSession::Open(compressed, &codec)))
        return nullptr;
    auto output = std::make_unique<WmReaderOutput>(stream.index, compressed, std::move(codec));
    return output->formats_.empty() ? nullptr : std::move(output);
}

WmReaderOutput::WmReaderOutput(int streamIndex, const CMediaType& compressed, std::unique_ptr<CodecSession> codec)
        : streamIndex_(streamIndex),
          video_(compressed.majortype == MEDIATYPE_Video),
          compressed_(compressed),
          codec_(std::move(codec)),
          frame_(Ffmpeg().av_frame_alloc())
{
    BuildFormats();
    if (!formats_.empty())
        Select(formats_.front());
}

// An early return leaves the list empty or short, and Create refuses an output whose list is
// empty. The order matters, since the first entry becomes the default selection.
void WmReaderOutput::BuildFormats()
{
    formats_.clear();
    if (video_) {
        const BITMAPINFOHEADER* in = BitmapHeaderOf(compressed_);
        if (!in || in->biWidth <= 0 || in->biHeight == 0)
            return;
        const int width = static_cast<int>(in->biWidth);
        // A negative height marks a top-down picture, so -480 counts as 480 rows.
        const int height = static_cast<int>(std::labs(static_cast<long>(in->biHeight)));
        for (const bool yv12 : {true, false}) {
            const BITMAPINFOHEADER picture =
                PictureConverter::PictureHeader(yv12 ? MEDIASUBTYPE_YV12 : MEDIASUBTYPE_RGB32, width, height);
            CMediaType type(MEDIATYPE_Video);
            type.SetSubtype(yv12 ? MEDIASUBTYPE_YV12 : MEDIASUBTYPE_RGB32);
            type.SetSampleSize(picture.biSizeImage);
            type.SetTemporalCompression(FALSE);
            type.SetFormatType(FORMAT_VideoInfo);
            auto* header = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
            if (!header)
                return;
            header->AvgTimePerFrame = FrameTimeOf(compressed_);
            header->bmiHeader = picture;
            formats_.push_back(type);
        }
        return;
    }
    const WAVEFORMATEX* wave = WaveFormatOf(compressed_);
    if (!wave || wave->nChannels == 0 || wave->nSamplesPerSec == 0)
        return;
    PcmLayout layout;
    layout.bitsPerSample = 16;
    // Six-channel sound is offered as stereo unless discrete output is on; with it on and 5.1
    // speakers set, min(6, 8) and then min(6, 6) keep all six. Sources with fewer channels are
    // never widened.
    const WORD limit = discrete_ ? std::min(speakerChannels_, kMaxChannels) : WORD{2};
    layout.channels = std::min(wave->nChannels, limit);
    layout.samplesPerSec = wave->nSamplesPerSec;
    layout.channelMask = DefaultChannelMask(layout.channels);
    CMediaType type;
    if (MakePcmType(layout, type))
        formats_.push_back(type);
}

// The format block must match byte for byte over the offered length. A longer block still matches,
// its extra bytes ignored; a null one never does.
int WmReaderOutput::FindFormat(const AM_MEDIA_TYPE& type) const
{
    for (size_t index = 0; index < formats_.size(); ++index) {
        const CMediaType& format = formats_[index];
        if (format.majortype == type.majortype && format.subtype == type.subtype && format.formattype == type.formattype
            && format.cbFormat <= type.cbFormat && type.pbFormat
            && std::memcmp(format.pbFormat, type.pbFormat, format.cbFormat) == 0)
            return static_cast<int>(index);
    }
    return -1;
}

// An unknown type leaves the current selection and converter untouched. A known one replaces the
// converter, and with it any sound the old one still held.
HRESULT WmReaderOutput::Select(const AM_MEDIA_TYPE& type)
{
    const int index = FindFormat(type);
    if (index < 0)
        return E_INVALIDARG;
    selected_ = formats_[static_cast<size_t>(index)];
    picture_.reset();
    audio_.reset();
    if (video_) {
        const BITMAPINFOHEADER* header = BitmapHeaderOf(selected_);
        picture_ = PictureConverter::Create(selected_, static_cast<int>(header->biWidth),
                                            static_cast<int>(std::labs(static_cast<long>(header->biHeight))));
        return picture_ ? S_OK : E_INVALIDARG;
    }
    const std::optional<PcmLayout> layout = PcmLayoutOf(selected_);
    if (layout)
        audio_ = AudioFrameConverter::Create(*layout);
    return audio_ ? S_OK : E_INVALIDARG;
}

// For sound this rebuilds the offer and selects its first format, so a format chosen earlier is
// replaced. Video only stores the flag.
void WmReaderOutput::SetDiscreteOutput(bool enabled)
{
    discrete_ = enabled;
    if (video_)
        return;
    BuildFormats();
    if (!formats_.empty())
        Select(formats_.front());
}

void WmReaderOutput::SetSpeakerConfig(DWORD config)
{
    speakerChannels_ = ChannelsOfSpeakers(config);
    // Runs the rebuild with the flag unchanged, because the channel limit may have moved.
    SetDiscreteOutput(discrete_);
}

DWORD WmReaderOutput::MaxSampleSize() const
{
    if (video_)
        return picture_ ? static_cast<DWORD>(picture_->ImageBytes()) : 0;
    // A second of sound: more than any decoded frame holds.
    const WAVEFORMATEX* wave = WaveFormatOf(selected_);
    return wave ? wave->nAvgBytesPerSec : 0;
}

void WmReaderOutput::Reset()
{
    codec_->Reset();
    if (audio_)
        audio_->Reset();
}

// A null packet marks the end of the stream: the decoder is drained, then the resampler. A packet
// the decoder refuses adds no samples.
void WmReaderOutput::Decode(const AVPacket* packet, const AVRational& timeBase, std::vector<WmDecodedSample>& samples)
{
    if (!frame_)
        return;
    if (packet) {
        std::int64_t start = kNoPacketTime;
        // With a time base of 1/90000, a pts of 45000 becomes 5000000, half a second.
        if (packet->pts != AV_NOPTS_VALUE)
            start = Ffmpeg().av_rescale_q(packet->pts, timeBase, AVRational{1, 10000000});
        if (FAILED(codec_->Send(packet->data, packet->size, start)))
            return;
    } else if (FAILED(codec_->Drain())) {
        return;
    }
    // One packet may yield no frame or several, so the decoder is emptied before the next send.
    // The single frame is reused, its buffers released after each conversion.
    while (codec_->Receive(frame_.get()) == S_OK) {
        Convert(*frame_, samples);
        Ffmpeg().av_frame_unref(frame_.get());
    }
    if (!packet)
        AppendSoundTail(samples);
}

void WmReaderOutput::AppendSoundTail(std::vector<WmDecodedSample>& samples)
{
    // Frames of another rate than the stream's leave a tail in the resampler.
    WmDecodedSample tail;
    if (!audio_ || !audio_->Drain(tail.data) || tail.data.empty())
        return;
    // No frame carries a time for the tail, so it starts where the last converted sound ended.
    tail.time = soundEnd_;
    tail.duration = SoundDuration(tail.data.size());
    tail.cleanPoint = true;
    soundEnd_ += tail.duration;
    samples.push_back(std::move(tail));
}

// Needs audio_ to be set, which both callers check first. At 48000 Hz in 16-bit stereo, 4096 bytes
// are 1024 frames and last 213333 units, rounded down.
std::int64_t WmReaderOutput::SoundDuration(std::size_t bytes) const
{
    const PcmLayout& to = audio_->To();
    const auto frames = static_cast<std::int64_t>(bytes / to.BlockAlign());
    return frames * 10000000 / to.samplesPerSec;
}

void WmReaderOutput::Convert(const AVFrame& frame, std::vector<WmDecodedSample>& samples)
{
    WmDecodedSample sample;
    const std::int64_t start = CodecSession::StartOf(frame);
    // A frame without a time follows the previous sample in the vector: after one at 400000
    // lasting 400000 it gets 800000. Negative times are raised to 0, as OnSample takes an unsigned
    // time.
    sample.time = start == kNoPacketTime ? (samples.empty() ? 0 : samples.back().time + samples.back().duration)
                                         : std::max<std::int64_t>(start, 0);
    sample.cleanPoint = true;
    if (video_) {
        if (!picture_)
            return;
        sample.duration = FrameTimeOf(selected_);
        sample.data.resize(static_cast<size_t>(picture_->ImageBytes()));
        if (!picture_->Convert(frame, sample.data.data(), static_cast<long>(sample.data.size())))
            return;
    } else {
        // The converter may give no bytes for a frame; no empty sample is passed on and soundEnd_
        // stays put.
        if (!audio_ || !audio_->Convert(frame, sample.data) || sample.data.empty())
            return;
        sample.duration = SoundDuration(sample.data.size());
        soundEnd_ = sample.time + sample.duration;
    }
    samples.push_back(std::move(sample));
}
