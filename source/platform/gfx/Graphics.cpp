/*
 * Draws through one cairo context bound to a bitmap, while the world transform is kept apart in
 * transform_ and loaded into the context when needed. A drawing call checks its sizes, runs
 * BeginDrawing so cairo sees current pixels, then works inside a cairo_save and cairo_restore pair
 * and returns Status(). The interpolation and compositing settings are plain members read at draw
 * time, whereas the clip and the antialias setting live in the context itself. Save and Restore
 * therefore have to move both halves together: a SavedState for the members and a cairo_save level
 * for the context.
 */
#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <new>

#include "platform/gfx/DeviceContext.h"

namespace {

cairo_filter_t FilterFor(InterpolationMode mode)
{
    // Anything not listed falls back to bilinear, which is also the initial value of
    // interpolation_.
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

// Gives up the one reference returned by CreatePattern; cairo counts references, so a context
// still using the pattern keeps it alive.
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};

} // namespace

// Dereferences target at once, so it must not be null; FromImage checks that before constructing.
Graphics::Graphics(Bitmap* target) : context_(cairo_create(target->Surface()))
{
    cairo_matrix_init_identity(&transform_);
}

HRESULT Graphics::Status() const
{
    // A cairo error sticks to its context: after the first failure later drawing does nothing, and
    // this keeps reporting the same error for every call that follows.
    const cairo_status_t status = cairo_status(context_.get());
    return status == CAIRO_STATUS_SUCCESS ? S_OK : status == CAIRO_STATUS_NO_MEMORY ? E_OUTOFMEMORY : E_FAIL;
}

HRESULT Graphics::FromImage(Bitmap* target, std::unique_ptr<Graphics>* graphics)
{
    // Emptied first, so the caller holds no old object when a failure code comes back.
    graphics->reset();
    if (!target)
        return E_INVALIDARG;
    try {
        auto created = std::make_unique<Graphics>(target);
        // cairo_create hands back a context object even when it fails, so the failure shows only
        // in its status and not as a null pointer.
        if (cairo_status(created->context_.get()) != CAIRO_STATUS_SUCCESS)
            return E_OUTOFMEMORY;
        *graphics = std::move(created);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Graphics::FromDc(DeviceContext* context, std::unique_ptr<Graphics>* graphics)
{
    graphics->reset();
    if (!context || !context->GetBitmap())
        return E_INVALIDARG;
    if (HRESULT result = FromImage(context->GetBitmap(), graphics); FAILED(result))
        return result;
    // The new object still has the identity transform, so the clip rectangle is taken as bitmap
    // pixels.
    if (const auto& clip = context->GetClipRect())
        (*graphics)->SetClip(RectF{static_cast<float>(clip->X), static_cast<float>(clip->Y),
                                   static_cast<float>(clip->Width), static_cast<float>(clip->Height)});
    return S_OK;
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
    // Held as double so that the scale below is not an integer division: a 200 pixel wide source
    // drawn 50 wide gives 0.25, not 0.
    const double sourceWidth = source.GetWidth();
    const double sourceHeight = source.GetHeight();
    BeginDrawing(&source);
    cairo_save(cr);
    // The steps up to the source surface depend on their order. Translate and scale build on the
    // world transform, and cairo fixes a source to the matrix in force when it is set, so the
    // surface must come after them to be scaled with the rectangle.
    cairo_set_matrix(cr, &transform_);
    cairo_translate(cr, destination.X, destination.Y);
    cairo_scale(cr, destination.Width / sourceWidth, destination.Height / sourceHeight);
    cairo_set_source_surface(cr, source.Surface(), 0, 0);
    // This pattern belongs to the context and must not be destroyed here. It is created by the
    // call above, so extend and filter have to be set again for each drawing.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, FilterFor(interpolation_));
    cairo_set_operator(cr, Operator());
    // Measured in source pixels, because the scale already maps the source's full size onto the
    // destination.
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
    // Kept in the cairo context and not in a member, so Save and Restore carry it through
    // cairo_save and cairo_restore.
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
    // The first factor applies first. With a scale by 2 already set, appending a translation by 10
    // takes x = 3 to 16; the other order would give 26.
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
    // cairo wants radians: 90 degrees becomes pi / 2 and turns (1, 0) into (0, 1), which is
    // downwards on the bitmap.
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
    BeginDrawing();
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // SOURCE replaces the pixels, alpha included, so a transparent colour erases instead of
    // leaving the old picture. The current clip still limits what cairo_paint reaches.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceArgb(cr, argb);
    cairo_paint(cr);
    cairo_restore(cr);
    return Status();
}

HRESULT Graphics::FillRectangle(std::uint32_t argb, const Rect& rectangle)
{
    if (rectangle.Width <= 0 || rectangle.Height <= 0)
        return E_INVALIDARG;
    BeginDrawing();
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_set_matrix(cr, &transform_);
    cairo_set_operator(cr, Operator());
    SetSourceArgb(cr, argb);
    cairo_rectangle(cr, rectangle.X, rectangle.Y, rectangle.Width, rectangle.Height);
    cairo_fill(cr);
    cairo_restore(cr);
    return Status();
}

// Pixels written directly (through a surface's bits) since the last call must be seen:
// cairo would otherwise paint over a surface it still thinks clear as if it were.
void Graphics::BeginDrawing(const Bitmap* source)
{
    cairo_surface_mark_dirty(cairo_get_target(context_.get()));
    if (source) {
        // Finishes drawing still pending on the source before its pixels are read; marking it
        // dirty then makes cairo drop anything it had cached of them.
        cairo_surface_flush(source->Surface());
        cairo_surface_mark_dirty(source->Surface());
    }
}

cairo_operator_t Graphics::Operator() const
{
    return compositing_ == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
}

HRESULT Graphics::SetTransform(const Matrix& matrix)
{
    cairo_matrix_t transform;
    // cairo takes the order xx, yx, xy, yy, x0, y0, so a point maps to x' = M11 * x + M21 * y + Dx
    // and y' = M12 * x + M22 * y + Dy. GetTransform reads the fields back in the same order.
    cairo_matrix_init(&transform, matrix.M11, matrix.M12, matrix.M21, matrix.M22, matrix.Dx, matrix.Dy);
    // Inverting overwrites its argument, hence the copy. Loading a singular matrix would put the
    // context into its lasting error state, so it is refused here and transform_ stays as it was.
    cairo_matrix_t inverse = transform;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return E_INVALIDARG;
    transform_ = transform;
    return S_OK;
}

Matrix Graphics::GetTransform() const
{
    return Matrix{static_cast<float>(transform_.xx), static_cast<float>(transform_.yx),
                  static_cast<float>(transform_.xy), static_cast<float>(transform_.yy),
                  static_cast<float>(transform_.x0), static_cast<float>(transform_.y0)};
}

// The clip lives in the cairo context, outside the save and restore pairs of the
// drawing calls; it is set in device space from the world transform of the moment.
void Graphics::ClipTo(const Region& region)
{
    // An infinite region limits nothing: intersecting leaves the clip alone, and SetClip ends with
    // the reset clip.
    if (region.IsInfinite())
        return;
    cairo_t* cr = context_.get();
    cairo_set_matrix(cr, &transform_);
    // The path is not part of what cairo_save keeps, so leftovers are dropped before they could
    // join the clip.
    cairo_new_path(cr);
    // A rectangle without area encloses nothing, so clipping to it hides everything.
    if (region.IsEmpty())
        cairo_rectangle(cr, 0, 0, 0, 0);
    for (const RectF& r : region.Rectangles())
        cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
    // Narrows the existing clip to the union of the rectangles and consumes the path.
    cairo_clip(cr);
    cairo_identity_matrix(cr);
}

void Graphics::SetClip(const RectF& rectangle)
{
    SetClip(Region(rectangle));
}

void Graphics::SetClip(const Region& region)
{
    // cairo_clip can only narrow, so replacing a clip means removing the old one first.
    cairo_reset_clip(context_.get());
    ClipTo(region);
}

void Graphics::IntersectClip(const RectF& rectangle)
{
    ClipTo(Region(rectangle));
}

void Graphics::IntersectClip(const Region& region)
{
    ClipTo(region);
}

void Graphics::ResetClip()
{
    cairo_reset_clip(context_.get());
}

GraphicsState Graphics::Save()
{
    const GraphicsState token = nextToken_++;
    // Each entry matches one cairo_save level, and Restore relies on both stacks having equal
    // depth. Should push_back throw, the context has not been touched yet.
    saved_.push_back(SavedState{token, transform_, compositingQuality_, interpolation_, compositing_, textHint_});
    cairo_save(context_.get());
    return token;
}

HRESULT Graphics::Restore(GraphicsState state)
{
    const auto found =
        std::find_if(saved_.begin(), saved_.end(), [state](const SavedState& saved) { return saved.token == state; });
    if (found == saved_.end())
        return E_INVALIDARG;
    // Drops the states saved after the wanted one, one cairo level each. With tokens 1, 2 and 3
    // saved, Restore(2) finds index 1, pops 3 here, applies and pops 2 below, and leaves 1 usable.
    while (saved_.size() > static_cast<size_t>(found - saved_.begin()) + 1) {
        cairo_restore(context_.get());
        saved_.pop_back();
    }
    // A reference into the vector, so the members must be copied out before the final pop_back.
    const SavedState& saved = saved_.back();
    transform_ = saved.transform;
    compositingQuality_ = saved.compositingQuality;
    interpolation_ = saved.interpolation;
    compositing_ = saved.compositing;
    textHint_ = saved.textHint;
    cairo_restore(context_.get());
    saved_.pop_back();
    return S_OK;
}

HRESULT Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    // A range test, which relies on the accepted hints lying between these two enumerators.
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintAntiAlias)
        return E_INVALIDARG;
    textHint_ = hint;
    return S_OK;
}

HRESULT Graphics::FillRectangle(const Brush& brush, const RectF& rectangle)
{
    if (rectangle.Width <= 0 || rectangle.Height <= 0)
        return E_INVALIDARG;
    BeginDrawing();
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_set_matrix(cr, &transform_);
    cairo_set_operator(cr, Operator());
    // Owned here until the function returns; cairo_set_source takes its own reference. It is set
    // after the matrix, so the brush pattern follows the world transform.
    std::unique_ptr<cairo_pattern_t, PatternDeleter> pattern(brush.CreatePattern());
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, rectangle.X, rectangle.Y, rectangle.Width, rectangle.Height);
    cairo_fill(cr);
    cairo_restore(cr);
    return Status();
}

HRESULT Graphics::DrawImage(const Bitmap& source, const RectF& destination, const RectF& sourceRect)
{
    if (destination.Width <= 0 || destination.Height <= 0 || sourceRect.Width <= 0 || sourceRect.Height <= 0)
        return E_INVALIDARG;
    cairo_t* cr = context_.get();
    BeginDrawing(&source);
    cairo_save(cr);
    cairo_set_matrix(cr, &transform_);
    cairo_translate(cr, destination.X, destination.Y);
    cairo_scale(cr, destination.Width / sourceRect.Width, destination.Height / sourceRect.Height);
    // The offset brings the source rectangle's corner to the origin. For a source rectangle at
    // (10, 20) sized 30 by 40 and a destination at (100, 100) sized 60 by 80, the scale is 2 and
    // source pixel (10, 20) lands on (100, 100).
    cairo_set_source_surface(cr, source.Surface(), -sourceRect.X, -sourceRect.Y);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, FilterFor(interpolation_));
    cairo_set_operator(cr, Operator());
    // Only the source rectangle's area is filled, which keeps the rest of the surface from being
    // drawn.
    cairo_rectangle(cr, 0, 0, sourceRect.Width, sourceRect.Height);
    cairo_fill(cr);
    cairo_restore(cr);
    return Status();
}
