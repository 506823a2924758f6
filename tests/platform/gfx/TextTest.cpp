// Fonts, measuring and drawing of text on 256 x 64 pictures, judged by the ink the
// text leaves (its bounding box and sampled pixels), never by glyph bitmaps.
#include <gtest/gtest.h>

#include <harfbuzz/hb.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "GfxTestHelpers.h"
#include "platform/gfx/Graphics.h"
#include "support/FontconfigLeaks.h"

using namespace gfxtest;

namespace {

constexpr int kCanvasWidth = 256;
constexpr int kCanvasHeight = 64;
constexpr RectF kWholeCanvas{0, 0, kCanvasWidth, kCanvasHeight};
constexpr std::uint32_t kInkThreshold = 100;

class TextTest : public testing::Test {
protected:
    // Only the Debian DejaVu and Liberation fonts, whatever else is installed; set
    // before pango reads its configuration.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }
    // The main thread's font map lives until it is replaced; its caches are freed here
    // so that the leak check sees none.
    static void TearDownTestSuite() { pango_cairo_font_map_set_default(nullptr); }
};

std::unique_ptr<Font> MakeFont(const wchar_t* face, int points, LONG weight = 400, bool italic = false,
                               bool underline = false, bool strikeOut = false)
{
    LOGFONTW logfont;
    logfont.lfFaceName = face;
    logfont.lfHeight = -((points * 96 + 36) / 72);
    logfont.lfWeight = weight;
    logfont.lfItalic = italic;
    logfont.lfUnderline = underline;
    logfont.lfStrikeOut = strikeOut;
    std::unique_ptr<Font> font;
    EXPECT_EQ(Font::FromLogfont(logfont, &font), S_OK);
    return font;
}

struct InkBox {
    int left = kCanvasWidth;
    int top = kCanvasHeight;
    int right = 0;
    int bottom = 0;
    bool IsEmpty() const { return left >= right; }
    int Width() const { return right - left; }
};

struct Drawing {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Graphics> graphics;
};

Drawing NewCanvas()
{
    Drawing drawing;
    EXPECT_EQ(Bitmap::Create(kCanvasWidth, kCanvasHeight, PixelFormat32bppARGB, &drawing.bitmap), S_OK);
    EXPECT_EQ(Graphics::FromImage(drawing.bitmap.get(), &drawing.graphics), S_OK);
    drawing.graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    return drawing;
}

bool IsInk(std::uint32_t pixel)
{
    return (pixel >> 24) > kInkThreshold;
}

InkBox InkOf(const std::vector<std::uint32_t>& pixels)
{
    InkBox box;
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x)
            if (IsInk(At(pixels, x, y, kCanvasWidth))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// The text in black on a transparent canvas; `prepare` may set a transform or a clip.
std::vector<std::uint32_t> Draw(const std::wstring& text, const Font& font, const StringFormat* format = nullptr,
                                const RectF& layout = kWholeCanvas, const std::function<void(Graphics&)>& prepare = {})
{
    Drawing drawing = NewCanvas();
    if (prepare)
        prepare(*drawing.graphics);
    EXPECT_EQ(drawing.graphics->DrawString(text, font, layout, format, SolidBrush(0xFF000000u)), S_OK);
    return LockedPixels(*drawing.bitmap);
}

StringFormat SingleLine(StringAlignment alignment = StringAlignmentNear, int flags = 0)
{
    StringFormat format;
    format.flags = StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces | flags;
    format.alignment = alignment;
    format.trimming = StringTrimmingNone;
    return format;
}

// A big-endian field of a table of the face pango chose for the font.
int TableField(const Font& font, hb_tag_t tag, unsigned offset)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFont* loaded = pango_font_map_load_font(map, context, font.GetDescription());
    hb_blob_t* table = hb_face_reference_table(hb_font_get_face(pango_font_get_hb_font(loaded)), tag);
    unsigned length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(table, &length));
    const int value = data && offset + 2 <= length ? (data[offset] << 8) | data[offset + 1] : -1;
    hb_blob_destroy(table);
    g_object_unref(loaded);
    g_object_unref(context);
    return value;
}

TEST_F(TextTest, FaceNamesResolveToMetricCompatibleFacesOrDejaVuSans)
{
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"Arial", "Liberation Sans"}, {L"Times New Roman", "Liberation Serif"}, {L"Courier New", "Liberation Mono"},
        {L"Tahoma", "DejaVu Sans"},    {L"No Such Face", "DejaVu Sans"},
    };
    for (const auto& [face, family] : cases) {
        const auto font = MakeFont(face, 12);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->GetResolvedFamily(), family);
    }
}

TEST_F(TextTest, SizeIsTheEmInPixelsAndCellMetricsComeFromTheOs2Table)
{
    const auto font = MakeFont(L"Arial", 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetSize(), 27.0f);
    const FontFamilyMetrics& metrics = font->GetFamilyMetrics();
    EXPECT_EQ(metrics.emHeight, TableField(*font, HB_TAG('h', 'e', 'a', 'd'), 18));
    EXPECT_EQ(metrics.cellAscent, TableField(*font, HB_TAG('O', 'S', '/', '2'), 74));
    EXPECT_EQ(metrics.cellDescent, TableField(*font, HB_TAG('O', 'S', '/', '2'), 76));
    // The capital H stands as high as the face's cap height at 27 pixels to the em.
    const double capHeight = TableField(*font, HB_TAG('O', 'S', '/', '2'), 88) * 27.0 / metrics.emHeight;
    const InkBox ink = InkOf(Draw(L"H", *font));
    EXPECT_NEAR(ink.bottom - ink.top, capHeight, 1.5);
}

TEST_F(TextTest, OddSizesFromSkinsAreCutToBounds)
{
    LOGFONTW logfont;
    logfont.lfFaceName = L"Arial";
    logfont.lfHeight = std::numeric_limits<LONG>::min();
    logfont.lfWidth = std::numeric_limits<LONG>::max();
    std::unique_ptr<Font> font;
    ASSERT_EQ(Font::FromLogfont(logfont, &font), S_OK);
    EXPECT_EQ(font->GetSize(), 2048.0f);
    EXPECT_EQ(font->GetWidthScale(), 16.0);
    logfont.lfHeight = std::numeric_limits<LONG>::max();
    logfont.lfWidth = 1;
    ASSERT_EQ(Font::FromLogfont(logfont, &font), S_OK);
    EXPECT_EQ(font->GetSize(), 2048.0f);
    EXPECT_EQ(font->GetWidthScale(), 1.0 / 16);
    Draw(L"W", *font);
    logfont.lfWeight = 1001;
    EXPECT_EQ(Font::FromLogfont(logfont, &font), E_INVALIDARG);
}

TEST_F(TextTest, MeasureStringAddsASixthOfTheEmOnEachSide)
{
    const auto font = MakeFont(L"Arial", 20);
    Drawing drawing = NewCanvas();
    RectF once;
    RectF twice;
    int fitted = 0;
    int lines = 0;
    ASSERT_EQ(drawing.graphics->MeasureString(L"Hello", *font, RectF{0, 0, 1000, 100}, nullptr, &once, &fitted, &lines),
              S_OK);
    ASSERT_EQ(drawing.graphics->MeasureString(L"HelloHello", *font, RectF{0, 0, 1000, 100}, nullptr, &twice), S_OK);
    // The second "Hello" adds its advance alone; what is left of one is the padding.
    const float padding = once.Width - (twice.Width - once.Width);
    EXPECT_NEAR(padding, 2 * 27.0f / 6, 0.5f);
    EXPECT_EQ(fitted, 5);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(once.X, 0.0f);
}

TEST_F(TextTest, EllipsisCharacterEndsTheLineWithDotsInsideTheBox)
{
    const auto font = MakeFont(L"Arial", 14);
    const RectF box{10, 0, 150, kCanvasHeight};
    StringFormat format = SingleLine();
    format.trimming = StringTrimmingEllipsisCharacter;
    const std::wstring text = L"Thequickbrownfoxjumpsoverthelazydog";
    const std::vector<std::uint32_t> pixels = Draw(text, *font, &format, box);
    const InkBox ink = InkOf(pixels);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_LE(ink.right, 160);
    // The last few ink columns are the dots: ink near the baseline only.
    const int midline = (ink.top + ink.bottom) / 2;
    for (int x = ink.right - 3; x < ink.right; ++x)
        for (int y = ink.top; y < midline; ++y)
            EXPECT_FALSE(IsInk(At(pixels, x, y, kCanvasWidth))) << x << "," << y;
    // Untrimmed, the same text runs into the box's edge.
    format.trimming = StringTrimmingNone;
    EXPECT_GE(InkOf(Draw(text, *font, &format, box)).right, 159);
}

TEST_F(TextTest, EllipsisPathKeepsTheFileNameWhole)
{
    const auto font = MakeFont(L"Arial", 12);
    const RectF box{0, 0, 180, kCanvasHeight};
    StringFormat format = SingleLine(StringAlignmentFar);
    format.trimming = StringTrimmingEllipsisPath;
    const std::vector<std::uint32_t> trimmed = Draw(L"/music/Artist/Album/Track name.mp3", *font, &format, box);
    const std::vector<std::uint32_t> name = Draw(L"Track name.mp3", *font, &format, box);
    const InkBox nameInk = InkOf(name);
    const InkBox trimmedInk = InkOf(trimmed);
    // Something of the front stays before the name, and the name is drawn as alone.
    EXPECT_LT(trimmedInk.left, nameInk.left - 10);
    EXPECT_LE(trimmedInk.right, 180);
    int differing = 0;
    for (int y = nameInk.top; y < nameInk.bottom; ++y)
        for (int x = nameInk.left; x < nameInk.right; ++x)
            differing += ChannelDistance(At(trimmed, x, y, kCanvasWidth), At(name, x, y, kCanvasWidth)) > 64;
    EXPECT_LE(differing, 2);
}

TEST_F(TextTest, AlignmentPlacesTheInkAndRightToLeftMirrorsIt)
{
    const auto font = MakeFont(L"Arial", 16);
    // "HIH" is as far from its left edge as from its right one.
    const auto inkFor = [&](StringAlignment alignment, int flags) {
        const StringFormat format = SingleLine(alignment, flags);
        return InkOf(Draw(L"HIH", *font, &format));
    };
    const InkBox nearInk = inkFor(StringAlignmentNear, 0);
    const InkBox centreInk = inkFor(StringAlignmentCenter, 0);
    const InkBox farInk = inkFor(StringAlignmentFar, 0);
    EXPECT_NEAR(nearInk.left, kCanvasWidth - farInk.right, 1);
    EXPECT_NEAR(centreInk.left, kCanvasWidth - centreInk.right, 1);
    EXPECT_LT(nearInk.left, 12);
    const InkBox nearRtl = inkFor(StringAlignmentNear, StringFormatFlagsDirectionRightToLeft);
    const InkBox farRtl = inkFor(StringAlignmentFar, StringFormatFlagsDirectionRightToLeft);
    EXPECT_NEAR(nearRtl.left, farInk.left, 1);
    EXPECT_NEAR(farRtl.left, nearInk.left, 1);
}

TEST_F(TextTest, CharacterRangeRegionClipsTheInkToThoseCharacters)
{
    const auto font = MakeFont(L"Arial", 20);
    const StringFormat plain = SingleLine();
    const int afterB = InkOf(Draw(L"AB", *font, &plain)).right;
    const int afterE = InkOf(Draw(L"ABCDE", *font, &plain)).right;
    StringFormat format = plain;
    const CharacterRange range{2, 3};
    ASSERT_EQ(format.SetMeasurableCharacterRanges(1, &range), S_OK);
    Drawing drawing = NewCanvas();
    Region region;
    ASSERT_EQ(drawing.graphics->MeasureCharacterRanges(L"ABCDEF", *font, kWholeCanvas, format, 1, &region), S_OK);
    ASSERT_FALSE(region.IsEmpty());
    const InkBox ink = InkOf(Draw(L"ABCDEF", *font, &plain, kWholeCanvas, [&](Graphics& g) { g.SetClip(region); }));
    EXPECT_GE(ink.left, afterB - 1);
    EXPECT_LE(ink.right, afterE + 1);
    EXPECT_LE(ink.left, afterB + 4);
    EXPECT_GE(ink.right, afterE - 4);
}

TEST_F(TextTest, WeightItalicUnderlineAndStrikeOutChangeTheInk)
{
    const StringFormat format = SingleLine();
    const auto regularFont = MakeFont(L"Arial", 20);
    const std::vector<std::uint32_t> regular = Draw(L"ace", *regularFont, &format);
    const InkBox regularInk = InkOf(regular);
    const InkBox boldInk = InkOf(Draw(L"ace", *MakeFont(L"Arial", 20, 700), &format));
    EXPECT_GT(boldInk.Width(), regularInk.Width());

    // An upright "l" has its top ink above its bottom ink; a slanted one further right.
    const auto slant = [&](const Font& font) {
        const std::vector<std::uint32_t> pixels = Draw(L"l", font, &format);
        const InkBox ink = InkOf(pixels);
        const auto firstInk = [&](int y) {
            for (int x = 0; x < kCanvasWidth; ++x)
                if (IsInk(At(pixels, x, y, kCanvasWidth)))
                    return x;
            return kCanvasWidth;
        };
        return firstInk(ink.top + 1) - firstInk(ink.bottom - 2);
    };
    EXPECT_LE(std::abs(slant(*regularFont)), 1);
    EXPECT_GE(slant(*MakeFont(L"Arial", 20, 400, true)), 3);

    const InkBox underlined = InkOf(Draw(L"ace", *MakeFont(L"Arial", 20, 400, false, true), &format));
    EXPECT_GT(underlined.bottom, regularInk.bottom + 1);

    // A strike-out line crosses the letters: one row is inked from end to end.
    const std::vector<std::uint32_t> struck = Draw(L"ace", *MakeFont(L"Arial", 20, 400, false, false, true), &format);
    const auto fullRows = [&](const std::vector<std::uint32_t>& pixels) {
        int rows = 0;
        for (int y = regularInk.top; y < regularInk.bottom; ++y) {
            int inked = 0;
            for (int x = regularInk.left; x < regularInk.right; ++x)
                inked += IsInk(At(pixels, x, y, kCanvasWidth));
            rows += inked >= regularInk.Width() - 2;
        }
        return rows;
    };
    EXPECT_EQ(fullRows(regular), 0);
    EXPECT_GE(fullRows(struck), 1);
}

// A text's lines are kept per thread and shared by requests that differ only in where
// the text sits: after another request of the same text, a request draws what a thread
// that laid out nothing before draws.
TEST_F(TextTest, AKeptLayoutDrawsWhatAFreshOneDraws)
{
    const auto small = MakeFont(L"Arial", 12);
    const auto large = MakeFont(L"Arial", 16);
    const StringFormat single = SingleLine();
    const StringFormat centred = SingleLine(StringAlignmentCenter);
    StringFormat ellipsis = SingleLine();
    ellipsis.trimming = StringTrimmingEllipsisCharacter;
    StringFormat wrapped;
    wrapped.trimming = StringTrimmingNone;
    const std::wstring text = L"Thequick brownfox jumpsover thelazydog";
    struct Case {
        const char* name;
        const Font& primeFont;
        RectF primeRect;
        const Font& font;
        RectF rect;
        const StringFormat& format;
    };
    const Case cases[] = {
        {"moved", *small, kWholeCanvas, *small, RectF{7, 3, kCanvasWidth, kCanvasHeight}, single},
        {"narrower and trimmed", *small, RectF{0, 0, 220, kCanvasHeight}, *small, RectF{0, 0, 120, kCanvasHeight},
         ellipsis},
        {"larger", *small, kWholeCanvas, *large, kWholeCanvas, single},
        {"narrower and wrapped", *small, kWholeCanvas, *small, RectF{0, 0, 90, kCanvasHeight}, wrapped},
        {"centred in a moved box", *small, kWholeCanvas, *small, RectF{5, 0, 200, kCanvasHeight}, centred},
    };
    for (const Case& c : cases) {
        Draw(text, c.primeFont, &c.format, c.primeRect);
        const std::vector<std::uint32_t> kept = Draw(text, c.font, &c.format, c.rect);
        std::vector<std::uint32_t> fresh;
        std::thread([&] { fresh = Draw(text, c.font, &c.format, c.rect); }).join();
        ASSERT_FALSE(InkOf(fresh).IsEmpty()) << c.name;
        EXPECT_EQ(kept, fresh) << c.name;
    }
}

TEST_F(TextTest, ScaledWorldTransformScalesTheInk)
{
    const auto font = MakeFont(L"Arial", 12);
    const StringFormat format = SingleLine();
    const std::wstring text = L"Scaling keeps proportions";
    const InkBox plain = InkOf(Draw(text, *font, &format, RectF{0, 0, 160, 40}));
    const InkBox scaled =
        InkOf(Draw(text, *font, &format, RectF{0, 0, 160, 40}, [](Graphics& g) { g.ScaleTransform(1.5f, 1.5f); }));
    EXPECT_NEAR(scaled.Width(), 1.5 * plain.Width(), 2.0);
}

TEST_F(TextTest, RightFadeBrushKeepsTheLeftOpaqueAndClearsTheEnd)
{
    constexpr float kCharWidth = 20;
    const float g = 1.5f * kCharWidth / kCanvasWidth;
    constexpr float kFadeFactors[] = {0.837311f, 0.683676f, 0.540741f, 0.410151f,
                                      0.293553f, 0.192593f, 0.108916f, 0.044170f};
    float positions[20] = {};
    float factors[20] = {};
    positions[9] = g;
    positions[10] = 1 - g;
    for (int i = 11; i <= 18; ++i) {
        positions[i] = 1 - g * static_cast<float>(19 - i) / 9;
        factors[i] = kFadeFactors[18 - i];
    }
    positions[19] = 1;
    factors[19] = 1;
    LinearGradientBrush brush(PointF{0, 0}, PointF{kCanvasWidth, 0}, 0xFFFFFFFFu, 0x00FFFFFFu);
    ASSERT_EQ(brush.SetBlend(factors, positions, 20), S_OK);
    ASSERT_EQ(brush.SetWrapMode(WrapModeTile), S_OK);
    Drawing drawing = NewCanvas();
    drawing.graphics->SetCompositingMode(CompositingModeSourceCopy);
    ASSERT_EQ(drawing.graphics->FillRectangle(brush, kWholeCanvas), S_OK);
    const std::vector<std::uint32_t> pixels = LockedPixels(*drawing.bitmap);
    for (int y : {0, kCanvasHeight - 1}) {
        for (int x = 0; x < kCanvasWidth / 2; ++x)
            EXPECT_EQ(At(pixels, x, y, kCanvasWidth) >> 24, 255u) << x;
        EXPECT_LT(At(pixels, kCanvasWidth - 1, y, kCanvasWidth) >> 24, 16u);
    }
}

} // namespace
