// The Xcard output's decoder in the graph and the picture path that feeds its video
// input when the item has no picture of its own (or when nothing plays).
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/xcard/NullFilter.h"
#include "Lumaro/graph/xcard/PictureEncoder.h"
#include "Lumaro/graph/xcard/PictureSource.h"
#include "common/ElevatedObjects.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/Codes.h"

namespace {

constexpr long kPalPictureLines = 576;
constexpr REFERENCE_TIME kPictureUnitsPerSecond = 10000000;

} // namespace

HRESULT MediaGraph::AddXcardDecoder()
{
    if (OutputKind() != 2)
        return S_OK;
    HRESULT hr = S_OK;
    if (!xcardDecoder_) {
        hr = CreateObjectWithHelperModule(CLSID_XcardDecoder, IBaseFilter::Iid,
                                          reinterpret_cast<void**>(xcardDecoder_.GetAddressOf()));
        GetTraceLog().Error(hr, L"Failed to create Xcard decoder");
    }
    if (SUCCEEDED(hr)) {
        hr = graphBuilder_->AddFilter(xcardDecoder_.Get(), L"SigmaDesigns Hardware Decoder");
        GetTraceLog().Error(hr, L"Failed to add Xcard decoder to filter graph");
    }
    // The decoder plays both sound and picture: no other renderer is added.
    audioRendererAdded_ = true;
    videoRendererAdded_ = true;
    return hr;
}

HRESULT MediaGraph::CreateXcardDecoderObject()
{
    xcardDecoder_.Reset();
    const HRESULT hr = CreateObjectWithHelperModule(CLSID_XcardDecoder, IBaseFilter::Iid,
                                                    reinterpret_cast<void**>(xcardDecoder_.GetAddressOf()));
    GetTraceLog().Error(hr, L"Failed to create Xcard decoder");
    return hr;
}

bool MediaGraph::XcardPinConnected(const wchar_t* name) const
{
    const ComPtr<IPin> pin = graph::FindPinByName(xcardDecoder_.Get(), name);
    return pin && graph::IsConnected(pin.Get());
}

HRESULT MediaGraph::BuildXcardPicturePath()
{
    // The TV's picture size for a still picture; its 576 lines are PAL's 25 pictures a
    // second, else NTSC's 30.
    long width = 0;
    long height = 0;
    host_->GetTvFrameSize(1, &width, &height);
    const std::uint32_t rate = height == kPalPictureLines ? 25 : 30;
    HRESULT hr = S_OK;
    const ComPtr<PictureSource> source =
        CreatePictureSource(nullptr, width, height, kPictureUnitsPerSecond / rate, &hr);
    if (!source)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    pictureSourceFilter_ = ComPtr<IBaseFilter>(source.Get());
    // The audio path's Null filter follows the picture: a seek restarts its clock and
    // the end of the sound ends it.
    if (xcardAudioHelper_)
        static_cast<NullFilter*>(xcardAudioHelper_.Get())->LinkPicturePin(source->Pin());

    const ComPtr<IPin> audioIn = graph::FindPinByName(xcardDecoder_.Get(), L"Audio In");
    ComPtr<IPin> upstreamAudio;
    if (audioIn)
        audioIn->ConnectedTo(upstreamAudio.GetAddressOf());
    const ComPtr<PictureEncoder> encoder = CreatePictureEncoder(nullptr, &hr, rate, 1, false, upstreamAudio.Get());
    if (!encoder)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;

    if (FAILED(hr = graphBuilder_->AddFilter(source.Get(), L"Picture Source"))
        || FAILED(hr = graphBuilder_->AddFilter(encoder.Get(), L"Picture Encoder")))
        return hr;
    const ComPtr<IPin> videoIn = graph::FindPinByName(xcardDecoder_.Get(), L"Video In");
    if (!source->Pin() || !videoIn)
        return VFW_E_NOT_FOUND;
    if (FAILED(hr = graphBuilder_->ConnectDirect(source->Pin(), &encoder->Input(), nullptr)))
        return hr;
    return graphBuilder_->ConnectDirect(&encoder->Output(), videoIn.Get(), nullptr);
}

void MediaGraph::UpdatePicture(PicturePainter& painter)
{
    if (pictureSourceFilter_)
        static_cast<PictureSource*>(pictureSourceFilter_.Get())->UpdatePicture(painter);
}
