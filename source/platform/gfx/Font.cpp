// The platform's TRUE and FALSE come before glib's macros of the same names.
#include "platform/com/HResult.h"

#include "platform/gfx/Font.h"

#include <harfbuzz/hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/gfx/GObjectPtr.h"
#include "platform/text/Utf.h"

namespace {

constexpr float kDefaultEmPixels = 12.0f;
// Skins come from users: a font is never larger than a tall screen, nor its characters
// stretched or squeezed beyond reason, so no size makes glyph bitmaps huge.
constexpr float kLargestEmPixels = 2048.0f;
constexpr double kWidthScaleLimit = 16.0;
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr unsigned kOs2AverageWidthOffset = 2;

struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBlobDeleter {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};

// The face fontconfig chooses for the description, at its size.
GObjectPtr<PangoFont> LoadFont(const PangoFontDescription* description)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    GObjectPtr<PangoContext> context(pango_font_map_create_context(map));
    return GObjectPtr<PangoFont>(pango_font_map_load_font(map, context.get(), description));
}

FontFamilyMetrics ReadFamilyMetrics(hb_face_t* face)
{
    FontFamilyMetrics metrics;
    metrics.emHeight = static_cast<int>(hb_face_get_upem(face));
    // A font made on the face keeps its scale at units-per-em: positions in font units.
    std::unique_ptr<hb_font_t, HbFontDeleter> unscaled(hb_font_create(face));
    hb_position_t ascent = 0;
    hb_position_t descent = 0;
    if (hb_ot_metrics_get_position(unscaled.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, &ascent)
        && hb_ot_metrics_get_position(unscaled.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT, &descent)) {
        metrics.cellAscent = std::abs(ascent);
        metrics.cellDescent = std::abs(descent);
        return metrics;
    }
    hb_font_extents_t extents{};
    hb_font_get_h_extents(unscaled.get(), &extents);
    metrics.cellAscent = extents.ascender;
    metrics.cellDescent = -extents.descender;
    return metrics;
}

// The OS/2 table's average character width in font units; 0 without the table.
int ReadAverageCharWidth(hb_face_t* face)
{
    std::unique_ptr<hb_blob_t, HbBlobDeleter> table(hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table.get(), &length);
    if (!data || length < kOs2AverageWidthOffset + 2)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return static_cast<std::int16_t>((bytes[kOs2AverageWidthOffset] << 8) | bytes[kOs2AverageWidthOffset + 1]);
}

} // namespace

HRESULT Font::FromLogfont(const LOGFONTW& logfont, std::unique_ptr<Font>* font)
{
    font->reset();
    if (logfont.lfWeight < 0 || logfont.lfWeight > 1000 || logfont.lfWidth < 0)
        return E_INVALIDARG;
    std::unique_ptr<Font> created;
    try {
        created.reset(new Font());
        const std::string face = WideToUtf8(logfont.lfFaceName);
        // The fallback comes last in the family list, so a face that fontconfig knows
        // (or aliases) always wins over it.
        const std::string families = face.empty() ? kFallbackFamily : face + "," + kFallbackFamily;
        created->description_.reset(pango_font_description_new());
        PangoFontDescription* description = created->description_.get();
        pango_font_description_set_family(description, families.c_str());
        pango_font_description_set_weight(description,
                                          static_cast<PangoWeight>(logfont.lfWeight == 0 ? 400 : logfont.lfWeight));
        pango_font_description_set_style(description, logfont.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        const LONG height = logfont.lfHeight;
        float em = height < 0 ? std::min(static_cast<float>(-static_cast<std::int64_t>(height)), kLargestEmPixels)
                              : kDefaultEmPixels;
        pango_font_description_set_absolute_size(description, em * PANGO_SCALE);

        GObjectPtr<PangoFont> loaded = LoadFont(description);
        if (!loaded)
            return E_FAIL;
        hb_face_t* hbFace = hb_font_get_face(pango_font_get_hb_font(loaded.get()));
        created->metrics_ = ReadFamilyMetrics(hbFace);
        const FontFamilyMetrics& metrics = created->metrics_;
        if (metrics.emHeight <= 0)
            return E_FAIL;
        // A positive height is the cell: ascent and descent together.
        if (height > 0 && metrics.cellAscent + metrics.cellDescent > 0) {
            em = std::clamp(static_cast<float>(height) * static_cast<float>(metrics.emHeight)
                                / static_cast<float>(metrics.cellAscent + metrics.cellDescent),
                            1.0f, kLargestEmPixels);
            pango_font_description_set_absolute_size(description, em * PANGO_SCALE);
        }
        created->emPixels_ = em;
        const int averageWidth = ReadAverageCharWidth(hbFace);
        if (logfont.lfWidth > 0 && averageWidth > 0)
            created->widthScale_ =
                std::clamp(logfont.lfWidth / (averageWidth * static_cast<double>(em) / metrics.emHeight),
                           1.0 / kWidthScaleLimit, kWidthScaleLimit);

        PangoFontDescription* chosen = pango_font_describe(loaded.get());
        const char* family = pango_font_description_get_family(chosen);
        created->resolvedFamily_ = family ? family : "";
        pango_font_description_free(chosen);
        created->underline_ = logfont.lfUnderline != 0;
        created->strikeOut_ = logfont.lfStrikeOut != 0;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *font = std::move(created);
    return S_OK;
}
