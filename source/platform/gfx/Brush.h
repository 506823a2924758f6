#pragma once
// What fills rectangles and text: one solid colour, or a linear gradient between two
// colours with an optional blend curve and a wrap mode. Colours are straight ARGB.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/ImagingTypes.h"

class Brush {
public:
    virtual ~Brush() = default;
    // A new cairo source in world coordinates; the caller destroys it.
    virtual cairo_pattern_t* CreatePattern() const = 0;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(std::uint32_t argb) : argb_(argb) {}
    cairo_pattern_t* CreatePattern() const override;

private:
    std::uint32_t argb_;
};

// From start (first colour) to end (second colour); the line through the two points is
// the gradient's axis, and beyond it the colours repeat (tile) or stay (clamp).
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& start, const PointF& end, std::uint32_t startArgb, std::uint32_t endArgb);

    // factors[i] is the share of the end colour at positions[i] (0..1 along the axis).
    // At least two entries, positions rising from 0 to 1; E_INVALIDARG otherwise.
    HRESULT SetBlend(const float* factors, const float* positions, int count);
    HRESULT SetWrapMode(WrapMode mode);
    cairo_pattern_t* CreatePattern() const override;

private:
    PointF start_;
    PointF end_;
    std::uint32_t startArgb_;
    std::uint32_t endArgb_;
    std::vector<float> factors_{0.0f, 1.0f};
    std::vector<float> positions_{0.0f, 1.0f};
    WrapMode wrap_ = WrapModeTile;
};

// The straight ARGB colour as the cairo source of a context.
void SetSourceArgb(cairo_t* cr, std::uint32_t argb);
