#pragma once
// Drawing into a bitmap: whole pictures scaled into destination rectangles with a
// chosen interpolation and compositing mode.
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

    // The whole source scaled into the destination rectangle (in pixels). The
    // source's edge pixels extend outwards, so scaled edges keep their colour.
    HRESULT DrawImage(const Bitmap& source, const Rect& destination);

private:
    std::unique_ptr<cairo_t, CairoDeleter> context_;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    CompositingMode compositing_ = CompositingModeSourceOver;
};
