// Text drawing: fonts per size step, the string formats of a style, and a text layer's
// measuring, rendering (outline, shadow, visible range, fade) and upload.
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/drawing/TextFade.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "idl/OSDScreenMode.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/FontconfigLeaks.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <functional>

namespace text_layer_test {

// Theme colours hold red in the lowest byte.
constexpr DWORD kWhite = 0xFFFFFFFFu;
constexpr DWORD kRed = 0xFF0000FFu;
// Alpha is zero, so the text itself leaves no ink and only its second colour shows.
constexpr DWORD kInvisible = 0x00FFFFFFu;

class TextLayerTest : public ::testing::Test {
protected:
    // Only the Debian DejaVu and Liberation fonts, set before pango reads its
    // configuration; the font map keeps fontconfig's patterns until it goes.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }
    // Passing null makes pango drop its default font map.
    static void TearDownTestSuite() { pango_cairo_font_map_set_default(nullptr); }
};

// Stands in for what a text layer asks of its surroundings: the display mode, the outline
// thickness, version numbers and a list of live layers. The tests set mode and thick before
// rendering; drawing itself does nothing, as they look at the layer's surfaces instead.
class FakeHost final : public TextLayerHost {
public:
    DrawingScale Scale() const override { return {200, 60, 200, 60, 640, 480}; }
    bool RightToLeft() const override { return false; }
    LONG DisplayMode() const override { return mode; }
    bool ThickOutline() const override { return thick; }
    std::int64_t NextLoadVersion() override { return counter++; }
    // Plain pointers, not owned: the tests declare the host before the layer, so the layer goes
    // first.
    void AddTextLayer(TextLayer* layer) override { layers.push_back(layer); }
    void RemoveTextLayer(TextLayer* layer) override { std::erase(layers, layer); }
    // Turns a position and size into edges: (40, 10, 180, 50) becomes (40, 10, 220, 60).
    RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const override { return {x, y, x + width, y + height}; }
    IDirect3DTexture9* BlankTexture() override { return nullptr; }
    HRESULT DrawLayer(IEffectStack*, std::vector<DrawVertex>&, IDirect3DTexture9*, IDirect3DTexture9*, DibSurface*,
                      DibSurface*, std::int64_t, std::int64_t, IUnknown*) override
    {
        return S_OK;
    }

    LONG mode = osmOverlay;
    bool thick = false;
    // Starts at 1, so the first upload of a fresh host is expected to carry version 1.
    std::int64_t counter = 1;
    std::vector<TextLayer*> layers;
};

// A theme font together with the font it points to. The effect is 0 for plain text, 1 for an
// outline and 2 for a shadow, the latter two in the second colour.
struct Style {
    Style(DWORD colour, DWORD second, LONG effect, LONG align = 0)
    {
        font.faceName = L"Arial";
        font.size = 18;
        font.weight = 700;
        // Made after the face, size and weight are set, since it is created from them; without a
        // base font GetSizedFont has nothing to give.
        font.baseFont = font.CreateFont(0);
        theme.style.colour = colour;
        theme.style.secondColour = second;
        theme.style.outline = effect;
        theme.align = align;
        // Points into this same object, so a copied Style would still refer to the font of the one
        // it was copied from. Pass it by reference.
        theme.font = &font;
    }
    FontHandle font;
    ThemeFont theme;
};

// A 200 x 60 picture of the text laid out in the whole box, as measured first.
struct Rendering {
    Rendering(const std::wstring& text, const Style& style, FakeHost& host,
              const std::function<void(TextLayer&)>& setUp = {})
    {
        TextLayer layer(host);
        layer.SetText(text);
        layer.SetBox(0, 0, 200, 60);
        if (setUp)
            setUp(layer);
        // The order matters: text, box and the test's own settings come first, so that both
        // measuring steps see them, and Render then works from what was measured. The layer ends
        // with this constructor; only the surface is kept for the checks.
        layer.MeasureMetrics(style.theme, 0);
        layer.Measure(style.theme, 0, 0, 0);
        EXPECT_EQ(surface.Create(nullptr, 200, 60), S_OK);
        EXPECT_EQ(layer.Render(surface.Dc.get(), style.theme, 0, RectF{0, 0, 200, 60}, 0), S_OK);
    }
    // Rows are Width pixels apart with no padding, and nothing checks the range, so callers must
    // stay inside 200 x 60.
    std::uint32_t At(int x, int y) const { return surface.Bits[y * surface.Width + x]; }
    int Alpha(int x, int y) const { return At(x, y) >> 24; }
    // Surface pixels hold red in bits 16 to 23, unlike theme colours: kRed, 0xFF0000FF, arrives as
    // 0xFFFF0000. The limits let softened edges count as red, while white fails on its green of
    // 255.
    bool Red(int x, int y) const
    {
        const std::uint32_t p = At(x, y);
        return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90;
    }
    bool White(int x, int y) const { return (At(x, y) & 0xFFFFFF) == 0xFFFFFF && Alpha(x, y) == 255; }
    // The columns holding ink (alpha above the threshold), as [first, last]; {-1, -1} for none.
    std::pair<int, int> InkColumns(int threshold = 60) const
    {
        std::pair<int, int> range{-1, -1};
        for (int x = 0; x < surface.Width; ++x)
            for (int y = 0; y < surface.Height; ++y)
                if (Alpha(x, y) > threshold) {
                    if (range.first < 0)
                        range.first = x;
                    range.second = x;
                    // Leaves only the loop over rows: one inked pixel settles the column, and the
                    // last column found remains as the end of the range.
                    break;
                }
        return range;
    }
    // The end column is excluded, unlike the inclusive pair from InkColumns, so a caller passes
    // its last column plus one.
    int MaxAlpha(int fromX, int toX) const
    {
        int most = 0;
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < surface.Height; ++y)
                most = std::max(most, Alpha(x, y));
        return most;
    }
    // Counts any pixel that is not zero, faint edges included, over the fixed 200 x 60 surface.
    int Coverage() const
    {
        return static_cast<int>(
            std::count_if(surface.Bits, surface.Bits + 200 * 60, [](std::uint32_t p) { return p != 0; }));
    }
    DibSurface surface;
};

// First in the suite: the child is forked before text drawing starts pango's threads.
TEST_F(TextLayerTest, InTheDirect3DModeTheTextureHoldsTheSurfaceInsideABorder)
{
    // The child's exit code is the result: 0 for success, otherwise the number given to Failed,
    // which tells the step that went wrong.
    EXPECT_EQ(RunChild([] {
                  d3d_test::TestDevice test;
                  if (!d3d_test::MakeTestDevice(4, 4, &test))
                      return d3d_test::Failed(10, "device");
                  FakeHost host;
                  host.mode = osmVMR9;
                  const Style style(kWhite, kRed, 1);
                  TextLayer layer(host);
                  layer.SetText(L"Texture");
                  layer.SetBox(0, 0, 200, 60);
                  layer.MeasureMetrics(style.theme, 0);
                  layer.Measure(style.theme, 0, 0, 0);
                  TextTextureSlot& slot = layer.Slot(1);
                  if (FAILED(layer.Upload(slot, style.theme, 0, 0, test.device.Get())) || !slot.texture)
                      return d3d_test::Failed(11, "upload");
                  D3DSURFACE_DESC desc{};
                  slot.texture->GetLevelDesc(0, &desc);
                  const LONG width = layer.BitmapWidth(), height = layer.BitmapHeight();
                  // The rectangle is in fractions of the texture and leaves out the one-texel
                  // border: in a texture 256 wide the left edge is 1/256. The texture may be
                  // larger than the picture, so the sizes come from its description.
                  if (slot.textureRect[0] != 1.0f / desc.Width
                      || slot.textureRect[3] != static_cast<float>(height + 1) / desc.Height)
                      return d3d_test::Failed(12, "texture rectangle");
                  ComPtr<IDirect3DSurface9> level;
                  slot.texture->GetSurfaceLevel(0, &level);
                  const std::vector<std::uint32_t> texels = d3d_test::ReadBack(test.device.Get(), level.Get());
                  int ink = 0;
                  for (LONG y = 0; y < height + 2; ++y)
                      for (LONG x = 0; x < width + 2; ++x) {
                          const std::uint32_t texel = texels[y * desc.Width + x];
                          const bool border = x == 0 || y == 0 || x == width + 1 || y == height + 1;
                          // The border must be clear, and inside it texel (x, y) is surface pixel
                          // (x - 1, y - 1).
                          if (texel != (border ? 0u : slot.surface.Bits[(y - 1) * width + x - 1]))
                              return d3d_test::Failed(13, "texels");
                          ink += texel != 0;
                      }
                  // Two blank pictures would also match texel for texel, so some ink is required
                  // as well.
                  return ink > 50 ? 0 : d3d_test::Failed(14, "ink");
              }),
              0);
}

TEST_F(TextLayerTest, FontsAreMadePerSizeStepAndNeverBelowOnePoint)
{
    FontHandle handle;
    handle.faceName = L"Arial";
    // The offset is added to the size, which here would fall below the smallest allowed; the font
    // comes out at 1 instead.
    handle.textSizeOffset = -3;
    const std::unique_ptr<Font> tiny = handle.CreateFont(0);
    ASSERT_NE(tiny, nullptr);
    EXPECT_FLOAT_EQ(tiny->GetSize(), 1.0f);
    // The test font configuration answers a request for Arial with Liberation Sans, so the result
    // does not depend on installed fonts.
    EXPECT_EQ(tiny->GetResolvedFamily(), "Liberation Sans");

    handle.size = 15;
    // Sized fonts need a base font, which the caller has to create and store first.
    EXPECT_EQ(handle.GetSizedFont(0), nullptr);
    handle.baseFont = handle.CreateFont(0);
    // 15 with the offset of -3 gives 12 points, and 12 * 96 / 72 = 16 pixels. Step 3 adds three
    // points: 15 * 96 / 72 = 20.
    EXPECT_FLOAT_EQ(handle.GetSizedFont(0)->GetSize(), 16.0f); // 12 points
    const Font* larger = handle.GetSizedFont(3);
    ASSERT_NE(larger, nullptr);
    EXPECT_FLOAT_EQ(larger->GetSize(), 20.0f); // 15 points
    // The same pointer again: a step's font is made once and kept in sizedFonts until Release, so
    // larger must not be used after that.
    EXPECT_EQ(handle.GetSizedFont(3), larger);
    handle.Release();
    EXPECT_EQ(handle.GetSizedFont(0), nullptr);
    EXPECT_TRUE(handle.sizedFonts.empty());
}

TEST_F(TextLayerTest, TextsTakeTheirStylesAlignmentOnlyWhereTheyFit)
{
    struct Case {
        const char* name;
        TextLayerOptions options;
        TextFit fit;
        StringAlignment alignment;
        StringAlignment lineAlignment;
        StringTrimming trimming;
        int flags;
    };
    // A fit holds the box's width and height, then the text's. A single line is judged by its
    // width alone: in "fits" the text is 30 high in a box of 20 and keeps its vertical alignment,
    // while 150 in 100 falls back to the near edge. Several lines drop the no-wrap flag, and text
    // too high for its box starts at the top.
    const Case cases[] = {
        {"fits",
         {},
         {100, 20, 50, 30},
         StringAlignmentCenter,
         StringAlignmentFar,
         StringTrimmingEllipsisCharacter,
         StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces},
        {"wider than its box",
         {},
         {100, 20, 150, 10},
         StringAlignmentNear,
         StringAlignmentFar,
         StringTrimmingEllipsisCharacter,
         StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces},
        {"path",
         {false, false, false, true},
         {100, 20, 50, 10},
         StringAlignmentCenter,
         StringAlignmentFar,
         StringTrimmingEllipsisPath,
         StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces},
        {"lines",
         {true, false, false, false},
         {100, 40, 50, 30},
         StringAlignmentCenter,
         StringAlignmentNear,
         StringTrimmingWord,
         StringFormatFlagsMeasureTrailingSpaces},
        {"lines that fit",
         {true, true, true, false},
         {100, 40, 50, 30},
         StringAlignmentCenter,
         StringAlignmentFar,
         StringTrimmingCharacter,
         StringFormatFlagsMeasureTrailingSpaces},
        {"lines too high",
         {true, true, false, false},
         {100, 20, 50, 30},
         StringAlignmentCenter,
         StringAlignmentNear,
         StringTrimmingWord,
         StringFormatFlagsMeasureTrailingSpaces},
    };
    // These values mean centred, bottom and, for a single line, an ellipsis after a character. The
    // path option replaces that trimming, and the cases with several lines trim by word or
    // character.
    ThemeFont style;
    style.align = 2;
    style.verticalAlign = 1;
    style.trimming = 1;
    for (const Case& c : cases) {
        // A fresh format for each case, so that no setting carries over from the one before.
        StringFormat format;
        TextFormat::Apply(format, style, c.options, c.fit, false);
        EXPECT_EQ(format.alignment, c.alignment) << c.name;
        EXPECT_EQ(format.lineAlignment, c.lineAlignment) << c.name;
        EXPECT_EQ(format.trimming, c.trimming) << c.name;
        EXPECT_EQ(format.flags, c.flags) << c.name;
    }

    // Drawn: a centred text that is wider than its box starts at its left edge.
    FakeHost host;
    const Style centred(kWhite, kRed, 0, 2);
    // Two letters centred in a box of 200 begin well past column 60; left-aligned they would begin
    // near 0.
    EXPECT_GT(Rendering(L"Hi", centred, host).InkColumns().first, 60);
    EXPECT_LT(Rendering(L"Hi there, a line wider than the box", centred, host).InkColumns().first, 8);
}

TEST_F(TextLayerTest, OutlinesRingEveryGlyphAndShadowsFallOneRightAndDown)
{
    FakeHost host;
    const Rendering outlined(L"I   I   I", Style(kWhite, kRed, 1), host);
    // Each glyph's solid columns have red on both sides.
    int glyphs = 0;
    // Starts at 1 because the column to the left is read too.
    for (int x = 1; x < 199; ++x) {
        const auto solid = [&](int column) {
            for (int y = 0; y < 60; ++y)
                if (outlined.White(column, y))
                    return true;
            return false;
        };
        const auto redNear = [&](int from, int to) {
            for (int column = std::max(from, 0); column <= std::min(to, 199); ++column)
                for (int y = 0; y < 60; ++y)
                    if (outlined.Red(column, y))
                        return true;
            return false;
        };
        // The first solid column after one that is not begins a glyph; the inner loop then finds
        // its last, and red must appear within three columns beyond either end.
        if (solid(x) && !solid(x - 1)) {
            ++glyphs;
            int end = x;
            while (end + 1 < 200 && solid(end + 1))
                ++end;
            EXPECT_TRUE(redNear(x - 3, x - 1)) << x;
            EXPECT_TRUE(redNear(end + 1, end + 3)) << end;
        }
    }
    EXPECT_EQ(glyphs, 3);

    // A thick outline reaches further; the host says when it is drawn.
    host.thick = true;
    // Width is compared through the count of inked pixels: the same text with a wider ring covers
    // more of the surface.
    EXPECT_GT(Rendering(L"I   I   I", Style(kWhite, kRed, 1), host).Coverage(), outlined.Coverage());

    // The shadow alone (an invisible text colour) is the text moved by (1, 1).
    host.thick = false;
    const Rendering text(L"Shadow", Style(kRed, kRed, 0), host);
    const Rendering shadow(L"Shadow", Style(kInvisible, kRed, 2), host);
    int mismatches = 0;
    // Stops one short of each edge, as the shadow is read one pixel right and down. Alpha alone is
    // compared, with 8 of tolerance for rounding at soft edges.
    for (int y = 0; y < 59; ++y)
        for (int x = 0; x < 199; ++x)
            mismatches += std::abs(shadow.Alpha(x + 1, y + 1) - text.Alpha(x, y)) > 8;
    EXPECT_EQ(mismatches, 0);
    // Keeps two empty pictures from passing as equal.
    EXPECT_GT(shadow.Coverage(), 50);
}

TEST_F(TextLayerTest, AVisibleRangeClipsOnlyWhenItIsNotTheWholeText)
{
    FakeHost host;
    const Style style(kWhite, kRed, 0);
    const auto whole = Rendering(L"HHHH", style, host).InkColumns();
    // An end of -1 reaches to the end of the text, so this range is the whole text and must not
    // clip anything.
    const auto all = Rendering(L"HHHH", style, host, [](TextLayer& layer) { layer.SetRange(0, -1); }).InkColumns();
    const auto first = Rendering(L"HHHH", style, host, [](TextLayer& layer) { layer.SetRange(0, 1); }).InkColumns();
    const auto rest = Rendering(L"HHHH", style, host, [](TextLayer& layer) { layer.SetRange(1, -1); }).InkColumns();
    EXPECT_EQ(all, whole);
    EXPECT_EQ(first.first, whole.first);
    // One of four equal letters takes about a quarter of the ink, so the first must end before a
    // third and the rest begin after a fifth. The outer edges equal those of the whole text: a
    // range hides letters without moving the others.
    EXPECT_LT(first.second, whole.first + (whole.second - whole.first) / 3);
    EXPECT_GT(rest.first, whole.first + (whole.second - whole.first) / 5);
    EXPECT_EQ(rest.second, whole.second);
}

TEST_F(TextLayerTest, OnlyAnOverflowingTextFadesTowardsItsHiddenSide)
{
    FakeHost host;
    const Style style(kWhite, kRed, 0);
    const std::wstring text = L"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH";
    // Makes a set-up step that gives the scroll a text width of the test's choosing. That width,
    // not the drawn letters, decides whether the text overflows its box of 200.
    const auto scrolls = [](float textWidth) {
        return [textWidth](TextLayer& layer) {
            layer.Scroll().Set(1, 0, 0, 10);
            layer.Scroll().SetLayout(200, 60, textWidth, 20, false, false);
        };
    };
    // The fade scales alpha by the mask's / 256: the opaque middle keeps 254.
    const Rendering fading(text, style, host, scrolls(600));
    // 255 * 255 / 256 is just over 254 and is cut to 254. At offset 0 nothing is hidden on the
    // left, so the left half stays at this value while alpha falls towards the right edge.
    EXPECT_EQ(fading.MaxAlpha(0, 100), 254);
    EXPECT_LT(fading.MaxAlpha(185, 200), 160);
    EXPECT_LT(fading.MaxAlpha(195, 200), fading.MaxAlpha(175, 185));

    const Rendering fitting(L"HHHH", style, host, scrolls(100));
    const auto ink = fitting.InkColumns();
    // A width of 100 in 200 hides nothing, so no mask is applied and the last letter keeps its
    // full 255.
    EXPECT_EQ(fitting.MaxAlpha(ink.second - 3, ink.second + 1), 255);

    // Without a fade the brush is solid.
    EXPECT_NE(dynamic_cast<SolidBrush*>(MakeFadeBrush(0xFFFFFFFFu, 100, 20, false, false, false, false, 8, 10).get()),
              nullptr);
}

TEST_F(TextLayerTest, UploadsRenderTheMeasuredBoxAtTheSurfacesOrigin)
{
    FakeHost host;
    const Style style(kWhite, kRed, 0);
    TextLayer layer(host);
    // Constructing the layer is enough to register it with its host.
    EXPECT_EQ(host.layers, std::vector<TextLayer*>{&layer});
    layer.SetText(L"Hello");
    layer.SetBox(40, 10, 180, 50);
    layer.MeasureMetrics(style.theme, 0);
    EXPECT_GT(layer.Metrics().textWidth, 20);
    EXPECT_GT(layer.Metrics().charHeight, 10);
    // Measure answers 1 when the result changed and 0 when the same input is measured again.
    EXPECT_EQ(layer.Measure(style.theme, 0, 0, 0), 1);
    EXPECT_EQ(layer.Measure(style.theme, 0, 0, 0), 0);
    const RectF box = layer.MeasuredBox();
    EXPECT_GE(box.X, 40);
    // Rounded up, so that a fractional last column still has a pixel.
    EXPECT_EQ(layer.BitmapWidth(), static_cast<LONG>(std::ceil(box.Width)));

    TextTextureSlot& slot = layer.Slot(0);
    ASSERT_EQ(layer.Upload(slot, style.theme, 0, 7, nullptr), S_OK);
    EXPECT_EQ(slot.version, 1);
    EXPECT_EQ(slot.key, 7);
    EXPECT_EQ(slot.surface.Width, layer.BitmapWidth());
    // Without a device the rectangle is in pixels of the surface, not in fractions as with a
    // texture.
    EXPECT_EQ(slot.textureRect[2], static_cast<float>(layer.BitmapWidth()));
    // Starts at the width, so a surface without ink fails the check below instead of passing it.
    int firstInk = slot.surface.Width;
    for (int y = 0; y < slot.surface.Height; ++y)
        for (int x = 0; x < slot.surface.Width; ++x)
            if (slot.surface.Bits[y * slot.surface.Width + x] >> 24 > 60)
                firstInk = std::min(firstInk, x);
    // The surface begins at the measured box, not at the layer's origin: text drawn at its layer
    // position would start at column 40 or later.
    EXPECT_LT(firstInk, 6);

    // A new box releases the slots.
    layer.SetBox(40, 10, 60, 50);
    EXPECT_EQ(layer.Measure(style.theme, 0, 0, 0), 1);
    // The slot is a reference into the layer, so this sees the release directly; the pixels read
    // earlier are gone.
    EXPECT_EQ(slot.surface.Bits, nullptr);
}

} // namespace text_layer_test
