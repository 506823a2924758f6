// Painting the two layers with the software drawing layer: a black clear, the previous
// and the current picture blended at the fade's constant alpha while the fade runs, and
// one nearest-pixel stretch of the current picture after it.
#include "Lumaro/player/slideshow/Slideshow.h"
#include "Lumaro/player/slideshow/SlideshowDrawing.h"

#include <cstring>

namespace {

// Where a layer's bitmap goes now: its fitted rectangle moved and zoomed by the pattern,
// in whole pixels.
Rect LayerRectangle(const SlideshowLayer& layer)
{
    // The picture must be set: it is dereferenced here without a check, and DrawLayer tests
    // HasBitmap first.
    const SlideshowPicture& picture = *layer.picture;
    const PictureBox fitted{static_cast<float>(picture.fitted.x), static_cast<float>(picture.fitted.y),
                            static_cast<float>(picture.fitted.width), static_cast<float>(picture.fitted.height)};
    const PictureBox box = PanZoomBox(fitted, picture.pattern, layer.panZoomRemaining, layer.panZoomDuration);
    // The casts drop the fraction toward zero, so a left edge of 10.9 lands on 10 and one of -0.6
    // on 0.
    return {static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width),
            static_cast<int>(box.height)};
}

// On success the loader sets loaded last, once the bitmap and its fitted rectangle are in place,
// so loaded is tested first. Unlike Ready(), this does not wait for the metadata.
bool HasBitmap(const SlideshowLayer& layer)
{
    return layer.picture && layer.picture->loaded && layer.picture->hasBitmap && layer.picture->bitmap;
}

// Draws the layer's whole bitmap onto its rectangle, blended at alpha or copied.
void DrawLayer(DeviceContext* target, const SlideshowLayer& layer, int alpha, bool blend)
{
    if (!HasBitmap(layer))
        return;
    std::unique_ptr<DeviceContext> source;
    if (FAILED(DeviceContext::Create(&source)))
        return;
    Bitmap* bitmap = layer.picture->bitmap.get();
    source->SelectBitmap(bitmap);
    const Rect place = LayerRectangle(layer);
    if (blend) {
        BLENDFUNCTION function;
        function.BlendOp = AC_SRC_OVER;
        // The constant alpha multiplies each pixel's own alpha. The bitmap was drawn over opaque
        // black, so the constant alone decides how strongly the layer shows.
        function.SourceConstantAlpha = static_cast<BYTE>(alpha);
        function.AlphaFormat = AC_SRC_ALPHA;
        AlphaBlend(target, place.X, place.Y, place.Width, place.Height, source.get(), 0, 0, bitmap->GetWidth(),
                   bitmap->GetHeight(), function);
    } else {
        StretchBlt(target, place.X, place.Y, place.Width, place.Height, source.get(), 0, 0, bitmap->GetWidth(),
                   bitmap->GetHeight(), SRCCOPY);
    }
    // The picture owns the bitmap and this context only borrows it, so it is taken out before the
    // context is destroyed at the end of the function.
    source->SelectBitmap(nullptr);
}

// Does nothing when the context has no bitmap selected. The final flush completes the fill before
// other code touches the pixels directly.
void ClearOutput(DeviceContext* target, int width, int height)
{
    Bitmap* bitmap = target->GetBitmap();
    if (bitmap == nullptr)
        return;
    cairo_t* context = cairo_create(bitmap->Surface());
    cairo_rectangle(context, 0, 0, width, height);
    cairo_set_source_rgb(context, 0, 0, 0);
    cairo_fill(context);
    cairo_destroy(context);
    cairo_surface_flush(bitmap->Surface());
}

} // namespace

void Slideshow::PaintLayers(DeviceContext* context, bool clear)
{
    const float fade = FadeAt(fadeRemaining_);
    if (clear)
        ClearOutput(context, outputWidth_, outputHeight_);
    // The previous picture goes down first and the current one is blended over it. With 500 ms
    // left FadeAt gives 0.8, so the alphas are about 51 and 204. The curve climbs from 0 to 1 over
    // the last 1000 ms, which keeps both alphas within a byte.
    if (current_.shown && fadeRemaining_ > 0 && fade != 1.0f) {
        if (previous_.picture)
            DrawLayer(context, previous_, static_cast<int>((1.0f - fade) * 255), true);
        if (current_.picture)
            DrawLayer(context, current_, static_cast<int>(fade * 255), true);
    } else if (current_.shown) {
        if (current_.picture)
            DrawLayer(context, current_, 255, false);
    } else if (previous_.picture) {
        // Until the current picture is shown, the previous one stays up alone, copied without
        // blending.
        DrawLayer(context, previous_, 255, false);
    }
}

bool Slideshow::Paint(DeviceContext* context)
{
    std::lock_guard guard(lock_);
    if (!active_ || context == nullptr)
        return false;
    PaintLayers(context, true);
    return true;
}

// The buffer must hold width * height * 4 bytes, with no padding between rows. The pictures keep
// the places fitted for outputWidth_ by outputHeight_; width and height size the buffer and do not
// rescale them.
bool Slideshow::PaintToBuffer(void* buffer, LONG width, LONG height)
{
    std::lock_guard guard(lock_);
    if (!active_ || buffer == nullptr)
        return false;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<DeviceContext> context;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)) || FAILED(DeviceContext::Create(&context)))
        return false;
    context->SelectBitmap(bitmap.get());
    PaintLayers(context.get(), false);
    context->SelectBitmap(nullptr);
    cairo_surface_t* surface = bitmap->Surface();
    // Cairo may hold back drawing, so the surface is flushed before its memory is read.
    cairo_surface_flush(surface);
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Rows are copied one at a time because a surface row may be longer than width * 4 bytes. At a
    // width of 640, row 2 starts at byte 5120 of the buffer.
    for (LONG y = 0; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * width * 4, SurfaceRow(surface, y), static_cast<size_t>(width) * 4);
    return true;
}
