#include "platform/gfx/Graphics.h"

#include <new>

namespace {

cairo_filter_t FilterFor(InterpolationMode mode)
{
    switch (mode) {
    case InterpolationModeNearestNeighbor:
        return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQualityBicubic:
        return CAIRO_FILTER_GOOD;
    case InterpolationModeBilinear:
    default:
        return CAIRO_FILTER_BILINEAR;
    }
}

} // namespace

Graphics::Graphics(Bitmap* target) : context_(cairo_create(target->Surface())) {}

HRESULT Graphics::FromImage(Bitmap* target, std::unique_ptr<Graphics>* graphics)
{
    graphics->reset();
    if (!target)
        return E_INVALIDARG;
    try {
        auto created = std::make_unique<Graphics>(target);
        if (cairo_status(created->context_.get()) != CAIRO_STATUS_SUCCESS)
            return E_OUTOFMEMORY;
        *graphics = std::move(created);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode != InterpolationModeNearestNeighbor && mode != InterpolationModeBilinear &&
        mode != InterpolationModeHighQualityBicubic)
        return E_INVALIDARG;
    interpolation_ = mode;
    return S_OK;
}

HRESULT Graphics::SetCompositingMode(CompositingMode mode)
{
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)
        return E_INVALIDARG;
    compositing_ = mode;
    return S_OK;
}

HRESULT Graphics::DrawImage(const Bitmap& source, const Rect& destination)
{
    if (destination.Width <= 0 || destination.Height <= 0)
        return E_INVALIDARG;
    cairo_t* cr = context_.get();
    const double sourceWidth = source.GetWidth();
    const double sourceHeight = source.GetHeight();
    cairo_surface_flush(source.Surface());
    cairo_save(cr);
    cairo_translate(cr, destination.X, destination.Y);
    cairo_scale(cr, destination.Width / sourceWidth, destination.Height / sourceHeight);
    cairo_set_source_surface(cr, source.Surface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, FilterFor(interpolation_));
    cairo_set_operator(cr, compositing_ == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, 0, 0, sourceWidth, sourceHeight);
    cairo_fill(cr);
    cairo_restore(cr);
    const cairo_status_t status = cairo_status(cr);
    return status == CAIRO_STATUS_SUCCESS ? S_OK : status == CAIRO_STATUS_NO_MEMORY ? E_OUTOFMEMORY : E_FAIL;
}
