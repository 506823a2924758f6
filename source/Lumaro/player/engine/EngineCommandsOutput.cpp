// Output commands: volume and mute, the equalizer, the transcoder, the overlay's colour
// controls, the video window, zoom and picture offset, and the Xcard's output mode.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/filters/FilterControls.h"
#include "Lumaro/graph/xcard/XcardPictureControls.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/OutputVolume.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/screen/Monitors.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>

// Pushes volume, equalizer, picture and Xcard choices to the back end that is playing. The Apply
// methods take no values: they read the shared settings record or ask the player, then pass the
// result to the DVD engine, QuickTime or a filter found in the active graph. A missing graph,
// filter or interface ends them quietly. Command handlers therefore change the setting or member
// first and only then call the Apply method or RecomputePictureGeometry.
void PlaybackEngine::ApplyVolume()
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    // The setting counts tenths of a percent: 755 becomes 75.5, and the casts below pass 75 to the
    // DVD and QuickTime engines.
    const double percent = settings.volume / 10.0;
    // A paused item counts as muted, so the volume has to be applied again once it runs, as the
    // QuickTime and graph branches of OnResume do.
    const bool muted = settings.mute != 0 || IsItemPaused();
    if (DvdPlays()) {
        currentDvd_->SetVolume(muted, static_cast<int>(percent));
        return;
    }
    if (QuickTimePlays()) {
        quickTime_->SetVolume(muted, static_cast<int>(percent));
        return;
    }
    ComPtr<IBasicAudio> audio;
    if (!activeGraph_ || !activeGraph_->AudioRenderer()
        || FAILED(activeGraph_->AudioRenderer()->QueryInterface(IBasicAudio::Iid,
                                                                reinterpret_cast<void**>(audio.GetAddressOf()))))
        return;
    // put_Volume wants hundredths of a decibel from -10000 to 0, not a percentage, so
    // RendererVolume converts the raw setting and also weighs the Xcard's audio mode.
    audio->put_Volume(RendererVolume(settings.volume, muted, displayMethod_ == osmXcard, settings.xcardAudioMode));
}

void PlaybackEngine::OnSetMute(CommandFrame&, bool mute)
{
    // Stored before the call because ApplyVolume reads the mute flag from this record.
    Settings::MainProcessRecord().mute = mute ? 1 : 0;
    ApplyVolume();
}

void PlaybackEngine::ApplyEqualizer()
{
    ComPtr<IEqualizer> equalizer;
    if (!activeGraph_ || !activeGraph_->EqualizerFilter()
        || FAILED(activeGraph_->EqualizerFilter()->QueryInterface(IEqualizer::Iid,
                                                                  reinterpret_cast<void**>(equalizer.GetAddressOf()))))
        return;
    // Zeroed first, so a band that CopyEqualizerGains doesn't fill goes to the filter as 0.
    float gains[11] = {};
    player_->CopyEqualizerGains(gains);
    equalizer->SetGains(gains);
}

void PlaybackEngine::OnIsEqualizerActive(CommandFrame& frame)
{
    // Zero also covers a missing graph, filter or interface and a failed IsActive, so callers
    // can't tell those from an inactive equalizer.
    frame.result = 0;
    ComPtr<IEqualizer> equalizer;
    if (!activeGraph_ || !activeGraph_->EqualizerFilter()
        || FAILED(activeGraph_->EqualizerFilter()->QueryInterface(IEqualizer::Iid,
                                                                  reinterpret_cast<void**>(equalizer.GetAddressOf()))))
        return;
    LONG active = 0;
    if (SUCCEEDED(equalizer->IsActive(&active)))
        frame.result = active;
}

void PlaybackEngine::ApplyTranscoderSetting()
{
    if (QuickTimePlays() || !activeGraph_ || !activeGraph_->Builder())
        return;
    ComPtr<IEnumFilters> filters;
    if (FAILED(activeGraph_->Builder()->EnumFilters(filters.GetAddressOf())))
        return;
    ComPtr<IBaseFilter> filter;
    // ReleaseAndGetAddressOf lets go of the previous filter before Next stores another, which
    // keeps the loop from leaking references. Next returns something other than S_OK at the end of
    // the list, and that ends the loop.
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<ITranscoderFlip> transcoder;
        if (SUCCEEDED(
                filter->QueryInterface(ITranscoderFlip::Iid, reinterpret_cast<void**>(transcoder.GetAddressOf())))) {
            // Only the first filter that offers ITranscoderFlip is set; the search stops there.
            transcoder->SetFlip(Settings::MainProcessRecord().flipVideo != 0);
            return;
        }
    }
}

void PlaybackEngine::OnApplyColorControls(CommandFrame&)
{
    if (displayMethod_ != osmOverlay || QuickTimePlays() || !activeGraph_ || !activeGraph_->OverlayMixerFilter())
        return;
    ComPtr<IPin> pin;
    ComPtr<IMixerPinConfig2> config;
    // The order of the two calls matters: pin is used only once FindPin has succeeded.
    if (FAILED(activeGraph_->OverlayMixerFilter()->FindPin(L"Input0", pin.GetAddressOf()))
        || FAILED(pin->QueryInterface(IMixerPinConfig2::Iid, reinterpret_cast<void**>(config.GetAddressOf()))))
        return;
    DDCOLORCONTROL controls{};
    // DirectDraw tells the structure's version by its size, so this has to be set before the call.
    controls.dwSize = sizeof(DDCOLORCONTROL);
    // The current controls are read first so that fields not overwritten below, such as dwFlags,
    // go back as the mixer reported them.
    if (FAILED(config->GetOverlaySurfaceColorControls(&controls)))
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    controls.lBrightness = static_cast<LONG>(settings.overlayBrightness);
    controls.lContrast = static_cast<LONG>(settings.overlayContrast);
    controls.lHue = static_cast<LONG>(settings.overlayHue);
    controls.lSaturation = static_cast<LONG>(settings.overlaySaturation);
    controls.lSharpness = static_cast<LONG>(settings.overlaySharpness);
    // Gamma starts at 1 in DirectDraw, so a setting of 0 is raised to 1.
    controls.lGamma = std::max<LONG>(static_cast<LONG>(settings.overlayGamma), 1);
    controls.lColorEnable = 1;
    config->SetOverlaySurfaceColorControls(&controls);
}

void PlaybackEngine::FitVideoWindow(IUnknown* graph)
{
    if (displayMethod_ != osmOverlay || !graph || videoWindow_ == nullptr)
        return;
    ComPtr<IVideoWindow> window;
    RECT place{};
    if (FAILED(graph->QueryInterface(IVideoWindow::Iid, reinterpret_cast<void**>(window.GetAddressOf())))
        || !GetWindowRect(videoWindow_, &place))
        return;
    const RECT monitor = GetWindowMonitorRect(videoWindow_);
    // GetWindowRect gives screen coordinates, but the position is passed relative to the window's
    // monitor: a left edge of 2020 on a monitor that starts at 1920 becomes 100. Width and height
    // aren't affected.
    window->SetWindowPosition(place.left - monitor.left, place.top - monitor.top, place.right - place.left,
                              place.bottom - place.top);
}

void PlaybackEngine::OnFitVideoWindow(CommandFrame&)
{
    if (activeGraph_)
        FitVideoWindow(activeGraph_->Builder());
}

void PlaybackEngine::OnSetVideoZoom(CommandFrame& frame)
{
    zoomMode_ = static_cast<int>(frame.inPointer);
    // A null pointer keeps the former factor, so the mode can be changed alone.
    if (const auto* factor = reinterpret_cast<const float*>(frame.inValue))
        zoomFactor_ = *factor;
    RecomputePictureGeometry();
    QueueEvent(PlayerEvent::kZoomChange);
}

void PlaybackEngine::OnSetVideoPos(CommandFrame& frame)
{
    videoPosX_ = static_cast<int>(frame.inPointer);
    videoPosY_ = static_cast<int>(frame.inValue);
    RecomputePictureGeometry();
    QueueEvent(PlayerEvent::kVideoPosChange);
}

void PlaybackEngine::OnChangeOutputMode(CommandFrame&)
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    // Steps through 0 to 4 and wraps: 3 becomes 4, and 4 or anything above it becomes 0.
    settings.xcardOutputMode = settings.xcardOutputMode >= 4 ? 0 : settings.xcardOutputMode + 1;
    ApplyXcardSettings();
    // Since the mode has just moved one step, 4 means it was entered and 0 means it was left.
    // ApplyXcardOutput runs for those two moves only; steps to 1, 2 or 3 need just
    // ApplyXcardSettings.
    if (displayMethod_ == osmXcard && (settings.xcardOutputMode == 4 || settings.xcardOutputMode == 0))
        ApplyXcardOutput();
    // Saved under the profile's prefix, even when the Xcard isn't the current display method.
    Settings::SetUserDword(settings.profilePrefix + L"XcardOutputMode", settings.xcardOutputMode);
}
