// Small services the engine asks of an open graph: the loading progress of a network
// source and the abort of its load, a single-frame step, the MPEG audio decoder, the
// first failure's name, the failure check of the Direct3D output, the seekable flag, the picture size, aspect and frame time, the
// source's header title and bit rate, a DVD navigator's graph, and the VMR-9 renderer's
// picture and presenter.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/filters/FrameConversion.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/DecoderInterfaces.h"
#include "platform/dshow/installed/WindowsMediaInterfaces.h"

#include <cstdlib>
#include <utility>

HRESULT MediaGraph::GetLoadProgress(int* percent)
{
    *percent = -1;
    if (!sourceFilter_)
        return S_OK;
    ComPtr<IWMReaderAdvanced2> reader;
    ComPtr<IAMOpenProgress> progress;
    if (SUCCEEDED(sourceFilter_.As(&reader))) {
        WMT_PLAY_MODE mode{};
        DWORD value = 0;
        QWORD bytes = 0;
        QWORD timeLeft = 0;
        if (FAILED(reader->GetPlayMode(&mode)))
            return S_OK;
        // A reader that reports no time left knows no progress, whatever percentage it gave.
        if (mode == WMT_PLAY_MODE_STREAMING && SUCCEEDED(reader->GetBufferProgress(&value, &timeLeft)))
            *percent = timeLeft != 0 ? static_cast<int>(value) : -1;
        else if (mode == WMT_PLAY_MODE_DOWNLOAD && SUCCEEDED(reader->GetDownloadProgress(&value, &bytes, &timeLeft)))
            *percent = timeLeft != 0 ? static_cast<int>(value) : -1;
    } else if (SUCCEEDED(sourceFilter_.As(&progress))) {
        LONGLONG total = 0;
        LONGLONG current = 0;
        if (SUCCEEDED(progress->QueryProgress(&total, &current)) && total > 0)
            *percent = static_cast<int>(current * 100 / total);
    }
    return S_OK;
}

void MediaGraph::AbortLoading()
{
    ComPtr<IBaseFilter> source;
    {
        std::lock_guard hold(loadingLock_);
        source = loadingSource_;
    }
    if (!source)
        return;
    ComPtr<IWMReaderAdvanced2> reader;
    ComPtr<IAMOpenProgress> progress;
    if (SUCCEEDED(source.As(&reader)))
        GetTraceLog().Error(reader->StopBuffering(), L"Failed to stop buffering");
    else if (SUCCEEDED(source.As(&progress)))
        GetTraceLog().Error(progress->AbortOperation(), L"Failed to abort the source's open");
}

void MediaGraph::StepFrame()
{
    OAFilterState state = State_Stopped;
    if (!mediaControl_ || mediaControl_->GetState(1000, &state) != S_OK || state != State_Paused)
        return;
    ComPtr<IVideoFrameStep> step;
    if (SUCCEEDED(mediaControl_.As(&step)))
        step->Step(1, nullptr);
}

void MediaGraph::FindFilterWithInterface(IMpegAudioDecoder** decoder)
{
    ComPtr<IEnumFilters> filters;
    if (!graphBuilder_ || FAILED(graphBuilder_->EnumFilters(filters.GetAddressOf())))
        return;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        if (SUCCEEDED(filter->QueryInterface(IMpegAudioDecoder::Iid, reinterpret_cast<void**>(decoder))))
            return;
    }
}

const wchar_t* MediaGraph::EnsureFailureName() const
{
    if (failures_.empty() || failures_.front().name.empty())
        return nullptr;
    return failures_.front().name.c_str();
}

bool MediaGraph::CheckFailure()
{
    ComPtr<IQualProp> quality;
    int frames = 0;
    if (!vmr9Renderer_ || FAILED(vmr9Renderer_.As(&quality)) || FAILED(quality->get_FramesDrawn(&frames)))
        return false;
    const int framesBefore = std::exchange(framesAtCheck_, frames);
    OAFilterState state = State_Stopped;
    if (paused_ || !mediaControl_ || FAILED(mediaControl_->GetState(0, &state)) || state != State_Running
        || frames != framesBefore)
        return false;
    GetTraceLog().Error(VFW_E_TIMEOUT, L"The video renderer drew no frame since the last check");
    failures_.insert(failures_.begin(), PlaybackFailure{4, L"", itemPath_, VFW_E_TIMEOUT});
    return true;
}

bool MediaGraph::IsSeekable() const
{
    DWORD capabilities = 0;
    return mediaSeeking_ && SUCCEEDED(mediaSeeking_->GetCapabilities(&capabilities))
        && (capabilities & AM_SEEKING_CanSeekAbsolute) != 0;
}

bool MediaGraph::GetPictureSize(long* width, long* height) const
{
    IPin* pin = videoInputPin_ ? videoInputPin_.Get() : videoPin_.Get();
    AM_MEDIA_TYPE type{};
    if (!pin || FAILED(pin->ConnectionMediaType(&type)))
        return false;
    const FrameGeometry geometry = GeometryOf(type);
    FreeMediaType(type);
    if (geometry.width == 0 || geometry.height == 0)
        return false;
    *width = std::abs(geometry.width);
    *height = std::abs(geometry.height);
    return true;
}

bool MediaGraph::GetSourceAspectRatio(float* ratio) const
{
    IPin* pin = videoInputPin_ ? videoInputPin_.Get() : videoPin_.Get();
    AM_MEDIA_TYPE type{};
    float aspect = 0;
    if (pin && SUCCEEDED(pin->ConnectionMediaType(&type))) {
        aspect = GeometryOf(type).aspect;
        FreeMediaType(type);
    }
    // The VMR-9's presenter knows the picture it was given.
    if (aspect == 0 && OutputKind() == 1 && rendererHook_ && rendererCookie_ != 0
        && FAILED(rendererHook_->GetAspectRatio(rendererCookie_, &aspect)))
        aspect = 0;
    if (aspect == 0)
        return false;
    *ratio = aspect;
    return true;
}

std::int64_t MediaGraph::AverageFrameDuration() const
{
    IPin* pin = videoInputPin_ ? videoInputPin_.Get() : videoPin_.Get();
    AM_MEDIA_TYPE type{};
    if (!pin || FAILED(pin->ConnectionMediaType(&type)))
        return 0;
    std::int64_t duration = 0;
    if (const VIDEOINFOHEADER* info = VideoInfoOf(type))
        duration = info->AvgTimePerFrame;
    else if (const VIDEOINFOHEADER2* info2 = VideoInfo2Of(type))
        duration = info2->AvgTimePerFrame;
    else if (const MPEG2VIDEOINFO* mpeg2 = Mpeg2VideoInfoOf(type))
        duration = mpeg2->hdr.AvgTimePerFrame;
    FreeMediaType(type);
    return duration;
}

void MediaGraph::GetStreamTitleAndBitrate(StreamHeaderInfo* info) const
{
    ComPtr<IWMHeaderInfo> header;
    if (!sourceFilter_ || FAILED(sourceFilter_.As(&header)))
        return;
    WORD stream = 0;
    WMT_ATTR_DATATYPE type{};
    WORD length = 0;
    if (SUCCEEDED(header->GetAttributeByName(&stream, L"Title", &type, nullptr, &length)) && type == WMT_TYPE_STRING
        && length >= sizeof(wchar_t)) {
        std::wstring title(length / sizeof(wchar_t), L'\0');
        if (SUCCEEDED(
                header->GetAttributeByName(&stream, L"Title", &type, reinterpret_cast<BYTE*>(title.data()), &length))) {
            title.resize(title.find(L'\0') == std::wstring::npos ? title.size() : title.find(L'\0'));
            info->title = title;
        }
    }
    DWORD bitRate = 0;
    length = sizeof(bitRate);
    stream = 0;
    const bool known =
        SUCCEEDED(header->GetAttributeByName(&stream, L"Bitrate", &type, reinterpret_cast<BYTE*>(&bitRate), &length))
        && type == WMT_TYPE_DWORD;
    info->bitRate = known ? bitRate : 0;
}

HRESULT MediaGraph::BuildDvdGraph(IBaseFilter* navigator)
{
    const HRESULT hr = RenderFromFilter(navigator);
    // Without the announcement the frame never lends the mixer its overlay output and
    // the video window keeps no place: the disc's picture stays black.
    if (SUCCEEDED(hr) && !Aborted())
        AnnounceOverlayMixer();
    return hr;
}

void MediaGraph::RefreshVideoAspect()
{
    if (!vmr9Renderer_ || OutputKind() != 1)
        return;
    if (!videoInputPin_)
        graph::FindInputPin(vmr9Renderer_.Get(), false, videoInputPin_);
    if (videoInputPin_)
        UpdateAspectRatio(videoInputPin_.Get());
}

void MediaGraph::UpdateAspectRatio(IPin* pin)
{
    if (!rendererHook_ || rendererCookie_ == 0)
        return;
    AM_MEDIA_TYPE type{};
    if (FAILED(pin->ConnectionMediaType(&type)))
        return;
    const FrameGeometry geometry = GeometryOf(type);
    FreeMediaType(type);
    if (geometry.aspect != 0)
        rendererHook_->SetVideoSize(rendererCookie_, std::abs(geometry.width), std::abs(geometry.height),
                                    geometry.aspect);
}

void MediaGraph::DetachVmr9Renderer()
{
    if (rendererHook_ && vmr9Renderer_ && rendererCookie_ != 0) {
        const HRESULT hr = rendererHook_->DetachRenderer(rendererCookie_);
        GetTraceLog().Error(hr, L"Failed to detach VMR9 renderer from its presenter");
    }
    rendererCookie_ = 0;
}
