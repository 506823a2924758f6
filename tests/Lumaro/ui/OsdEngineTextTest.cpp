// The engine's fonts and text layers: a text-size change makes the global fonts again
// and sends every text layer to draw anew, and outlines are thick only in full-screen
// display with the setting on.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ResourceTable.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "support/FontconfigLeaks.h"

#include <pango/pangocairo.h>

namespace osd_test {

class OsdEngineTextTest : public EngineTest {
protected:
    // Fontconfig reads this variable when it initialises, so it is set before the first test loads
    // a font.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }
    // Setting null makes Pango drop its default font map, and with it the map's hold on the fonts.
    static void TearDownTestSuite() { pango_cairo_font_map_set_default(nullptr); }

    void SetUp() override
    {
        EngineTest::SetUp();
        MakeEngine();
        engine->Frame().SetRasterSize(200, 60, 200, 60);
        auto handle = std::make_unique<FontHandle>();
        handle->faceName = L"Arial";
        handle->size = 12;
        // The table takes over the handle; the pointer kept here is borrowed and must not be
        // freed.
        font = engine->Frame().Fonts().Intern(std::move(handle));
        engine->Frame().RemakeFonts();
        style.style.colour = 0xFFFFFFFFu;
        style.style.secondColour = 0xFF000000u;
        style.font = font;
    }
    void TearDown() override
    {
        // The settings record outlives the fixture, so the value is put back for the next test.
        Settings::MainProcessRecord().thickTextOutline = 0;
        EngineTest::TearDown();
    }

    // The ink an outlined text leaves on a 200 x 60 picture.
    int OutlinedCoverage()
    {
        style.style.outline = 1;
        TextLayer layer(engine->Frame().TextHost());
        layer.SetText(L"Ink");
        layer.SetBox(0, 0, 200, 60);
        DibSurface target;
        EXPECT_EQ(target.Create(nullptr, 200, 60), S_OK);
        EXPECT_EQ(layer.Render(target.Dc.get(), style, 0, RectF{0, 0, 200, 60}, 0), S_OK);
        // Counts the non-zero pixels among 12,000; a faint edge pixel counts as much as a solid
        // one.
        return static_cast<int>(std::count_if(target.Bits, target.Bits + 200 * 60, [](std::uint32_t p) { return p; }));
    }

    FontHandle* font = nullptr;
    ThemeFont style;
};

TEST_F(OsdEngineTextTest, ALargerTextSizeMakesMeasuredTextsLargerAndDrawsThemAgain)
{
    TextLayer layer(engine->Frame().TextHost());
    EXPECT_EQ(engine->Draw().TextLayers(), std::vector<TextLayer*>{&layer});
    layer.SetText(L"Measure me");
    layer.SetBox(0, 0, 200, 60);
    layer.MeasureMetrics(style, 0);
    const TextMetrics before = layer.Metrics();
    // Marked ready first, so that the later false can only come from the size change.
    layer.SetReady(true);

    ASSERT_EQ(engine->SetTextSize(4), S_OK);
    EXPECT_EQ(font->textSizeOffset, 4);
    EXPECT_FALSE(layer.Ready());
    layer.MeasureMetrics(style, 0);
    // The factor of 1.2 asks for real growth; a rounding difference would not pass.
    EXPECT_GT(layer.Metrics().textWidth, before.textWidth * 1.2f);
    EXPECT_GT(layer.Metrics().charHeight, before.charHeight);
}

TEST_F(OsdEngineTextTest, ThickOutlinesOnlyInFullScreenDisplay)
{
    // One condition changes at a time: the setting alone must leave the count equal, and only the
    // maximized window then raises it.
    const int thin = OutlinedCoverage();
    Settings::MainProcessRecord().thickTextOutline = 1;
    EXPECT_EQ(OutlinedCoverage(), thin);
    engine->Input().SetMaximized(true);
    EXPECT_GT(OutlinedCoverage(), thin);
}

} // namespace osd_test
