/*
 * Draws control pictures by two routes and re-renders the slots of an image layer. With a surface,
 * a group of quads is painted from a bitmap copy of the picture's atlas cell; without one, the
 * same quads become vertices. DrawControlImage cuts the clip in raster pixels, converts it to
 * output pixels and passes each group to DrawControlQuads. Render takes a slot's picture under the
 * layer's lock, then masks it, warps it or draws an overlay on it, and hands it to UploadPicture;
 * the mask and the overlay are both drawn through DrawControlImage.
 */
#include "Lumaro/ui/drawing/ControlRasterizer.h"

#include "Lumaro/ui/drawing/DibSurface.h"
#include "common/ImageOps.h"
#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The picture's cell of its atlas page, border included; null when the page does not
// hold it.
std::unique_ptr<Bitmap> CopyAtlasCell(const DibSurface& page, const ImageAtlasPlace& place)
{
    // The whole cell must lie on the page, because the row copies below index Bits directly: on a
    // page 1024 wide, a cell 100 wide may start at 924 but not at 925.
    if (!page.Bits || place.cellX < 0 || place.cellY < 0 || place.cellX + place.cellWidth > page.Width
        || place.cellY + place.cellHeight > page.Height)
        return nullptr;
    std::unique_ptr<Bitmap> cell;
    if (FAILED(Bitmap::Create(place.cellWidth, place.cellHeight, PixelFormat32bppARGB, &cell)))
        return nullptr;
    // cairo needs its pending drawing flushed before the pixels are written directly, and has to
    // be told afterwards that they changed.
    cairo_surface_flush(cell->Surface());
    for (LONG y = 0; y < place.cellHeight; ++y)
        std::memcpy(SurfaceRow(cell->Surface(), y),
                    page.Bits + static_cast<size_t>(place.cellY + y) * page.Width + place.cellX,
                    static_cast<size_t>(place.cellWidth) * 4);
    cairo_surface_mark_dirty(cell->Surface());
    return cell;
}

RectF ToRectF(const RECT& rect)
{
    return {static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right - rect.left),
            static_cast<float>(rect.bottom - rect.top)};
}

} // namespace

HRESULT DrawControlQuads(const ControlDrawSpace& space, Graphics* surface, const std::vector<ControlQuad>& quads,
                         float z, const RECT& clip, std::vector<DrawVertex>* vertices)
{
    if (!surface) {
        if (vertices)
            AppendQuadVertices(quads, z, clip, space.displayMode, space.pageWidth, space.pageHeight, *vertices);
        return S_OK;
    }
    // The narrowed clip lasts for this group only; Restore gives the caller's surface its own clip
    // back.
    const GraphicsState saved = surface->Save();
    surface->IntersectClip(ToRectF(clip));
    // One cell serves the whole group, so the quads of a group have to show the same picture.
    const ImageAtlasPlace* place = quads.empty() ? nullptr : quads.front().a;
    std::unique_ptr<Bitmap> cell;
    if (place && place->page >= 0 && space.atlasPage)
        if (const DibSurface* page = space.atlasPage(place->page))
            cell = CopyAtlasCell(*page, *place);
    if (cell) {
        const float width = static_cast<float>(place->width), height = static_cast<float>(place->height);
        // The fractions are scaled by the picture's size without its border: for a width of 64,
        // uMin 0.25 and uMax 0.75 give a source starting at 1 + 16 = 17 and 32 wide.
        for (const ControlQuad& quad : quads) {
            // The picture sits one pixel inside its cell.
            const RectF source{1 + quad.uMin * width, 1 + quad.vMin * height, (quad.uMax - quad.uMin) * width,
                               (quad.vMax - quad.vMin) * height};
            const RectF target{static_cast<float>(quad.x0), static_cast<float>(quad.y0),
                               static_cast<float>(quad.x1 - quad.x0), static_cast<float>(quad.y1 - quad.y0)};
            surface->DrawImage(*cell, target, source);
        }
    }
    surface->Restore(saved);
    return S_OK;
}

HRESULT DrawControlImage(const ControlDrawSpace& space, const ControlImage& a, const ControlImage& b,
                         std::vector<DrawVertex>* vertices, LONG x, LONG y, LONG width, LONG height, float z,
                         LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight, Graphics* surface)
{
    const ControlImage& primary = a.place ? a : b;
    if (!primary.place)
        return S_OK;
    // With x 10, width 100, clipX 50 and clipWidth 200, left is 50 and the width is min(250, 110)
    // - 50 = 60. Ranges that do not meet give a negative size, which the area test below catches.
    LONG left = std::max(clipX, x), top = std::max(clipY, y);
    LONG clippedWidth = std::min(clipX + clipWidth, x + width) - left;
    LONG clippedHeight = std::min(clipY + clipHeight, y + height) - top;
    if (!surface)
        ClipToViewport(space.viewport, left, top, clippedWidth, clippedHeight);
    // A clip without area draws nothing (cropping by it would turn quads inside out).
    if (clippedWidth <= 0 || clippedHeight <= 0)
        return S_OK;
    const DrawingScale& scale = space.scale;
    const LONG outputLeft = scale.ToOutputX(left), outputTop = scale.ToOutputY(top);
    // Position and size are converted separately and then added: at 1.5 output pixels per raster
    // pixel, left 1 and width 1 become 2 and 2, so the right edge is 4.
    const RECT clip{outputLeft, outputTop, outputLeft + scale.ToOutputX(clippedWidth),
                    outputTop + scale.ToOutputY(clippedHeight)};
    for (const std::vector<ControlQuad>& group :
         BuildControlQuads(primary.layout, a.place, b.place, scale, x, y, width, height))
        DrawControlQuads(space, surface, group, z, clip, vertices);
    return S_OK;
}

void MaskPictureAlpha(Bitmap& picture, const Bitmap& mask)
{
    cairo_surface_flush(picture.Surface());
    cairo_surface_flush(mask.Surface());
    const int width = std::min(picture.GetWidth(), mask.GetWidth());
    const int height = std::min(picture.GetHeight(), mask.GetHeight());
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = SurfaceRow(picture.Surface(), y);
        const std::uint32_t* maskRow = SurfaceRow(mask.Surface(), y);
        // Dividing by 256 keeps the arithmetic to whole numbers and rounds down: a mask alpha of
        // 128 turns 200 into 100, and even a full 255 turns 255 into 254.
        for (int x = 0; x < width; ++x) {
            // Premultiplied: scaling the alpha scales the colours with it.
            const std::uint32_t m = maskRow[x] >> 24;
            const std::uint32_t p = row[x];
            row[x] = (((p >> 24) * m / 256) << 24) | ((((p >> 16) & 0xFF) * m / 256) << 16)
                | ((((p >> 8) & 0xFF) * m / 256) << 8) | ((p & 0xFF) * m / 256);
        }
    }
    cairo_surface_mark_dirty(picture.Surface());
}

// Reads and changes the slot's state, so Render calls it with the layer's lock held. The box is
// written only together with a picture; a null result leaves it as it was.
std::unique_ptr<Bitmap> ControlRasterizer::TakePicture(RasterSlot& state, LONG slot, RECT* box)
{
    std::unique_ptr<Bitmap> picture;
    // A prepared picture is used once, and only while the slot still has the version it was made
    // for; a stale one is dropped. A still slot therefore yields nothing on a second call until a
    // new picture is prepared.
    if (state.prepared && state.version == state.preparedVersion) {
        picture = std::move(state.prepared);
        *box = state.box;
    }
    state.prepared.reset();
    if (!state.animation)
        return picture;

    // An animated slot shows its current frame instead; past its loop limit it keeps
    // the last frame it drew.
    picture.reset();
    const std::uint64_t now = ChromeClock();
    bool select = false;
    if (state.currentFrame < 0) {
        state.currentFrame = 0;
        state.loopCount = 0;
        state.frameTime = now;
        select = true;
    } else if (now - state.frameTime > state.frameDelay) {
        // The time restarts from now, so a late call moves on by one frame instead of catching up:
        // with a delay of 100, a call after 350 ms still advances once.
        state.frameTime = now;
        if (++state.currentFrame >= static_cast<LONG>(state.frameCount)) {
            state.currentFrame = 0;
            ++state.loopCount;
        }
        // With 3 frames and a limit of 2, the second wrap makes loopCount 2 and selection stops.
        // No picture is returned then, so Render ends before uploading.
        select = state.loopLimit == 0 || state.loopCount < state.loopLimit;
    }
    // The old texture is released only once the new frame has been drawn, so a failed frame leaves
    // it in place.
    if (select && SUCCEEDED(state.animation->SelectActiveFrame(FrameDimensionTime, state.currentFrame))
        && SUCCEEDED(RenderPicture(slot, *state.animation, FillBlack(), &picture, box)))
        ReleaseSlotTexture(slot);
    return picture;
}

HRESULT ControlRasterizer::Render(LONG slot, const ControlImage* mask, const ControlImage* overlay, LONG w1, LONG w2,
                                  LONG w3, LONG w4)
{
    RECT box = {};
    std::unique_ptr<Bitmap> picture;
    {
        // The lock covers taking the picture and changing the version. The picture then belongs to
        // this call, so the drawing below runs after this lock is released.
        CriticalSectionLock hold(LayerLock());
        RasterSlot& state = SlotState(slot);
        picture = TakePicture(state, slot, &box);
        if (!picture)
            return S_FALSE;
        // Moving the version on also makes a picture still being prepared for the old version fail
        // the match in TakePicture.
        state.version = NextLoadVersion();
    }
    const ControlDrawSpace& space = DrawSpace();
    const SIZE size = LayerSize();
    const LONG boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;

    std::unique_ptr<Bitmap> maskPicture;
    // The mask is drawn at the picture's box in a bitmap of the layer's size, so both line up
    // pixel for pixel. Where the mask image does not reach, alpha stays 0 and clears the picture.
    // If the bitmap cannot be made, the picture goes on unmasked.
    if (mask && mask->place && SUCCEEDED(Bitmap::Create(size.cx, size.cy, PixelFormat32bppARGB, &maskPicture))) {
        Graphics graphics(maskPicture.get());
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        DrawControlImage(space, *mask, ControlImage{}, nullptr, box.left, box.top, boxWidth, boxHeight, 0, box.left,
                         box.top, boxWidth, boxHeight, &graphics);
        MaskPictureAlpha(*picture, *maskPicture);
    }

    w1 = std::max<LONG>(w1, 0);
    w2 = std::max<LONG>(w2, 0);
    w3 = std::max<LONG>(w3, 0);
    w4 = std::max<LONG>(w4, 0);
    std::unique_ptr<Bitmap> warped;
    // The overlay branch is also taken when a warp was asked for but the box has no area or the
    // target bitmap could not be made.
    if ((w1 || w2 || w3 || w4) && boxWidth > 0 && boxHeight > 0
        && SUCCEEDED(Bitmap::Create(size.cx, size.cy, PixelFormat32bppARGB, &warped))) {
        const double sx = space.scale.OutputPerRasterX();
        const double sy = space.scale.OutputPerRasterY();
        const int width = std::min<int>(size.cx, picture->GetWidth());
        const int height = std::min<int>(size.cy, picture->GetHeight());
        // Rounded up and capped at the bitmap's width: 101 raster pixels at 1.5 give 152 columns.
        const int end = std::min(width, static_cast<int>(std::ceil(boxWidth * sx)));
        // The four edges are the box's top and bottom moved inwards by the warp values, then
        // scaled: top 10 with w1 5 at a scale of 2 gives 30. If the warp fails, the unwarped
        // picture is uploaded.
        if (SUCCEEDED(ImageOps::WarpColumns(*picture, *warped, width, height, 0, end, (box.top + w1) * sy,
                                            (box.bottom - w2) * sy, (box.top + w3) * sy, (box.bottom - w4) * sy)))
            picture = std::move(warped);
    } else if (overlay && overlay->place) {
        Graphics graphics(picture.get());
        DrawControlImage(space, *overlay, ControlImage{}, nullptr, box.left, box.top, boxWidth, boxHeight, 0, box.left,
                         box.top, boxWidth, boxHeight, &graphics);
    }
    return UploadPicture(slot, *picture, size.cx, size.cy);
}
