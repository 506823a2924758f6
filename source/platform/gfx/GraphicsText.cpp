// The text of a Graphics: laid out by TextLayout over pango, in a file of its own so
// that a static program which draws no text links no pango.
#include "platform/gfx/Graphics.h"

#include <memory>

#include "platform/gfx/TextLayout.h"

namespace {

// Returns a reference, so a format passed in must outlive its use; the shared default is built on
// first need and lasts until the program ends.
const StringFormat& FormatOrDefault(const StringFormat* format)
{
    static const StringFormat kDefault;
    return format ? *format : kDefault;
}

} // namespace

HRESULT Graphics::DrawString(std::wstring_view text, const Font& font, const RectF& layoutRect,
                             const StringFormat* format, const Brush& brush)
{
    std::unique_ptr<TextLayout> layout;
    // The layout is made before the context is touched, so a failure leaves the bitmap and the
    // cairo state unchanged. It receives the same transform_ that is loaded for drawing below.
    if (HRESULT result =
            TextLayout::Create(transform_, text, font, layoutRect, FormatOrDefault(format), textHint_, &layout);
        FAILED(result))
        return result;
    BeginDrawing();
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_set_matrix(cr, &transform_);
    std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> pattern(brush.CreatePattern(),
                                                                               cairo_pattern_destroy);
    // Must follow cairo_set_matrix, since cairo ties the pattern to the matrix in force at this
    // moment; the brush then moves with the text.
    cairo_set_source(cr, pattern.get());
    cairo_set_operator(cr, Operator());
    layout->Show(cr);
    cairo_restore(cr);
    return Status();
}

HRESULT Graphics::MeasureString(std::wstring_view text, const Font& font, const RectF& layoutRect,
                                const StringFormat* format, RectF* boundingBox, int* codepointsFitted, int* linesFilled)
{
    if (!boundingBox)
        return E_INVALIDARG;
    std::unique_ptr<TextLayout> layout;
    // Uses the same inputs as DrawString, hint and transform included, so measuring and drawing
    // start from the same layout. On failure none of the outputs is written.
    if (HRESULT result =
            TextLayout::Create(transform_, text, font, layoutRect, FormatOrDefault(format), textHint_, &layout);
        FAILED(result))
        return result;
    *boundingBox = layout->BoundingBox();
    if (codepointsFitted)
        *codepointsFitted = layout->CodepointsFitted();
    if (linesFilled)
        *linesFilled = layout->LinesFilled();
    return S_OK;
}

HRESULT Graphics::MeasureCharacterRanges(std::wstring_view text, const Font& font, const RectF& layoutRect,
                                         const StringFormat& format, int regionCount, Region* regions)
{
    // A negative count matches no size and is refused too. A null array is refused even when the
    // format has no ranges.
    if (!regions || regionCount != static_cast<int>(format.ranges.size()))
        return E_INVALIDARG;
    std::unique_ptr<TextLayout> layout;
    if (HRESULT result = TextLayout::Create(transform_, text, font, layoutRect, format, textHint_, &layout);
        FAILED(result))
        return result;
    // regions[i] belongs to format.ranges[i], so the caller's array follows the order of the
    // ranges.
    for (int i = 0; i < regionCount; ++i)
        layout->MeasureRange(format.ranges[static_cast<size_t>(i)], &regions[i]);
    return S_OK;
}
