#include "Lumaro/graph/sources/QuickTimeWorker.h"

#include "Lumaro/graph/sources/QuickTimeChannelLayout.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr REFERENCE_TIME kHalfSecond = 5000000;
constexpr REFERENCE_TIME kOneSecond = 10000000;
constexpr REFERENCE_TIME kMaxLateness = 300000000;
constexpr int kMaxPictureSide = 16384;

struct QuickTimePixelFormat {
    GUID subtype;
    AVPixelFormat format;
    int bytesPerPixel;
};

constexpr QuickTimePixelFormat kQuickTimePixelFormats[] = {
    {MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 2},    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 2},
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, 4},      {MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 2},
    {MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 2},
};

std::uint64_t ChannelMaskOfLayout(const AVChannelLayout& layout)
{
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        return layout.u.mask;
    AVChannelLayout usual{};
    Ffmpeg().av_channel_layout_default(&usual, layout.nb_channels);
    const std::uint64_t mask = usual.order == AV_CHANNEL_ORDER_NATIVE ? usual.u.mask : 0;
    Ffmpeg().av_channel_layout_uninit(&usual);
    return mask;
}

} // namespace

QuickTimeWorker::QuickTimeWorker(std::wstring path, bool network, const std::atomic<bool>& abort)
        : path_(std::move(path)),
          network_(network),
          abort_(abort)
{}

QuickTimeWorker::~QuickTimeWorker()
{
    if (ThreadExists()) {
        Call(kQuickTimeClose);
        CAMThread::Close();
    }
}

HRESULT QuickTimeWorker::Open()
{
    if (!Create())
        return E_FAIL;
    return Call(kQuickTimeOpen);
}

DWORD QuickTimeWorker::ThreadProc()
{
    HRESULT opened = E_UNEXPECTED;
    if (GetRequest() == kQuickTimeOpen) {
        opened = OpenMovie();
        Reply(static_cast<DWORD>(opened));
    } else {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
    for (;;) {
        const DWORD request = GetRequest();
        if (request == kQuickTimeClose) {
            Close();
            Reply(S_OK);
            return 0;
        }
        if (FAILED(opened)) {
            Reply(static_cast<DWORD>(opened));
            continue;
        }
        HRESULT hr = E_NOTIMPL;
        switch (request) {
        case kQuickTimeDecodeVideo:
            hr = video_ ? DecodeVideo() : E_UNEXPECTED;
            break;
        case kQuickTimeFillAudio:
            hr = audioConverter_ ? FillAudio() : E_UNEXPECTED;
            break;
        case kQuickTimeSeekVideo:
            hr = video_ ? SeekVideo() : E_UNEXPECTED;
            break;
        case kQuickTimeSeekAudio:
            hr = audio_ ? SeekAudio() : E_UNEXPECTED;
            break;
        default:
            break;
        }
        Reply(static_cast<DWORD>(hr));
    }
}

HRESULT QuickTimeWorker::OpenMovie()
{
    HRESULT hr = QuickTimeTrack::Open(path_, network_, AVMEDIA_TYPE_VIDEO, abort_, &video_);
    if (FAILED(hr))
        return E_FAIL;
    if (video_) {
        const AVCodecParameters& picture = *video_->Stream().codecpar;
        const long pixels = static_cast<long>(picture.width) * picture.height;
        if (picture.width < 1 || picture.height < 1 || picture.width > kMaxPictureSide
            || picture.height > kMaxPictureSide || pixels * 4 > kQuickTimeMaxSampleBytes) {
            GetTraceLog().Error(E_FAIL, L"QuickTime source: the video track's picture size is refused");
            video_.reset();
        }
    }
    hr = QuickTimeTrack::Open(path_, network_, AVMEDIA_TYPE_AUDIO, abort_, &audio_);
    if (FAILED(hr))
        return E_FAIL;
    const QuickTimeTrack* any = video_ ? video_.get() : audio_.get();
    if (!any)
        return S_OK;
    info_.duration = any->MovieDuration();
    loadedShare_ = any->LoadedShare();
    if (video_) {
        const AVStream& stream = video_->Stream();
        info_.hasVideo = true;
        info_.width = stream.codecpar->width;
        info_.height = stream.codecpar->height;
        AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        info_.frameDuration = rate.num > 0 && rate.den > 0 ? Ffmpeg().av_rescale(10000000, rate.den, rate.num) : 400000;
        decoded_.reset(Ffmpeg().av_frame_alloc());
        if (!decoded_)
            return E_OUTOFMEMORY;
    }
    if (audio_) {
        const AVCodecContext& sound = audio_->Decoder();
        info_.hasAudio = true;
        info_.channels = sound.ch_layout.nb_channels;
        info_.rate = sound.sample_rate > 0 ? static_cast<DWORD>(sound.sample_rate) : 0;
        info_.layoutTag = QuickTimeLayoutTagOf(info_.channels, ChannelMaskOfLayout(sound.ch_layout));
        if (info_.layoutTag && info_.rate) {
            PcmLayout layout;
            layout.bitsPerSample = 16;
            layout.channels = static_cast<WORD>(info_.channels);
            layout.samplesPerSec = info_.rate;
            layout.channelMask = QuickTimeLayoutRowOf(info_.layoutTag)->mask;
            audioConverter_ = AudioFrameConverter::Create(layout);
        }
        if (!audioConverter_)
            info_.layoutTag = 0;
        if (!decoded_)
            decoded_.reset(Ffmpeg().av_frame_alloc());
        if (!decoded_)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool QuickTimeWorker::SetVideoFormat(const GUID& subtype, int width, int height)
{
    for (const QuickTimePixelFormat& format : kQuickTimePixelFormats) {
        if (format.subtype != subtype)
            continue;
        if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
            return false;
        pixelFormat_ = format.format;
        frame_.width = width;
        frame_.height = height;
        frame_.rowBytes = static_cast<long>(width) * format.bytesPerPixel;
        beginDecompression_ = true;
        return true;
    }
    return false;
}

void QuickTimeWorker::ReportLateness(REFERENCE_TIME lateness)
{
    std::lock_guard<std::mutex> lock(qualityLock_);
    if (lateness < lateness_ || lateness <= 0)
        risingReports_ = 0;
    else
        ++risingReports_;
    lateness_ = std::min(lateness, kMaxLateness);
}

HRESULT QuickTimeWorker::DecodeVideo()
{
    for (;;) {
        bool sync = false;
        const HRESULT read = video_->ReadSample(&sync);
        if (read == kQuickTimeNotLoaded || FAILED(read))
            return read;
        loadedShare_ = video_->LoadedShare();
        if (read == S_OK) {
            bool startsDropping = false;
            {
                std::lock_guard<std::mutex> lock(qualityLock_);
                if (sync) {
                    dropping_ = false;
                    lateness_ = 0;
                    risingReports_ = 0;
                }
                if (!dropping_ && ((risingReports_ > 3 && lateness_ > kHalfSecond) || lateness_ > kOneSecond))
                    startsDropping = dropping_ = true;
                if (dropping_) {
                    video_->SkipSample();
                    // The decoder starts afresh at the next sync sample.
                    if (startsDropping)
                        Ffmpeg().avcodec_flush_buffers(&video_->Decoder());
                    return kQuickTimeSkipped;
                }
            }
        }
        const HRESULT decoded = video_->Decode(decoded_.get());
        if (FAILED(decoded))
            return decoded;
        if (decoded == S_OK)
            return ConvertFrame(*decoded_);
        if (read == S_FALSE)
            return S_FALSE;
    }
}

HRESULT QuickTimeWorker::ConvertFrame(const AVFrame& decoded)
{
    if (pixelFormat_ == AV_PIX_FMT_NONE || decoded.width < 1 || decoded.height < 1)
        return E_UNEXPECTED;
    if (beginDecompression_) {
        try {
            frame_.pixels.assign(static_cast<std::size_t>(frame_.rowBytes) * frame_.height, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        scaler_.reset();
        beginDecompression_ = false;
    }
    // Made again when the decoded pictures change: a picture whose size changed
    // mid-stream is scaled to the connected size.
    if (!scaler_ || decoded.width != sourceWidth_ || decoded.height != sourceHeight_
        || decoded.format != sourceFormat_) {
        scaler_.reset(Ffmpeg().sws_getContext(decoded.width, decoded.height, static_cast<AVPixelFormat>(decoded.format),
                                              frame_.width, frame_.height, static_cast<AVPixelFormat>(pixelFormat_),
                                              SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler_)
            return E_FAIL;
        sourceWidth_ = decoded.width;
        sourceHeight_ = decoded.height;
        sourceFormat_ = decoded.format;
    }
    BYTE* planes[4] = {frame_.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(frame_.rowBytes), 0, 0, 0};
    if (Ffmpeg().sws_scale(scaler_.get(), decoded.data, decoded.linesize, 0, decoded.height, planes, strides) <= 0)
        return E_FAIL;
    const std::int64_t start = CodecSession::StartOf(decoded);
    frame_.start = start == kNoPacketTime ? frame_.end : video_->ToReferenceTime(start);
    const REFERENCE_TIME duration =
        decoded.pkt_duration > 0 ? video_->ToReferenceTime(decoded.pkt_duration) : info_.frameDuration;
    frame_.end = frame_.start + duration;
    frame_.sync = decoded.key_frame;
    Ffmpeg().av_frame_unref(decoded_.get());
    return S_OK;
}

HRESULT QuickTimeWorker::FillAudio()
{
    const std::size_t block = static_cast<std::size_t>(info_.channels) * 2;
    bool ended = false;
    while (audioPending_.size() < audioFramesWanted * block && !ended) {
        const HRESULT hr = DecodeAudio(&ended);
        if (hr != S_OK)
            return hr;
    }
    const std::size_t bytes = std::min(audioPending_.size(), audioFramesWanted * block) / block * block;
    if (bytes == 0)
        return S_FALSE;
    audioOut.resize(bytes / 2);
    std::memcpy(audioOut.data(), audioPending_.data(), bytes);
    audioPending_.erase(audioPending_.begin(), audioPending_.begin() + static_cast<std::ptrdiff_t>(bytes));
    audioOutStart = audioPendingStart_;
    if (audioPendingStart_ >= 0)
        audioPendingStart_ += static_cast<REFERENCE_TIME>(bytes / block) * 10000000 / info_.rate;
    return S_OK;
}

HRESULT QuickTimeWorker::DecodeAudio(bool* ended)
{
    bool sync = false;
    const HRESULT read = audio_->ReadSample(&sync);
    if (read == kQuickTimeNotLoaded || FAILED(read))
        return read;
    loadedShare_ = audio_->LoadedShare();
    for (;;) {
        const HRESULT decoded = audio_->Decode(decoded_.get());
        if (FAILED(decoded))
            return decoded;
        if (decoded == S_FALSE) {
            *ended = read == S_FALSE;
            // Frames of another rate than the track's leave a tail in the resampler.
            if (*ended && !audioConverter_->Drain(audioPending_))
                return E_FAIL;
            return S_OK;
        }
        const std::size_t before = audioPending_.size();
        if (!audioConverter_->Convert(*decoded_, audioPending_))
            return E_FAIL;
        const std::int64_t start = CodecSession::StartOf(*decoded_);
        Ffmpeg().av_frame_unref(decoded_.get());
        REFERENCE_TIME time = start == kNoPacketTime ? -1 : audio_->ToReferenceTime(start);
        if (time >= 0 && audioTrimUntil_ > time) {
            // After a seek the sound starts exactly at the time asked for.
            const std::size_t block = static_cast<std::size_t>(info_.channels) * 2;
            const auto early = static_cast<std::size_t>((audioTrimUntil_ - time) * info_.rate / 10000000) * block;
            const std::size_t cut = std::min(early, audioPending_.size() - before);
            audioPending_.erase(audioPending_.begin() + static_cast<std::ptrdiff_t>(before),
                                audioPending_.begin() + static_cast<std::ptrdiff_t>(before + cut));
            time += static_cast<REFERENCE_TIME>(cut / block) * 10000000 / info_.rate;
        }
        if (audioPending_.size() > before)
            audioTrimUntil_ = -1;
        if (before == 0 && audioPending_.size() > 0)
            audioPendingStart_ = time;
    }
}

HRESULT QuickTimeWorker::SeekVideo()
{
    {
        std::lock_guard<std::mutex> lock(qualityLock_);
        dropping_ = false;
        lateness_ = 0;
        risingReports_ = 0;
    }
    return video_->Seek(videoSeekTime);
}

HRESULT QuickTimeWorker::SeekAudio()
{
    audioPending_.clear();
    audioPendingStart_ = -1;
    audioTrimUntil_ = audioSeekTime;
    if (audioConverter_)
        audioConverter_->Reset();
    return audio_->Seek(audioSeekTime);
}

void QuickTimeWorker::Close()
{
    scaler_.reset();
    audioConverter_.reset();
    decoded_.reset();
    video_.reset();
    audio_.reset();
}
