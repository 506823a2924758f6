/*
 * Registers the factories of the video renderers and the overlay mixer, then lists them with
 * merits that decide which one an RGB32 stream is offered to first. The Video Renderer ranks
 * highest; the mixer ranks below it and hands its result on over a link type of its own.
 */
#include "platform/dshow/installed/InstalledVideoRenderers.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/dshow/installed/Vmr9Renderer.h"

namespace {

const InstalledMediaType kRgb32 = {MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
// The mixer's output and the Video Renderer's input both use this type. The VMR-9 entry does not
// list it, so by these entries the mixer leads only to the Video Renderer.
const InstalledMediaType kMixerLink = {MEDIATYPE_Video, kOverlayMixerLink};

HRESULT RegisterVideoRenderersOnce()
{
    // Every factory is registered before the loop checks the results in order, so the first
    // failure in the list is the one returned.
    for (HRESULT hr : {RegisterClassFactory<VideoRenderer>(), RegisterClassFactory<OverlayMixer>(),
                       RegisterClassFactory<Vmr9Renderer>()}) {
        if (FAILED(hr))
            return hr;
    }
    RegisterInstalledFilter({VideoRenderer::Clsid,
                             L"Video Renderer",
                             MERIT_PREFERRED,
                             CLSID_LegacyAmFilterCategory,
                             {{REG_PINFLAG_B_RENDERER, 1, {kRgb32, kMixerLink}}},
                             {},
                             {}});
    RegisterInstalledFilter({OverlayMixer::Clsid,
                             L"Overlay Mixer",
                             MERIT_UNLIKELY,
                             CLSID_LegacyAmFilterCategory,
                             {{0, 1, {kRgb32}}, {REG_PINFLAG_B_OUTPUT, 1, {kMixerLink}}},
                             {},
                             {}});
    // MERIT_DO_NOT_USE lies below the merits that automatic connection considers, so listing the
    // filter here does not make it a rival of the Video Renderer for RGB32.
    RegisterInstalledFilter({Vmr9Renderer::Clsid,
                             L"Video Mixing Renderer 9",
                             MERIT_DO_NOT_USE,
                             CLSID_LegacyAmFilterCategory,
                             {{REG_PINFLAG_B_RENDERER, 1, {kRgb32}}},
                             {},
                             {}});
    return S_OK;
}

} // namespace

HRESULT RegisterInstalledVideoRenderers()
{
    static const HRESULT result = RegisterVideoRenderersOnce();
    return result;
}
