/*
 * Turns 32-bit ARGB words into the separate 0..1 channels cairo takes, for solid sources and for
 * linear gradients. The gradient's setters check and store the blend curve and wrap mode, and
 * CreatePattern reads them afresh on each call, so a pattern made earlier keeps the settings it
 * was built with.
 */
#include "platform/gfx/Brush.h"

namespace {

double ChannelOf(std::uint32_t argb, int shift)
{
    return ((argb >> shift) & 0xFFu) / 255.0;
}

} // namespace

void SetSourceArgb(cairo_t* cr, std::uint32_t argb)
{
    cairo_set_source_rgba(cr, ChannelOf(argb, 16), ChannelOf(argb, 8), ChannelOf(argb, 0), ChannelOf(argb, 24));
}

cairo_pattern_t* SolidBrush::CreatePattern() const
{
    return cairo_pattern_create_rgba(ChannelOf(argb_, 16), ChannelOf(argb_, 8), ChannelOf(argb_, 0),
                                     ChannelOf(argb_, 24));
}

LinearGradientBrush::LinearGradientBrush(const PointF& start, const PointF& end, std::uint32_t startArgb,
                                         std::uint32_t endArgb)
        : start_(start),
          end_(end),
          startArgb_(startArgb),
          endArgb_(endArgb)
{}

HRESULT LinearGradientBrush::SetBlend(const float* factors, const float* positions, int count)
{
    // The count is tested before the first and last positions are read, so both indices exist.
    if (!factors || !positions || count < 2 || positions[0] != 0.0f || positions[count - 1] != 1.0f)
        return E_INVALIDARG;
    // The whole curve is checked before anything is stored, so a refused call leaves the old one
    // in place. Equal neighbouring positions pass and give a hard colour edge.
    for (int i = 0; i < count; ++i) {
        if (factors[i] < 0.0f || factors[i] > 1.0f || (i > 0 && positions[i] < positions[i - 1]))
            return E_INVALIDARG;
    }
    factors_.assign(factors, factors + count);
    positions_.assign(positions, positions + count);
    return S_OK;
}

HRESULT LinearGradientBrush::SetWrapMode(WrapMode mode)
{
    if (mode != WrapModeTile && mode != WrapModeClamp)
        return E_INVALIDARG;
    wrap_ = mode;
    return S_OK;
}

cairo_pattern_t* LinearGradientBrush::CreatePattern() const
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start_.X, start_.Y, end_.X, end_.Y);
    // Mixes one channel linearly: from 200 to 100 with factor 0.25 gives 175/255.
    const auto mix = [this](int shift, double factor) {
        return ChannelOf(startArgb_, shift) + (ChannelOf(endArgb_, shift) - ChannelOf(startArgb_, shift)) * factor;
    };
    for (size_t i = 0; i < factors_.size(); ++i) {
        const double factor = factors_[i];
        cairo_pattern_add_color_stop_rgba(pattern, positions_[i], mix(16, factor), mix(8, factor), mix(0, factor),
                                          mix(24, factor));
    }
    cairo_pattern_set_extend(pattern, wrap_ == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    return pattern;
}
