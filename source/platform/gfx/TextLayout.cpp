// The platform's TRUE and FALSE come before glib's macros of the same names.
#include "platform/com/HResult.h"

#include "platform/gfx/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <list>
#include <new>
#include <vector>

#include "platform/gfx/Surface.h"
#include "platform/text/Utf.h"

// One text's lines as pango laid them out.
struct ShapedText {
    // Shared by the cache and each TextLayout with an equal key, so its text, width and attributes
    // must stay unchanged once Shape has returned.
    GObjectPtr<PangoLayout> layout;
    // UTF-8 offset of each character of the laid-out text, and the end.
    std::vector<int> characterOffsets;
};

namespace {

// Layout rectangles this wide or high stand for "no limit".
constexpr float kUnbounded = 1e7f;
constexpr wchar_t kEllipsis = L'\u2026';

bool IsBounded(float extent)
{
    // A zero or negative extent also means no limit.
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

// Leaves the measured text in the layout, so the caller has to set the final text afterwards.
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
    // The text must contain a separator, as Create checks before choosing this mode; without one,
    // substr below would throw.
    const size_t separator = text.find_last_of(L"/\\");
    if (LogicalWidth(layout, WideToUtf8(text)) <= width)
        return std::wstring(text);
    // For C:\docs\a.txt the tail is \a.txt and the front C:\docs; keeping 3 characters of the
    // front gives C:\…\a.txt.
    const std::wstring_view tail = text.substr(separator);
    const std::wstring_view front = text.substr(0, separator);
    const auto candidate = [&](size_t kept) {
        std::wstring shortened(front.substr(0, kept));
        shortened += kEllipsis;
        shortened += tail;
        return shortened;
    };
    // Binary search for the longest front that fits, taking the width to grow with the characters
    // kept. Each probe lays the text out, so this needs far fewer layouts than dropping one
    // character at a time.
    size_t low = 0;
    size_t high = front.size();
    while (low < high) {
        // Rounded up so that the range shrinks each time: with low 3 and high 4 it probes 4, where
        // rounding down would probe 3 and could repeat for ever.
        const size_t middle = (low + high + 1) / 2;
        if (LogicalWidth(layout, WideToUtf8(candidate(middle))) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // With nothing of the front kept, the ellipsis and the tail are returned even if they are
    // still too wide.
    return candidate(low);
}

// Near and far follow the reading direction, so in right-to-left text near becomes far, the right
// side.
StringAlignment Mirrored(StringAlignment alignment, bool rightToLeft)
{
    if (!rightToLeft || alignment == StringAlignmentCenter)
        return alignment;
    return alignment == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;
}

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

enum class LineMode { Single, Wrapped, Ellipsis, PathEllipsis };

// What pango's lines of a text depend on: the text, the linear part of the text matrix
// (glyphs are chosen for the scale they are drawn at; hinting is off, so where the
// rectangle sits changes nothing), the font, the rendering and the direction, and the
// width only for lines that wrap or end in an ellipsis; and the thread's font map (a
// kept layout holds its map, so a new map never takes the address of a kept one).
struct ShapeKey {
    PangoFontMap* fontMap = nullptr;
    std::wstring text;
    double xx = 0, yx = 0, xy = 0, yy = 0;
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font;
    bool underline = false;
    bool strikeOut = false;
    bool aliased = false;
    bool rightToLeft = false;
    LineMode lines = LineMode::Single;
    // Set for wrapped lines only; Place aligns the others, so they share one entry whatever their
    // alignment.
    StringAlignment alignment = StringAlignmentNear;
    // Stays 0 for single lines, so a text in rectangles of different widths is shaped once.
    double available = 0;

    bool operator==(const ShapeKey& other) const
    {
        // The numbers and flags are compared before the text and the font, which cost more. The
        // matrix must match exactly; a slightly different scale is shaped anew.
        return fontMap == other.fontMap && xx == other.xx && yx == other.yx && xy == other.xy && yy == other.yy
            && underline == other.underline && strikeOut == other.strikeOut && aliased == other.aliased
            && rightToLeft == other.rightToLeft && lines == other.lines && alignment == other.alignment
            && available == other.available && text == other.text
            && pango_font_description_equal(font.get(), other.font.get());
    }
};

// The last texts shaped on this thread, the most recent first. Layouts never leave the
// thread that made them, so the pango objects are never shared between threads.
class ShapeCache {
public:
    // A hit moves to the front, which keeps the list in order of last use. The shared pointer
    // returned keeps the shape alive even after its entry is dropped.
    std::shared_ptr<const ShapedText> Find(const ShapeKey& key)
    {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->first == key) {
                // Splicing relinks the node without copying the key or the shape.
                entries_.splice(entries_.begin(), entries_, entry);
                return entries_.front().second;
            }
        }
        return nullptr;
    }
    // Does not look for an equal key, so call it only after Find has missed. Beyond the limit the
    // entry unused for longest goes.
    void Add(ShapeKey key, std::shared_ptr<const ShapedText> shaped)
    {
        entries_.emplace_front(std::move(key), std::move(shaped));
        if (entries_.size() > kEntries)
            entries_.pop_back();
    }

private:
    // A screen of list rows or grid captions, each measured and drawn in a few sizes.
    static constexpr size_t kEntries = 128;
    std::list<std::pair<ShapeKey, std::shared_ptr<const ShapedText>>> entries_;
};

ShapeCache& ThreadShapeCache()
{
    thread_local ShapeCache cache;
    return cache;
}

// Lays the text out from the key and the matrix. Whatever here affects the lines must also be in
// ShapeKey, or Find would hand out a layout made for other settings. The matrix's translation is
// not in the key and must not matter.
HRESULT Shape(const ShapeKey& key, const cairo_matrix_t& textMatrix, std::shared_ptr<const ShapedText>* result)
{
    // A context made on a scratch surface under the text matrix: glyphs are chosen for
    // the scale at which they are drawn.
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(scratch.get()));
    cairo_set_matrix(cr.get(), &textMatrix);
    // A matrix without an inverse, such as one with a zero scale, puts the context in error here.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return E_INVALIDARG;
    GObjectPtr<PangoContext> context(pango_cairo_create_context(cr.get()));
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), key.aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context.get(), options.get());
    // Glyphs stay where the font's advances put them, at every scale.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    // Together with turning off automatic direction below, this makes the format's flag decide the
    // base direction and not the first letters of the text.
    pango_context_set_base_dir(context.get(), key.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);

    auto shaped = std::make_shared<ShapedText>();
    // The layout holds its own reference to the context, which therefore outlives this function's
    // pointer.
    shaped->layout.reset(pango_layout_new(context.get()));
    PangoLayout* pango = shaped->layout.get();
    pango_layout_set_auto_dir(pango, FALSE);
    pango_layout_set_font_description(pango, key.font.get());
    std::unique_ptr<PangoAttrList, AttrListDeleter> attributes(pango_attr_list_new());
    // The list takes over each attribute inserted, and a new attribute spans the whole text.
    if (key.underline)
        pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (key.strikeOut)
        pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(pango, attributes.get());

    std::wstring shown = key.text;
    switch (key.lines) {
    case LineMode::Single:
        break;
    case LineMode::Wrapped:
        // Pixels to pango units: 100 pixels become 102400.
        pango_layout_set_width(pango, static_cast<int>(key.available * PANGO_SCALE));
        pango_layout_set_wrap(pango, PANGO_WRAP_WORD_CHAR);
        // Create has already mirrored the alignment for right-to-left text, so left and right are
        // meant literally.
        pango_layout_set_alignment(pango,
                                   key.alignment == StringAlignmentNear      ? PANGO_ALIGN_LEFT
                                       : key.alignment == StringAlignmentFar ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_CENTER);
        break;
    case LineMode::PathEllipsis:
        // Measures with this same layout, so the font and the attributes have to be set before.
        shown = PathEllipsized(pango, key.text, key.available);
        break;
    case LineMode::Ellipsis:
        pango_layout_set_width(pango, static_cast<int>(key.available * PANGO_SCALE));
        pango_layout_set_ellipsize(pango, PANGO_ELLIPSIZE_END);
        break;
    }
    const std::string utf8 = WideToUtf8(shown);
    // Also replaces the last candidate that the path search left in the layout.
    pango_layout_set_text(pango, utf8.c_str(), static_cast<int>(utf8.size()));
    shaped->characterOffsets.reserve(shown.size() + 1);
    int offset = 0;
    // Pango counts in UTF-8 bytes and callers in characters. For a, é, b the offsets are 0, 1, 3
    // and the end 4.
    for (wchar_t character : shown) {
        shaped->characterOffsets.push_back(offset);
        offset += static_cast<int>(WideToUtf8(std::wstring_view(&character, 1)).size());
    }
    shaped->characterOffsets.push_back(offset);
    *result = std::move(shaped);
    return S_OK;
}

} // namespace

// Builds the key, takes the shape from the thread's cache or has it made, then places it in the
// rectangle. Until all has succeeded the caller's pointer stays null.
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
        // The order matters: the later scale acts first on text coordinates, so the rectangle's
        // origin is not scaled. Horizontal distances in text space are thus world distances
        // divided by the width scale, while vertical ones are equal.
        cairo_matrix_translate(&created->textMatrix_, layoutRect.X, layoutRect.Y);
        cairo_matrix_scale(&created->textMatrix_, created->widthScale_, 1.0);

        ShapeKey key;
        key.fontMap = pango_cairo_font_map_get_default();
        key.text = text;
        key.xx = created->textMatrix_.xx;
        key.yx = created->textMatrix_.yx;
        key.xy = created->textMatrix_.xy;
        key.yy = created->textMatrix_.yy;
        // A copy, because the key may stay in the cache longer than the font lives.
        key.font.reset(pango_font_description_copy(font.GetDescription()));
        key.underline = font.IsUnderline();
        key.strikeOut = font.IsStrikeOut();
        key.aliased = hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit;
        key.rightToLeft = (format.flags & StringFormatFlagsDirectionRightToLeft) != 0;
        // A sixth of the font size on each side, in text space: size 12 at a width scale of 0.5
        // gives 4, which is drawn as 2.
        const double margin = font.GetSize() / 6.0 / created->widthScale_;
        // Pango widths are int in 1/1024 pixel: a million pixels is wider than any text.
        const double available = std::clamp(layoutRect.Width / created->widthScale_ - 2 * margin, 1.0, 1e6);
        // Without a width limit there is nothing to wrap or shorten at, so the mode stays Single.
        if (IsBounded(layoutRect.Width)) {
            if ((format.flags & StringFormatFlagsNoWrap) == 0) {
                key.lines = LineMode::Wrapped;
                key.alignment = Mirrored(format.alignment, key.rightToLeft);
            } else if (format.trimming == StringTrimmingEllipsisPath && text.find_first_of(L"/\\") != text.npos) {
                key.lines = LineMode::PathEllipsis;
            } else if (format.trimming == StringTrimmingEllipsisCharacter
                       || format.trimming == StringTrimmingEllipsisWord
                       || format.trimming == StringTrimmingEllipsisPath) {
                // Path trimming of a text without a separator ends up here and is shortened at its
                // end.
                key.lines = LineMode::Ellipsis;
            }
        }
        // Only lines that break or end early depend on the width.
        if (key.lines != LineMode::Single)
            key.available = available;

        ShapeCache& cache = ThreadShapeCache();
        created->shaped_ = cache.Find(key);
        if (!created->shaped_) {
            std::shared_ptr<const ShapedText> shaped;
            if (HRESULT result = Shape(key, created->textMatrix_, &shaped); FAILED(result))
                return result;
            created->shaped_ = shaped;
            // The key may be moved only now, after Shape has read it.
            cache.Add(std::move(key), std::move(shaped));
        }
        // Runs on a cache hit too, since the rectangle's position and height and the vertical
        // alignment are not in the key.
        created->Place(font, layoutRect, format);
        *layout = std::move(created);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Finds how many lines fit, where the layout's origin goes and which box the text covers. x_ is in
// text space, so it is divided by the width scale; y_ is the same in both spaces; box_ is in world
// coordinates.
void TextLayout::Place(const Font& font, const RectF& layoutRect, const StringFormat& format)
{
    PangoLayout* pango = shaped_->layout.get();
    PangoRectangle logical{};
    pango_layout_get_extents(pango, nullptr, &logical);
    const double boxWidth = layoutRect.Width / widthScale_;
    const double margin = font.GetSize() / 6.0 / widthScale_;

    // Whole lines within the rectangle's height; at least the first.
    double textHeight = Units(logical.height);
    // These hold for an unlimited height, where all lines count.
    linesFilled_ = pango_layout_get_line_count(pango);
    int fittedEnd = shaped_->characterOffsets.back();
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
            // A byte index into the UTF-8 text, turned into a character count below.
            fittedEnd = current->start_index + current->length;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        linesFilled_ = lines;
    }
    codepointsFitted_ = CharacterAt(fittedEnd);

    const bool rightToLeft = (format.flags & StringFormatFlagsDirectionRightToLeft) != 0;
    const double textWidth = Units(logical.width);
    // Pango reports a width of -1 when none was set, which rules out single lines; the ellipsizing
    // mode rules out the rest.
    const bool wrapped =
        pango_layout_get_width(pango) >= 0 && pango_layout_get_ellipsize(pango) == PANGO_ELLIPSIZE_NONE;
    // Wrapped lines are already aligned by pango within their width, and an unlimited width has no
    // far edge to align to, so only the margin applies.
    if (wrapped || !IsBounded(layoutRect.Width)) {
        x_ = margin;
    } else {
        // The logical rectangle need not start at 0, so its x is taken off. In a box 200 wide with
        // text 80 wide, margin 2 and x 0, near gives 2, centre 60 and far 118.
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
    // Uses the height of the fitted lines only. A first line taller than the rectangle gives a
    // negative y_ when centred: height 10 and text 14 give -2.
    if (IsBounded(layoutRect.Height)) {
        if (format.lineAlignment == StringAlignmentCenter)
            y_ = (layoutRect.Height - textHeight) / 2;
        else if (format.lineAlignment == StringAlignmentFar)
            y_ = layoutRect.Height - textHeight;
    }

    double left = x_ + Units(logical.x) - margin;
    double right = x_ + Units(logical.x) + textWidth + margin;
    // Text that sticks out counts only up to the rectangle's edges, as Show clips it there.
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
    // Only horizontal values are scaled back to world units. The lower bound of 0 keeps the size
    // from going negative when the clamping has crossed the edges.
    box_ = RectF{static_cast<float>(layoutRect.X + left * widthScale_), static_cast<float>(layoutRect.Y + top),
                 static_cast<float>(std::max(right - left, 0.0) * widthScale_),
                 static_cast<float>(std::max(bottom - top, 0.0))};
}

// Finds the first character starting at or after the byte. With offsets 0, 1, 3, 4, byte 3 gives
// 2, byte 2 inside a character also gives 2, and the end gives 3, the count.
int TextLayout::CharacterAt(int byteIndex) const
{
    const std::vector<int>& offsets = shaped_->characterOffsets;
    const auto found = std::lower_bound(offsets.begin(), offsets.end(), byteIndex);
    return static_cast<int>(found - offsets.begin());
}

void TextLayout::Show(cairo_t* cr) const
{
    cairo_save(cr);
    // Replaces the context's matrix, because the text matrix already contains the world transform
    // given to Create. The restore below brings back the caller's matrix and clip.
    cairo_set_matrix(cr, &textMatrix_);
    // Text stays inside its layout rectangle; an unbounded side does not clip.
    const bool boundedWidth = IsBounded(layoutRect_.Width);
    const bool boundedHeight = IsBounded(layoutRect_.Height);
    // The width is in text space, hence the division. An unlimited side runs from -1e7 to 1e7.
    cairo_rectangle(cr, boundedWidth ? 0.0 : -kUnbounded, boundedHeight ? 0.0 : -kUnbounded,
                    boundedWidth ? layoutRect_.Width / widthScale_ : 2.0 * kUnbounded,
                    boundedHeight ? layoutRect_.Height : 2.0 * kUnbounded);
    cairo_clip(cr);
    // Comes after the clip, which clears the current path and with it the current point.
    cairo_move_to(cr, x_, y_);
    pango_cairo_show_layout(cr, shaped_->layout.get());
    cairo_restore(cr);
}

// Adds one rectangle for each character of the range, in world coordinates, and replaces what the
// region held. A range beyond the text is cut to it.
void TextLayout::MeasureRange(const CharacterRange& range, Region* region) const
{
    region->MakeEmpty();
    const std::vector<int>& offsets = shaped_->characterOffsets;
    // The last offset marks the end and is no character.
    const int characters = static_cast<int>(offsets.size()) - 1;
    // Added in 64 bits, since a start of 5 with the largest int as length would overflow an int.
    const int end = static_cast<int>(std::min<std::int64_t>(std::int64_t{range.First} + range.Length, characters));
    for (int i = std::max(range.First, 0); i < end; ++i) {
        PangoRectangle cell{};
        pango_layout_index_to_pos(shaped_->layout.get(), offsets[static_cast<size_t>(i)], &cell);
        double left = x_ + Units(cell.x);
        double width = Units(cell.width);
        // Pango gives right-to-left characters a negative width from their right edge: x 50 and
        // width -8 become 42 and 8.
        if (width < 0) {
            left += width;
            width = -width;
        }
        // Characters without width add nothing, as Union drops rectangles without area.
        region->Union(RectF{static_cast<float>(layoutRect_.X + left * widthScale_),
                            static_cast<float>(layoutRect_.Y + y_ + Units(cell.y)),
                            static_cast<float>(width * widthScale_), static_cast<float>(Units(cell.height))});
    }
}
