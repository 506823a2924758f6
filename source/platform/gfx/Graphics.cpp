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

constexpr double kPi = 3.14159265358979323846;

void SetSourceColour(cairo_t* cr, std::uint32_t argb)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

} // namespace

Graphics::Graphics(Bitmap* target) : context_(cairo_create(target->Surface()))
{
    cairo_matrix_init_identity(&transform_);
}

HRESULT Graphics::Status() const
{
    const cairo_status_t status = cairo_status(context_.get());
    return status == CAIRO_STATUS_SUCCESS ? S_OK : status == CAIRO_STATUS_NO_MEMORY ? E_OUTOFMEMORY : E_FAIL;
}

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
    if (mode != InterpolationModeNearestNeighbor && mode != InterpolationModeBilinear
        && mode != InterpolationModeHighQualityBicubic)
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
    cairo_set_matrix(cr, &transform_);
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
    return Status();
}

HRESULT Graphics::SetCompositingQuality(CompositingQuality quality)
{
    if (quality != CompositingQualityHighSpeed && quality != CompositingQualityHighQuality)
        return E_INVALIDARG;
    compositingQuality_ = quality;
    return S_OK;
}

HRESULT Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (mode != SmoothingModeNone && mode != SmoothingModeAntiAlias)
        return E_INVALIDARG;
    cairo_set_antialias(context_.get(),
                        mode == SmoothingModeAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    return S_OK;
}

void Graphics::ResetTransform()
{
    cairo_matrix_init_identity(&transform_);
}

// cairo's own operations prepend; multiplying the current matrix by the operation on
// the right applies the operation after it.
void Graphics::AppendTransform(const cairo_matrix_t& operation)
{
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &transform_, &operation);
    transform_ = combined;
}

void Graphics::ScaleTransform(float scaleX, float scaleY)
{
    cairo_matrix_t operation;
    cairo_matrix_init_scale(&operation, scaleX, scaleY);
    AppendTransform(operation);
}

void Graphics::RotateTransform(float degrees)
{
    cairo_matrix_t operation;
    cairo_matrix_init_rotate(&operation, static_cast<double>(degrees) * kPi / 180.0);
    AppendTransform(operation);
}

void Graphics::TranslateTransform(float offsetX, float offsetY)
{
    cairo_matrix_t operation;
    cairo_matrix_init_translate(&operation, offsetX, offsetY);
    AppendTransform(operation);
}

HRESULT Graphics::Clear(std::uint32_t argb)
{
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColour(cr, argb);
    cairo_paint(cr);
    cairo_restore(cr);
    return Status();
}

HRESULT Graphics::FillRectangle(std::uint32_t argb, const Rect& rectangle)
{
    if (rectangle.Width <= 0 || rectangle.Height <= 0)
        return E_INVALIDARG;
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_set_matrix(cr, &transform_);
    cairo_set_operator(cr, compositing_ == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    SetSourceColour(cr, argb);
    cairo_rectangle(cr, rectangle.X, rectangle.Y, rectangle.Width, rectangle.Height);
    cairo_fill(cr);
    cairo_restore(cr);
    return Status();
}
