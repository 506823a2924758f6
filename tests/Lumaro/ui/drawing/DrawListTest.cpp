// Change detection of the software display modes: comparing layers, a region without
// nested rectangles, and the rectangles of a moved control.
#include "Lumaro/ui/drawing/DrawList.h"

#include <gtest/gtest.h>

#include "idl/OSDScreenMode.h"

namespace draw_list_test {

Layer Quad(LONG mode, float x0, float y0, float x1, float y1)
{
    Layer layer;
    layer.mode = mode;
    layer.vertices = {{x0, y0, 0.5f}, {x1, y1, 0.5f}};
    return layer;
}

ScreenMapping Identity(LONG side)
{
    ScreenMapping mapping;
    D3DXMatrixIdentity(&mapping.engineWorld);
    D3DXMatrixIdentity(&mapping.engineView);
    D3DXMatrixIdentity(&mapping.engineProjection);
    mapping.screenWidth = mapping.outputWidth = side;
    mapping.screenHeight = mapping.outputHeight = side;
    return mapping;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DrawListTest, LayersCompareWhatTheirModeDraws)
{
    const Layer base = Quad(osmOverlay, 0, 0, 10, 10);
    Layer changed = base;
    EXPECT_TRUE(changed.Equals(base));
    changed.effects.modulate[3] = 0.5f;
    EXPECT_FALSE(changed.Equals(base));
    changed = base;
    changed.version1 = 2;
    EXPECT_FALSE(changed.Equals(base));
    changed = base;
    changed.vertices[1].tu1 = 3;
    EXPECT_FALSE(changed.Equals(base));
    changed.world.m[3][0] = 1;
    EXPECT_FALSE(changed.Equals(base));

    // Xcard layers look at positions, the first picture and its version only.
    const Layer xcard = Quad(osmXcard, 0, 0, 10, 10);
    Layer other = xcard;
    other.vertices[1].tu1 = 3;
    other.effects.modulate[3] = 0.5f;
    other.version1 = 9;
    EXPECT_TRUE(other.Equals(xcard));
    other.version0 = 9;
    EXPECT_FALSE(other.Equals(xcard));
    EXPECT_FALSE(Quad(osmXcard, 0, 0, 10, 11).Equals(xcard));
}

TEST(DrawListTest, AMovedControlReportsItsOldAndNewRectangles)
{
    DrawListEntry before, after;
    before.layers = {Quad(osmXcard, 0, 0, 50, 20), Quad(osmXcard, 100, 100, 120, 120)};
    after.layers = {Quad(osmXcard, 0, 0, 50, 20), Quad(osmXcard, 110.4f, 100, 130.6f, 120)};
    ChangedRegion region;
    CollectChangedLayers(after, before, Identity(720), region);
    ASSERT_EQ(region.Rects().size(), 2u);
    EXPECT_TRUE(Same(region.Rects()[0], RECT{110, 100, 131, 120}));
    EXPECT_TRUE(Same(region.Rects()[1], RECT{100, 100, 120, 120}));

    // A hidden entry against a shown one: every layer of both.
    after.order = 0;
    ChangedRegion all;
    CollectChangedLayers(after, before, Identity(720), all);
    EXPECT_EQ(all.Rects().size(), 3u);

    // Nested rectangles never stay in the region.
    ChangedRegion nested;
    nested.Add({10, 10, 20, 20});
    nested.Add({12, 12, 18, 18});
    EXPECT_EQ(nested.Rects().size(), 1u);
    nested.Add({0, 0, 30, 30});
    ASSERT_EQ(nested.Rects().size(), 1u);
    EXPECT_TRUE(Same(nested.Rects()[0], RECT{0, 0, 30, 30}));
}

TEST(DrawListTest, OverlayRectanglesAreProjectedOntoTheScreen)
{
    // Identity transforms: clip space straight onto a 640 x 640 screen.
    const Layer layer = Quad(osmOverlay, -1, 1, 0, 0);
    const std::vector<RECT> rects = LayerScreenRects(layer, Identity(640));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(Same(rects[0], RECT{0, 0, 320, 320}));
    // A screen wider than the output is centred on it.
    ScreenMapping wide = Identity(640);
    wide.screenWidth = 800;
    EXPECT_EQ(LayerScreenRects(layer, wide)[0].left, -80);
}

} // namespace draw_list_test
