// The software display modes' frame: the draw list composed into the back surface (or
// the Xcard surface) with GDI, and the back surface painted into a window.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// Black as a GDI fill leaves it in a 32-bit picture: the overlay output turns it into
// the colour key, so the video shows there.
constexpr std::uint32_t kTransparentBlack = 0x00000000u;

// The black over the rectangle of the surface (left, top, right, bottom).
void FillBlack(DibSurface& surface, const RECT& rect, std::uint32_t black)
{
    const LONG left = std::max<LONG>(0, rect.left);
    const LONG right = std::min<LONG>(surface.Width, rect.right);
    for (LONG row = std::max<LONG>(0, rect.top); row < std::min<LONG>(surface.Height, rect.bottom); ++row)
        if (left < right)
            std::fill(surface.Bits + static_cast<size_t>(row) * surface.Width + left,
                      surface.Bits + static_cast<size_t>(row) * surface.Width + right, black);
}

// In the overlay method the player's slideshow, when one runs, is the frame's background:
// it paints the picture over its own black clear.
bool PlayerPaintsBackground(IOsdFrameLink* frame, LONG displayMode, DibSurface& surface)
{
    PlayerHostInterface* player = frame && displayMode == osmOverlay ? frame->GetPlayerHost() : nullptr;
    return player && surface.Dc && player->Paint(surface.Dc.get()) != FALSE;
}

// Whether the overlay method's picture can be painted: a back surface, and the
// viewport's sizes.
bool CanPaintGdi(const FrameState& state)
{
    return state.backSurface.Bits && state.sizes.outputWidth > 0 && state.sizes.outputHeight > 0
        && state.sizes.screenWidth > 0 && state.sizes.screenHeight > 0;
}

} // namespace

LONG FrameRenderer::RenderGdiFrame(bool backgroundWanted, bool xcardTarget, const RECT* extra)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.renderDevice.Reset();
    if (state.gdiFrameInProgress)
        return 0;
    state.gdiFrameInProgress = true;
    DrawList& current = xcardTarget ? state.xcardList : state.overlayList;
    DrawList& previous = xcardTarget ? state.xcardPrevious : state.overlayPrevious;
    // The surface the layers draw into in this display mode.
    DibSurface& target = displayMode_ == osmXcard ? state.xcardSurface : state.backSurface;
    bool& fullRedraw = xcardTarget ? state.fullRedrawXcard : state.fullRedrawOverlay;
    // A page shown since the last frame may have brought pictures that are loaded but not
    // yet packed: without a device no render sets the device up, so this frame does.
    if (displayMode_ != osmVMR9 && state.atlas.PackedCount() < state.images.Count())
        SetDevice(nullptr);
    state.currentList = &current;
    BuildDrawList(false);

    const ScreenMapping mapping{state.transform.world,   state.transform.view,     state.transform.projection,
                                state.sizes.screenWidth, state.sizes.screenHeight, state.sizes.outputWidth,
                                state.sizes.outputHeight};
    const RECT output{0, 0, state.sizes.outputWidth, state.sizes.outputHeight};
    // What is drawn again: the whole output when the entries changed in number or a full
    // redraw is due, else the bounds of the changed layers' rectangles and the extra one.
    RECT redraw{};
    if (fullRedraw || current.entries.size() != previous.entries.size()) {
        redraw = output;
    } else {
        ChangedRegion region;
        for (size_t index = 0; index < current.entries.size(); ++index)
            CollectChangedLayers(current.entries[index], previous.entries[index], mapping, region);
        if (extra)
            region.Add(*extra);
        redraw = region.Bounds();
    }
    const RECT clip{std::max(redraw.left, output.left), std::max(redraw.top, output.top),
                    std::min(redraw.right, output.right), std::min(redraw.bottom, output.bottom)};
    LONG drew = 0;
    if (clip.right > clip.left && clip.bottom > clip.top && target.Bits && target.Dc) {
        // The player's background paints the whole surface: everything is drawn over it.
        // Otherwise the pixels outside the clip keep the previous frame's, and inside it
        // the theme's background picture (overlay mode) or black lies under the layers.
        // Where no background is wanted in the overlay mode, a video shows through the
        // black (the frame's overlay output composes without one).
        if (!PlayerPaintsBackground(frame_, displayMode_, target)) {
            const Rect clipRect{clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
            target.Dc->SetClipRect(&clipRect);
            if (!backgroundWanted || !DrawGdiBackground(target, output))
                FillBlack(target, clip,
                          !backgroundWanted && displayMode_ == osmOverlay ? kTransparentBlack : kOpaqueBlack);
        }
        DrawLayers(0, 0, state.sizes.outputWidth, state.sizes.outputHeight);
        target.Dc->SetClipRect(nullptr);
        drew = 1;
    }
    std::swap(current.entries, previous.entries);
    current.entries.clear();
    state.currentList = &state.overlayList;
    state.currentEntry = -1;
    fullRedraw = false;
    state.gdiFrameInProgress = false;
    return drew;
}

LONG FrameRenderer::RenderGdiLayer(std::uint32_t** pixels, LONG* width, LONG* height, LONG layer, bool force)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    // The Xcard method draws its pages into the Xcard surface, the overlay method into
    // the back surface; the other one is the video-window layer, which no page draws
    // into.
    const bool xcard = displayMode_ == osmXcard;
    DibSurface& drawn = xcard ? state.xcardSurface : state.backSurface;
    DibSurface& video = xcard ? state.backSurface : state.xcardSurface;
    if (!drawn.Bits)
        return 0;
    LONG result = 0;
    if (layer != 1) {
        const LONG screenWidth = state.sizes.screenWidth;
        const LONG screenHeight = state.sizes.screenHeight;
        const LONG outputWidth = state.sizes.outputWidth;
        const LONG outputHeight = state.sizes.outputHeight;
        if (screenWidth > 0 && screenHeight > 0) {
            // Screen pixels to clip space: x from -1 at the left, y from 1 at the top.
            D3DXMATRIX scaling, translation, orthographic;
            D3DXMatrixScaling(&scaling, 2.0f / static_cast<float>(screenWidth),
                              -2.0f / static_cast<float>(screenHeight), 1.0f);
            D3DXMatrixTranslation(&translation, -1.0f, 1.0f, 0.0f);
            D3DXMatrixMultiply(&orthographic, &scaling, &translation);
            state.transform =
                SetRectTransform(orthographic, static_cast<float>((screenWidth - outputWidth) / 2),
                                 static_cast<float>((screenHeight - outputHeight) / 2), static_cast<float>(outputWidth),
                                 static_cast<float>(outputHeight), outputWidth, outputHeight);
        }
        result = RenderGdiFrame(force, xcard, nullptr);
    }
    const DibSurface& surface = layer == 1 ? video : drawn;
    if (pixels)
        *pixels = surface.Bits;
    if (width)
        *width = surface.Width;
    if (height)
        *height = surface.Height;
    return result;
}

void FrameRenderer::PaintGdi(DeviceContext* dc, const RECT&)
{
    ComposeGdiPicture();
    CopyGdiPicture(dc);
}

LONG FrameRenderer::ComposeGdiPicture()
{
    {
        CriticalSectionLock hold(engineLock_);
        if (!CanPaintGdi(*drawing_))
            return 0;
    }
    // The background picture is wanted unless a video CD plays.
    return RenderGdiLayer(nullptr, nullptr, nullptr, 0, !VideoCdPlaying());
}

void FrameRenderer::CopyGdiPicture(DeviceContext* dc)
{
    CriticalSectionLock hold(engineLock_);
    DibSurface& surface = drawing_->backSurface;
    if (dc && surface.Dc && CanPaintGdi(*drawing_))
        StretchBlt(dc, 0, 0, surface.Width, surface.Height, surface.Dc.get(), 0, 0, surface.Width, surface.Height,
                   SRCCOPY);
}
