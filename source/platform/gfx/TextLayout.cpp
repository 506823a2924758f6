// The platform's TRUE and FALSE come before glib's macros of the same names.
#include "platform/com/HResult.h"

#include "platform/gfx/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <new>

#include "platform/gfx/Surface.h"
#include "platform/text/Utf.h"

namespace {

// Layout rectangles this wide or high stand for "no limit".
constexpr float kUnbounded = 1e7f;
constexpr wchar_t kEllipsis = L'\u2026';

bool IsBounded(float extent)
{
    return extent > 0 && extent < kUnbounded;
}

double Units(int pangoUnits)
{
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct AttrListDeleter {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};

double LogicalWidth(PangoLayout* layout, const std::string& text)
{
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    return Units(logical.width);
}

// Keeps the part from the last path separator on whole and shortens what comes before
// it, ending it with an ellipsis, until the line fits the width.
std::wstring PathEllipsized(PangoLayout* layout, std::wstring_view text, double width)
{
    const size_t separator = text.find_last_of(L"/\\");
    if (LogicalWidth(layout, WideToUtf8(text)) <= width)
        return std::wstring(text);
    const std::wstring_view tail = text.substr(separator);
    const std::wstring_view front = text.substr(0, separator);
    const auto candidate = [&](size_t kept) {
        std::wstring shortened(front.substr(0, kept));
        shortened += kEllipsis;
        shortened += tail;
        return shortened;
    };
    size_t low = 0;
    size_t high = front.size();
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (LogicalWidth(layout, WideToUtf8(candidate(middle))) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return candidate(low);
}

StringAlignment Mirrored(StringAlignment alignment, bool rightToLeft)
{
    if (!rightToLeft || alignment == StringAlignmentCenter)
        return alignment;
    return alignment == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;
}

} // namespace

HRESULT TextLayout::Create(const cairo_matrix_t& world, std::wstring_view text, const Font& font,
                           const RectF& layoutRect, const StringFormat& format, TextRenderingHint hint,
                           std::unique_ptr<TextLayout>* layout)
{
    layout->reset();
    if (format.hotkeyPrefix != HotkeyPrefixNone)
        return E_INVALIDARG;
    try {
        std::unique_ptr<TextLayout> created(new TextLayout());
        created->layoutRect_ = layoutRect;
        created->widthScale_ = font.GetWidthScale();
        // Text space: the world transform, moved to the rectangle's origin, and widened
        // or narrowed by the font's width.
        created->textMatrix_ = world;
        cairo_matrix_translate(&created->textMatrix_, layoutRect.X, layoutRect.Y);
        cairo_matrix_scale(&created->textMatrix_, created->widthScale_, 1.0);

        // A context made on a scratch surface under the text matrix: glyphs are chosen
        // for the scale at which they are drawn.
        SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(scratch.get()));
        cairo_set_matrix(cr.get(), &created->textMatrix_);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return E_INVALIDARG;
        GObjectPtr<PangoContext> context(pango_cairo_create_context(cr.get()));
        std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
        const bool aliased =
            hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit;
        cairo_font_options_set_antialias(options.get(), aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context.get(), options.get());
        // Glyphs stay where the font's advances put them, at every scale.
        pango_context_set_round_glyph_positions(context.get(), FALSE);
        const bool rightToLeft = (format.flags & StringFormatFlagsDirectionRightToLeft) != 0;
        pango_context_set_base_dir(context.get(), rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);

        created->layout_.reset(pango_layout_new(context.get()));
        PangoLayout* pango = created->layout_.get();
        pango_layout_set_auto_dir(pango, FALSE);
        pango_layout_set_font_description(pango, font.GetDescription());
        std::unique_ptr<PangoAttrList, AttrListDeleter> attributes(pango_attr_list_new());
        if (font.IsUnderline())
            pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.IsStrikeOut())
            pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(pango, attributes.get());

        const double widthScale = created->widthScale_;
        const double margin = font.GetSize() / 6.0 / widthScale;
        // Pango widths are int in 1/1024 pixel: a million pixels is wider than any text.
        const double available = std::clamp(layoutRect.Width / widthScale - 2 * margin, 1.0, 1e6);
        const bool multiLine = (format.flags & StringFormatFlagsNoWrap) == 0;
        std::wstring shown(text);
        if (IsBounded(layoutRect.Width)) {
            if (multiLine) {
                pango_layout_set_width(pango, static_cast<int>(available * PANGO_SCALE));
                pango_layout_set_wrap(pango, PANGO_WRAP_WORD_CHAR);
                const StringAlignment alignment = Mirrored(format.alignment, rightToLeft);
                pango_layout_set_alignment(pango,
                                           alignment == StringAlignmentNear      ? PANGO_ALIGN_LEFT
                                               : alignment == StringAlignmentFar ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_CENTER);
            } else if (format.trimming == StringTrimmingEllipsisPath
                       && shown.find_first_of(L"/\\") != std::wstring::npos) {
                shown = PathEllipsized(pango, text, available);
            } else if (format.trimming == StringTrimmingEllipsisCharacter
                       || format.trimming == StringTrimmingEllipsisWord
                       || format.trimming == StringTrimmingEllipsisPath) {
                pango_layout_set_width(pango, static_cast<int>(available * PANGO_SCALE));
                pango_layout_set_ellipsize(pango, PANGO_ELLIPSIZE_END);
            }
        }
        const std::string utf8 = WideToUtf8(shown);
        pango_layout_set_text(pango, utf8.c_str(), static_cast<int>(utf8.size()));
        created->characterOffsets_.reserve(shown.size() + 1);
        int offset = 0;
        for (wchar_t character : shown) {
            created->characterOffsets_.push_back(offset);
            offset += static_cast<int>(WideToUtf8(std::wstring_view(&character, 1)).size());
        }
        created->characterOffsets_.push_back(offset);
        created->Place(font, layoutRect, format);
        *layout = std::move(created);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void TextLayout::Place(const Font& font, const RectF& layoutRect, const StringFormat& format)
{
    PangoLayout* pango = layout_.get();
    PangoRectangle logical{};
    pango_layout_get_extents(pango, nullptr, &logical);
    const double boxWidth = layoutRect.Width / widthScale_;
    const double margin = font.GetSize() / 6.0 / widthScale_;

    // Whole lines within the rectangle's height; at least the first.
    double textHeight = Units(logical.height);
    linesFilled_ = pango_layout_get_line_count(pango);
    int fittedEnd = static_cast<int>(characterOffsets_.back());
    if (IsBounded(layoutRect.Height)) {
        PangoLayoutIter* iter = pango_layout_get_iter(pango);
        int lines = 0;
        do {
            PangoRectangle line{};
            pango_layout_iter_get_line_extents(iter, nullptr, &line);
            if (lines > 0 && Units(line.y + line.height) > layoutRect.Height)
                break;
            ++lines;
            textHeight = Units(line.y + line.height);
            const PangoLayoutLine* current = pango_layout_iter_get_line_readonly(iter);
            fittedEnd = current->start_index + current->length;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        linesFilled_ = lines;
    }
    codepointsFitted_ = CharacterAt(fittedEnd);

    const bool rightToLeft = (format.flags & StringFormatFlagsDirectionRightToLeft) != 0;
    const double textWidth = Units(logical.width);
    const bool wrapped =
        pango_layout_get_width(pango) >= 0 && pango_layout_get_ellipsize(pango) == PANGO_ELLIPSIZE_NONE;
    if (wrapped || !IsBounded(layoutRect.Width)) {
        x_ = margin;
    } else {
        switch (Mirrored(format.alignment, rightToLeft)) {
        case StringAlignmentNear:
            x_ = margin - Units(logical.x);
            break;
        case StringAlignmentCenter:
            x_ = (boxWidth - textWidth) / 2 - Units(logical.x);
            break;
        case StringAlignmentFar:
            x_ = boxWidth - margin - textWidth - Units(logical.x);
            break;
        }
    }
    y_ = 0;
    if (IsBounded(layoutRect.Height)) {
        if (format.lineAlignment == StringAlignmentCenter)
            y_ = (layoutRect.Height - textHeight) / 2;
        else if (format.lineAlignment == StringAlignmentFar)
            y_ = layoutRect.Height - textHeight;
    }

    double left = x_ + Units(logical.x) - margin;
    double right = x_ + Units(logical.x) + textWidth + margin;
    if (IsBounded(layoutRect.Width)) {
        left = std::max(left, 0.0);
        right = std::min(right, boxWidth);
    }
    double top = y_;
    double bottom = y_ + textHeight;
    if (IsBounded(layoutRect.Height)) {
        top = std::max(top, 0.0);
        bottom = std::min(bottom, static_cast<double>(layoutRect.Height));
    }
    box_ = RectF{static_cast<float>(layoutRect.X + left * widthScale_), static_cast<float>(layoutRect.Y + top),
                 static_cast<float>(std::max(right - left, 0.0) * widthScale_),
                 static_cast<float>(std::max(bottom - top, 0.0))};
}

int TextLayout::CharacterAt(int byteIndex) const
{
    const auto found = std::lower_bound(characterOffsets_.begin(), characterOffsets_.end(), byteIndex);
    return static_cast<int>(found - characterOffsets_.begin());
}

void TextLayout::Show(cairo_t* cr) const
{
    cairo_save(cr);
    cairo_set_matrix(cr, &textMatrix_);
    // Text stays inside its layout rectangle; an unbounded side does not clip.
    const bool boundedWidth = IsBounded(layoutRect_.Width);
    const bool boundedHeight = IsBounded(layoutRect_.Height);
    cairo_rectangle(cr, boundedWidth ? 0.0 : -kUnbounded, boundedHeight ? 0.0 : -kUnbounded,
                    boundedWidth ? layoutRect_.Width / widthScale_ : 2.0 * kUnbounded,
                    boundedHeight ? layoutRect_.Height : 2.0 * kUnbounded);
    cairo_clip(cr);
    cairo_move_to(cr, x_, y_);
    pango_cairo_show_layout(cr, layout_.get());
    cairo_restore(cr);
}

void TextLayout::MeasureRange(const CharacterRange& range, Region* region) const
{
    region->MakeEmpty();
    const int characters = static_cast<int>(characterOffsets_.size()) - 1;
    const int end = static_cast<int>(std::min<std::int64_t>(std::int64_t{range.First} + range.Length, characters));
    for (int i = std::max(range.First, 0); i < end; ++i) {
        PangoRectangle cell{};
        pango_layout_index_to_pos(layout_.get(), characterOffsets_[static_cast<size_t>(i)], &cell);
        double left = x_ + Units(cell.x);
        double width = Units(cell.width);
        if (width < 0) {
            left += width;
            width = -width;
        }
        region->Union(RectF{static_cast<float>(layoutRect_.X + left * widthScale_),
                            static_cast<float>(layoutRect_.Y + y_ + Units(cell.y)),
                            static_cast<float>(width * widthScale_), static_cast<float>(Units(cell.height))});
    }
}
