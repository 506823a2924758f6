// The engine's side of the picture geometry: it gathers the screen, the output, the
// source and the user's choices, computes the geometry and hands it to the renderer
// of the display method in use.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PictureGeometry.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/window/WindowPosition.h"

namespace {

ComPtr<IBasicVideo> BasicVideoOf(IUnknown* object)
{
    ComPtr<IBasicVideo> video;
    if (object)
        object->QueryInterface(IBasicVideo::Iid, reinterpret_cast<void**>(video.GetAddressOf()));
    return video;
}

// The Overlay Mixer must not correct the shape itself: the engine does.
void StretchOverlayMixer(IBaseFilter* mixer)
{
    ComPtr<IPin> pin;
    ComPtr<IMixerPinConfig2> config;
    if (mixer && SUCCEEDED(mixer->FindPin(L"Input0", pin.GetAddressOf()))
        && SUCCEEDED(pin->QueryInterface(IMixerPinConfig2::Iid, reinterpret_cast<void**>(config.GetAddressOf()))))
        config->SetAspectRatioMode(AM_ARMODE_STRETCHED);
}

} // namespace

void PlaybackEngine::RecomputePictureGeometry()
{
    MediaGraph* graph = PictureGraph();
    if (graph == nullptr)
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();

    ComPtr<IBasicVideo> video;
    if (displayMethod_ == osmOverlay) {
        video = BasicVideoOf(graph->VideoRendererFilter());
        StretchOverlayMixer(graph->OverlayMixerFilter());
    } else if (displayMethod_ == osmXcard) {
        video = BasicVideoOf(XcardDecoderObject().Get());
    }

    PictureGeometryInput input;
    if (displayMethod_ == osmVMR9) {
        // The frame places a VMR9 renderer's picture once the renderer is its stream;
        // until then its size is unknown and nothing changes.
        if (graph->Vmr9Renderer() == nullptr || frame_ == nullptr || graph->RendererCookie() == 0
            || FAILED(frame_->GetStreamVideoSize(graph->RendererCookie(), &input.sourceWidth, &input.sourceHeight)))
            return;
    } else if (!video || FAILED(video->GetVideoSize(&input.sourceWidth, &input.sourceHeight))) {
        return;
    }

    if (frame_) {
        frame_->GetScaledAspectRatio(&input.screenAspect);
        input.videoAdjust = frame_->IsFullScreen() != 0;
    }
    // A still picture fills the screen's safe area as it is.
    if (frame_ && xcardAspectSource_ != 0)
        frame_->GetVideoOverscanFractions(&input.overscanLeft, &input.overscanTop, &input.overscanRight,
                                          &input.overscanBottom);
    if (displayMethod_ == osmXcard) {
        input.areaWidth = xcardWidth_;
        input.areaHeight = xcardHeight_;
    } else {
        RECT client{};
        if (videoWindow_ != nullptr && GetClientRect(videoWindow_, &client)) {
            input.areaWidth = client.right - client.left;
            input.areaHeight = client.bottom - client.top;
        }
    }

    if (xcardAspectSource_ == 1) {
        float ratio = 0;
        if (GetAutoAspectRatio(&ratio)) {
            xcardAspect_ = ratio;
            xcardAspectSource_ = 2;
        }
    }
    input.pictureAspect = xcardAspect_;
    input.sideItem = sideGraphInUse_ != 0;
    if (const float userAspect = player_->UserAspectRatio(); userAspect != 0 && !input.sideItem)
        input.pictureAspect = userAspect;
    input.fitPicture = xcardAspectSource_ != 0;
    input.zoomMode = zoomMode_;
    input.zoomFactor = zoomFactor_;
    input.offsetX = videoPosX_;
    input.offsetY = videoPosY_;
    input.compensateWide = settings.vComp != 0;
    input.autoZoomLimit = static_cast<int>(settings.autoZoomLimit);

    PictureGeometry geometry;
    if (!ComputePictureGeometry(input, &geometry))
        return;
    zoomFactor_ = geometry.zoomFactor;
    if (displayMethod_ == osmVMR9) {
        const Vmr9Placement placement = ExtendForVmr9(input, geometry);
        frame_->SetStreamOutput(graph->RendererCookie(), static_cast<float>(placement.x),
                                static_cast<float>(placement.y), static_cast<float>(placement.width),
                                static_cast<float>(placement.height), placement.scale);
        return;
    }
    ApplyBasicVideoGeometry(video.Get(), geometry);
}
