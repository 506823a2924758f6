// Decoded video on the Xcard: the card takes only compressed pictures, so the first
// uncompressed video of an item the card does not decode itself goes through the
// transcoder, made at the video's frame rate, whose output feeds the decoder's "Video In".
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/xcard/Transcoder.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"

void MediaGraph::ReadXcardFrameRate(const AM_MEDIA_TYPE& type)
{
    if (!type.pbFormat)
        return;
    REFERENCE_TIME perFrame = 0;
    if ((type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video)
        && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* format = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        perFrame = format->AvgTimePerFrame;
        interlaced_ = (format->dwInterlaceFlags & 1) != 0;
    } else if ((type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo)
               && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        perFrame = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    } else {
        return;
    }
    timeScale_ = kDefaultTimeScale;
    frameDuration_ = static_cast<std::uint32_t>(perFrame);
    // The engine imposes no rate of its own on the card: the stream's applies.
    if (perFrame != 0)
        frameTime_ = static_cast<double>(perFrame);
}

void MediaGraph::AddTranscoder()
{
    HRESULT hr = S_OK;
    ComPtr<Transcoder> transcoder = CreateTranscoder(nullptr, &hr, timeScale_, frameDuration_, interlaced_);
    if (!transcoder) {
        GetTraceLog().Error(E_OUTOFMEMORY, L"Failed to create Transcoder");
        return;
    }
    hr = graphBuilder_->AddFilter(transcoder.Get(), L"Transcoder");
    GetTraceLog().Error(hr, L"Failed to add Transcoder");
    if (SUCCEEDED(hr))
        transcoderFilter_ = transcoder;
}

bool MediaGraph::ConnectTranscoderToDecoder()
{
    if (transcoderFilter_) {
        ComPtr<IPin> input;
        if (FAILED(graph::FindInputPin(transcoderFilter_.Get(), false, input)) || !graph::IsConnected(input.Get())) {
            graphBuilder_->RemoveFilter(transcoderFilter_.Get());
            transcoderFilter_.Reset();
        }
    }
    if (transcoderFilter_) {
        ComPtr<IPin> output;
        const ComPtr<IPin> videoIn = graph::FindPinByName(xcardDecoder_.Get(), L"Video In");
        HRESULT hr = graph::FindOutputPin(transcoderFilter_.Get(), output);
        if (SUCCEEDED(hr))
            hr = videoIn ? graphBuilder_->ConnectDirect(output.Get(), videoIn.Get(), nullptr) : E_FAIL;
        GetTraceLog().Error(hr, L"Failed to connect Transcoder output to decoder input");
    }
    return XcardPinConnected(L"Video In");
}
