// Small engine operations the frame and the pages call: the page and chrome controls and
// the screen aspect.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/Settings.h"
#include "common/TraceLog.h"

void OsdEngine::ShowPageControl(Page* page, const wchar_t* id, bool show)
{
    ComPtr<ILumaroControl> control;
    if (page && SUCCEEDED(page->GetControl(id, &control)) && control)
        control->put_visible(show ? VARIANT_TRUE : VARIANT_FALSE);
}

ComPtr<ILumaroControl> OsdEngine::PageOrChromeControl(const wchar_t* id) const
{
    ComPtr<ILumaroControl> control;
    for (Page* page : {pages_.CurrentPage(), pages_.ChromePage()}) {
        if (page && SUCCEEDED(page->GetControl(id, &control)) && control)
            return control;
    }
    return nullptr;
}

void OsdEngine::SetPlayerDisplayArea()
{
    PlayerHostInterface* player = frame_ ? frame_->GetPlayerHost() : nullptr;
    if (!player)
        return;
    ViewportSizes sizes;
    {
        CriticalSectionLock hold(engineLock_);
        sizes = Frame().Drawing().sizes;
    }
    // The slideshow fits pictures by the shape of one output pixel. The board's picture
    // has the lines of its TV standard where the viewport has 480.
    float pixelAspect = Frame().GetAdjustedAspectRatio();
    if (Frame().DisplayMode() == osmXcard) {
        LONG width = 720;
        LONG height = 480;
        player->GetTvFrameSize(&width, &height);
        sizes.screenWidth = sizes.outputWidth = width;
        sizes.screenHeight = sizes.outputHeight = height;
        pixelAspect = pixelAspect * static_cast<float>(height) / 480.0f;
    }
    player->SetOutputGeometry(sizes.screenWidth, sizes.screenHeight, sizes.outputWidth, sizes.outputHeight,
                              pixelAspect);
}

void OsdEngine::ApplyScreenAspect()
{
    SetPlayerDisplayArea();
    Page* current = pages_.CurrentPage();
    if (!current)
        return;
    for (Page* page : {pages_.ChromePage(), current}) {
        if (!page)
            continue;
        page->ApplyOverscanMargins(Input().FullScreenDisplay());
        if (Frame().RasterWidth() > 0 && Frame().RasterHeight() > 0)
            page->UpdateLayout();
    }
    Input().UpdateTransporterLayout();
    Input().UpdateOverscanLines();
}
