// A film's side-car subtitles: the subtitle file beside a local film (its name with a
// subtitle extension) drawn into the film's pictures by the subtitle filter, put in front
// of the filter that shows them.
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/SubtitleFilter.h"
#include "platform/fs/CompanionFile.h"

namespace {

// The subtitle file beside the film, by the extensions the filter reads; empty when none.
std::wstring SideCarSubtitleFile(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    const std::size_t dot = path.find_last_of(L'.');
    if (slash == std::wstring::npos || dot == std::wstring::npos || dot < slash)
        return {};
    const std::wstring folder = path.substr(0, slash + 1);
    const std::wstring stem = path.substr(slash + 1, dot - slash - 1);
    for (const wchar_t* extension : {L".srt", L".ass", L".ssa", L".sub"}) {
        std::wstring found;
        if (FindCompanionFile(folder, stem + extension, found))
            return found;
    }
    return {};
}

// The RGB32 type the upstream pin offers (the video decoder offers it after its planar
// pictures); false when it offers none.
bool OfferedRgb32(IPin* output, CMediaType* type)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(output->EnumMediaTypes(types.GetAddressOf())))
        return false;
    AM_MEDIA_TYPE* offered = nullptr;
    while (types->Next(1, &offered, nullptr) == S_OK) {
        const bool rgb = offered->majortype == MEDIATYPE_Video && offered->subtype == MEDIASUBTYPE_RGB32;
        if (rgb)
            *type = CMediaType(*offered);
        DeleteMediaType(offered);
        if (rgb)
            return true;
    }
    return false;
}

} // namespace

void MediaGraph::AddSideCarSubtitles(const std::wstring& path)
{
    IBaseFilter* shower = vmr9Renderer_ ? vmr9Renderer_.Get()
        : overlayMixer_                 ? overlayMixer_.Get()
                                        : videoRenderer_.Get();
    if (!shower || !graphBuilder_)
        return;
    const std::wstring file = SideCarSubtitleFile(path);
    if (file.empty())
        return;
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    CMediaType type;
    if (FAILED(graph::FindInputPin(shower, false, input)) || FAILED(input->ConnectedTo(output.GetAddressOf()))
        || FAILED(output->ConnectionMediaType(&type)))
        return;
    ComPtr<IBaseFilter> subtitle;
    ComPtr<ISubtitleSource> source;
    if (FAILED(CoCreateInstance(SubtitleFilter::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                reinterpret_cast<void**>(subtitle.GetAddressOf())))
        || FAILED(subtitle.As(&source)) || FAILED(source->LoadSubtitleFile(Bstr(file).Get())))
        return;
    // The filter draws into 32-bit RGB pictures only: planar pictures are taken in RGB32
    // when the upstream filter offers it too; any other picture goes on as it came.
    const ComPtr<IPin> subtitleIn = graph::FindPinByName(subtitle.Get(), L"In");
    const ComPtr<IPin> subtitleOut = graph::FindPinByName(subtitle.Get(), L"Out");
    CMediaType rgb = type;
    if (type.majortype != MEDIATYPE_Video || (type.subtype != MEDIASUBTYPE_RGB32 && !OfferedRgb32(output.Get(), &rgb))
        || !subtitleIn || !subtitleOut || FAILED(graphBuilder_->AddFilter(subtitle.Get(), L"Subtitle")))
        return;
    graph::DisconnectBothEnds(graphBuilder_.Get(), input.Get());
    HRESULT hr = graphBuilder_->ConnectDirect(output.Get(), subtitleIn.Get(), &rgb);
    if (SUCCEEDED(hr))
        hr = graphBuilder_->ConnectDirect(subtitleOut.Get(), input.Get(), &rgb);
    if (SUCCEEDED(hr))
        return;
    GetTraceLog().Error(hr, L"The side-car subtitles cannot be shown");
    graphBuilder_->RemoveFilter(subtitle.Get());
    graphBuilder_->ConnectDirect(output.Get(), input.Get(), &type);
}
