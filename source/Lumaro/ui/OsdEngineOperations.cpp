// Small engine operations the frame and the pages call: the wait cursor's control, the
// screen aspect, the loading indicator and the sound device.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "common/Settings.h"
#include "common/TraceLog.h"

// Keeps the player, the layout, the wait cursor and the sound device in step with the engine's
// state. A changed aspect goes to the player first, then to the chrome and the current page. Wait
// state is changed under the engine lock, and a sound player is kept only once its device has
// opened.
void OsdEngine::ShowPageControl(Page* page, const wchar_t* id, bool show)
{
    ComPtr<ILumaroControl> control;
    if (page && SUCCEEDED(page->GetControl(id, &control)) && control)
        control->put_visible(show ? VARIANT_TRUE : VARIANT_FALSE);
}

// The current page is searched before the chrome, so a page's own control wins over a chrome
// control with the same id.
ComPtr<ILumaroControl> OsdEngine::PageOrChromeControl(const wchar_t* id) const
{
    ComPtr<ILumaroControl> control;
    for (Page* page : {pages_.CurrentPage(), pages_.ChromePage()}) {
        if (page && SUCCEEDED(page->GetControl(id, &control)) && control)
            return control;
    }
    return nullptr;
}

void OsdEngine::ShowWaitCursorControl(bool show)
{
    CriticalSectionLock hold(engineLock_);
    // In this mode only a request is left in the drawing state, and no control is touched.
    if (displayMode_ == osmVMR9) {
        drawing_->waitCursorRequest = show ? 1 : 0;
        return;
    }
    if (const ComPtr<ILumaroControl> cursor = PageOrChromeControl(L"waitcursor"))
        cursor->put_visible(show && osdShown_ ? VARIANT_TRUE : VARIANT_FALSE);
}

void OsdEngine::SetPlayerDisplayArea()
{
    // An engine without a frame or player has no one to tell.
    PlayerHostInterface* player = frame_ ? frame_->GetPlayerHost() : nullptr;
    if (!player)
        return;
    ViewportSizes sizes;
    {
        // The sizes are copied under the lock, so the player is called without holding it.
        CriticalSectionLock hold(engineLock_);
        sizes = drawing_->sizes;
    }
    // The slideshow fits pictures by the shape of one output pixel. The board's picture
    // has the lines of its TV standard where the viewport has 480.
    float pixelAspect = GetAdjustedAspectRatio();
    if (displayMode_ == osmXcard) {
        LONG width = 720;
        LONG height = 480;
        player->GetTvFrameSize(&width, &height);
        sizes.screenWidth = sizes.outputWidth = width;
        sizes.screenHeight = sizes.outputHeight = height;
        // With 576 lines the aspect is multiplied by 576 / 480 = 1.2; with 480 it stays as it was.
        pixelAspect = pixelAspect * static_cast<float>(height) / 480.0f;
    }
    player->SetOutputGeometry(sizes.screenWidth, sizes.screenHeight, sizes.outputWidth, sizes.outputHeight,
                              pixelAspect);
}

void OsdEngine::ApplyScreenAspect()
{
    // Comes before the page check, so the player learns the geometry even when no page is open.
    SetPlayerDisplayArea();
    Page* current = pages_.CurrentPage();
    if (!current)
        return;
    for (Page* page : {pages_.ChromePage(), current}) {
        if (!page)
            continue;
        page->ApplyOverscanMargins(maximized_);
        // Without a raster size only the margins are set, as there is nothing yet to lay out
        // against.
        if (rasterWidth_ > 0 && rasterHeight_ > 0)
            page->UpdateLayout();
    }
    UpdateTransporterLayout();
    UpdateOverscanLines();
}

void OsdEngine::HideLoadingProgress(bool force)
{
    if (PendingWait())
        HideLoadingIndicator();
    if (PageStackEntry* current = pages_.CurrentEntry())
        current->FinishWaitWindows();
    // The indicator ends with the page it showed on: the next begin shows it again.
    loadingNesting_ = 0;
    CriticalSectionLock hold(engineLock_);
    // With two nested waits and no force, the cursor, countdown and count stay as they are; with
    // force all three are reset.
    if (nestedWaitCount_ == 0 || force) {
        if (waitCursorShown_) {
            ShowWaitCursorNested(false);
            waitCursorShown_ = false;
        }
        waitCursorCountdown_ = 0;
        nestedWaitCount_ = 0;
    }
    stopWaitRequest_ = false;
}

HRESULT OsdEngine::OpenSoundDevice()
{
    // Disabled sound and an open device both count as success, so repeated calls are harmless.
    if (disableSound_ || soundPlayer_)
        return S_OK;
    auto player = std::make_unique<UiSound>(soundVolume_);
    const HRESULT hr = player->CreateDevice(frame_ ? frame_->GetHostWindow() : nullptr, DSSCL_PRIORITY);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Cannot open the interface sound device");
        return hr;
    }
    // Reached only after the device opened; a failed attempt leaves the member empty and the next
    // call tries again.
    soundPlayer_ = std::move(player);
    return S_OK;
}

void OsdEngine::ReleaseSoundDevice()
{
    soundPlayer_.reset();
}

void OsdEngine::SetSoundDisabled(bool disabled)
{
    if (disabled == disableSound_)
        return;
    // Must be set before the device is opened again, because OpenSoundDevice does nothing while
    // the flag is on.
    disableSound_ = disabled;
    soundPlayer_.reset();
    if (!disabled)
        OpenSoundDevice();
}
