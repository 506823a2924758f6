/*
 * Keeps a target picture and an optional clip, and moves pixel blocks between two such contexts
 * through cairo. AlphaBlend and StretchBlt check their mode and then share Transfer, differing in
 * the cairo operator and the constant alpha they pass. Transfer makes a fresh cairo context on the
 * destination's surface for each call, so no clip or transform carries over from one transfer to
 * the next.
 */
#include "platform/gfx/DeviceContext.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

bool HasArea(int width, int height)
{
    return width > 0 && height > 0;
}

// Subtracts the offset from the picture's size instead of adding it to the width, so a huge width
// cannot overflow the sum. In a picture 100 wide, x = 90 allows a width of 10 but not 11.
bool InsidePicture(const Bitmap& bitmap, int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && width <= bitmap.GetWidth() - x && height <= bitmap.GetHeight() - y;
}

// Draws the source rectangle scaled into the destination rectangle, by nearest pixels,
// under the destination's clip.
bool Transfer(DeviceContext* destination, int x, int y, int width, int height, DeviceContext* source, int sourceX,
              int sourceY, int sourceWidth, int sourceHeight, cairo_operator_t op, double alpha)
{
    if (!destination || !source || !destination->GetBitmap() || !source->GetBitmap() || !HasArea(width, height)
        || !HasArea(sourceWidth, sourceHeight)
        || !InsidePicture(*source->GetBitmap(), sourceX, sourceY, sourceWidth, sourceHeight))
        return false;
    cairo_surface_t* from = source->GetBitmap()->Surface();
    cairo_surface_t* to = destination->GetBitmap()->Surface();
    // Callers may have written either picture's pixels directly: cairo must not trust
    // what it knew of them (a surface it thinks clear is painted as if nothing was there).
    cairo_surface_mark_dirty(from);
    cairo_surface_mark_dirty(to);
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(to));
    // Both clips are set before the translate and scale below, while coordinates still mean
    // destination pixels. The second narrows the first, so drawing stays in their intersection.
    if (const auto& clip = destination->GetClipRect()) {
        cairo_rectangle(cr.get(), clip->X, clip->Y, clip->Width, clip->Height);
        cairo_clip(cr.get());
    }
    cairo_rectangle(cr.get(), x, y, width, height);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
    // The offset is in source pixels, because the scale is already in force. Stretching 10 pixels
    // to 20 puts the source pixel at sourceX + 3 at x + 6.
    cairo_set_source_surface(cr.get(), from, -sourceX, -sourceY);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr.get(), op);
    cairo_paint_with_alpha(cr.get(), alpha);
    return cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
}

} // namespace

HRESULT DeviceContext::Create(std::unique_ptr<DeviceContext>* context)
{
    try {
        *context = std::make_unique<DeviceContext>();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap)
{
    return std::exchange(bitmap_, bitmap);
}

void DeviceContext::SetClipRect(const Rect* rectangle)
{
    // The rectangle is copied, so the caller's may go away afterwards.
    clip_ = rectangle ? std::optional<Rect>(*rectangle) : std::nullopt;
}

bool DeviceContext::RectVisible(const Rect& rectangle) const
{
    if (!bitmap_ || !HasArea(rectangle.Width, rectangle.Height))
        return false;
    // Intersects the edges, with right and bottom exclusive: X = -5 with Width 10 leaves columns 0
    // to 4. Rectangles that merely touch give left == right and count as not visible.
    int left = std::max(rectangle.X, 0);
    int top = std::max(rectangle.Y, 0);
    int right = std::min(rectangle.X + rectangle.Width, bitmap_->GetWidth());
    int bottom = std::min(rectangle.Y + rectangle.Height, bitmap_->GetHeight());
    if (clip_) {
        left = std::max(left, clip_->X);
        top = std::max(top, clip_->Y);
        right = std::min(right, clip_->X + clip_->Width);
        bottom = std::min(bottom, clip_->Y + clip_->Height);
    }
    return left < right && top < bottom;
}

bool AlphaBlend(DeviceContext* destination, int x, int y, int width, int height, DeviceContext* source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    if (blend.BlendOp != AC_SRC_OVER || blend.AlphaFormat != AC_SRC_ALPHA)
        return false;
    return Transfer(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                    CAIRO_OPERATOR_OVER, blend.SourceConstantAlpha / 255.0);
}

bool StretchBlt(DeviceContext* destination, int x, int y, int width, int height, DeviceContext* source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop)
{
    if (rop != SRCCOPY)
        return false;
    return Transfer(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                    CAIRO_OPERATOR_SOURCE, 1.0);
}
