#pragma once
// Drawing into a bitmap: solid rectangles and whole pictures scaled into destination
// rectangles, under a world transform, with a chosen interpolation, compositing mode
// and smoothing.
#include <cstdint>
#include <memory>

#include "platform/gfx/Bitmap.h"

struct CairoDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

class Graphics {
public:
    // The bitmap must outlive the graphics object.
    static HRESULT FromImage(Bitmap* target, std::unique_ptr<Graphics>* graphics);

    explicit Graphics(Bitmap* target);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    HRESULT SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    HRESULT SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const { return compositing_; }
    // Accepted and kept; it changes nothing.
    HRESULT SetCompositingQuality(CompositingQuality quality);
    // Anti-aliased or hard edges of rectangles and transformed pictures.
    HRESULT SetSmoothingMode(SmoothingMode mode);

    // The world transform maps drawing coordinates to pixels. Each operation is
    // appended: it applies after the ones already set (scale, then rotate, then
    // translate gives a picture scaled first). Angles are in degrees, positive turning
    // clockwise on the bitmap.
    void ResetTransform();
    void ScaleTransform(float scaleX, float scaleY);
    void RotateTransform(float degrees);
    void TranslateTransform(float offsetX, float offsetY);

    // Sets every pixel to the straight ARGB colour, whatever the transform.
    HRESULT Clear(std::uint32_t argb);
    // Fills the rectangle, under the transform, with the straight ARGB colour.
    HRESULT FillRectangle(std::uint32_t argb, const Rect& rectangle);

    // The whole source scaled into the destination rectangle, under the transform. The
    // source's edge pixels extend outwards, so scaled edges keep their colour.
    HRESULT DrawImage(const Bitmap& source, const Rect& destination);

private:
    HRESULT Status() const;
    void AppendTransform(const cairo_matrix_t& operation);

    std::unique_ptr<cairo_t, CairoDeleter> context_;
    cairo_matrix_t transform_;
    CompositingQuality compositingQuality_ = CompositingQualityHighSpeed;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    CompositingMode compositing_ = CompositingModeSourceOver;
};
