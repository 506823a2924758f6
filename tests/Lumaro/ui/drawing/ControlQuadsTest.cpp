// Cutting theme images into quads and quads into vertices: the conversions between the
// drawing spaces, squeezed and sliced pictures, a middle slice that rounds away, tiles,
// and cropping by the clip with the texture range cut in proportion.
#include "Lumaro/ui/drawing/ControlQuads.h"

#include <gtest/gtest.h>

#include "idl/OSDScreenMode.h"

namespace control_quads_test {

ImageAtlasPlace Placed(LONG width, LONG height, LONG originX = 1, LONG originY = 1)
{
    ImageAtlasPlace place;
    place.width = width;
    place.height = height;
    place.originX = originX;
    place.originY = originY;
    place.page = 0;
    return place;
}

SliceLayout Slices(LONG mode, std::initializer_list<LONG> slices, LONG designWidth = 640, LONG designHeight = 480,
                   bool tileHorizontal = false)
{
    SliceLayout layout;
    layout.drawMode = mode;
    std::copy(slices.begin(), slices.end(), layout.slices);
    layout.designWidth = designWidth;
    layout.designHeight = designHeight;
    layout.tileHorizontal = tileHorizontal;
    return layout;
}

struct Box {
    LONG x0, y0, x1, y1;
    bool operator==(const Box&) const = default;
};

std::vector<Box> Boxes(const std::vector<std::vector<ControlQuad>>& groups, size_t group = 0)
{
    std::vector<Box> boxes;
    if (group < groups.size())
        for (const ControlQuad& quad : groups[group])
            boxes.push_back({quad.x0, quad.y0, quad.x1, quad.y1});
    return boxes;
}

TEST(ControlQuadsTest, ConversionsRoundInSinglePrecisionTiesToEven)
{
    // 1600 x 1200 raster onto 1280 x 720 output.
    const DrawingScale scale{1600, 1200, 1280, 720, 640, 480};
    EXPECT_EQ(scale.ToOutputX(100), 80);
    EXPECT_EQ(scale.ToOutputY(5), 3); // 3.0
    EXPECT_EQ(scale.ToOutputX(5), 4); // 4.0
    EXPECT_EQ(scale.ToOutputX(25), 20);
    const DrawingScale half{640, 480, 320, 240, 640, 480};
    EXPECT_EQ(half.ToOutputX(5), 2); // 2.5 to even
    EXPECT_EQ(half.ToOutputX(7), 4); // 3.5 to even
    // Slices go through the layout size and the design size, left to right.
    EXPECT_EQ(scale.SliceX(10, 1600), 3); // 640 x 10 / 1600 x 0.8 = 3.2
    EXPECT_EQ(scale.SliceY(10, 1200), 2); // 480 x 10 / 1200 x 0.6 = 2.4
}

TEST(ControlQuadsTest, TheRasterizersEdgeCases)
{
    const DrawingScale identity{640, 480, 640, 480, 640, 480};
    const ImageAtlasPlace picture = Placed(30, 30);

    // A nine-slice image smaller than its pattern both ways shows the whole picture.
    auto squeezed = BuildControlQuads(Slices(4, {10, 10, 10, 10, 10, 10}), &picture, nullptr, identity, 5, 5, 12, 12);
    ASSERT_EQ(squeezed.size(), 1u);
    ASSERT_EQ(squeezed[0].size(), 1u);
    EXPECT_EQ(Boxes(squeezed), (std::vector<Box>{{5, 5, 17, 17}}));
    EXPECT_FLOAT_EQ(squeezed[0][0].uMax, 1.0f);

    // 10/0/10 at half scale: sides of 5 with a middle rounding to 0 become 4 + 2 + 4.
    auto sides =
        BuildControlQuads(Slices(2, {10, 0, 10, 0, 0, 0}, 1280, 960, true), &picture, nullptr, identity, 0, 0, 20, 8);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(Boxes(sides), (std::vector<Box>{{0, 0, 4, 8}, {4, 0, 6, 8}, {6, 0, 10, 8}}));
    EXPECT_EQ(Boxes(sides, 1), (std::vector<Box>{{10, 0, 14, 8}, {14, 0, 16, 8}, {16, 0, 20, 8}}));
    EXPECT_FLOAT_EQ(sides[0][1].uMin, 0.5f);
    EXPECT_FLOAT_EQ(sides[0][1].uMax, 0.5f);

    // Nine slices over a larger rectangle: corners keep their size, edges stretch.
    auto nine = BuildControlQuads(Slices(4, {10, 10, 10, 5, 10, 15}), &picture, nullptr, identity, 0, 0, 100, 60);
    ASSERT_EQ(nine.size(), 1u);
    EXPECT_EQ(Boxes(nine),
              (std::vector<Box>{{0, 0, 10, 5},
                                {10, 0, 90, 5},
                                {90, 0, 100, 5},
                                {0, 5, 10, 45},
                                {10, 5, 90, 45},
                                {90, 5, 100, 45},
                                {0, 45, 10, 60},
                                {10, 45, 90, 60},
                                {90, 45, 100, 60}}));
    EXPECT_FLOAT_EQ(nine[0][4].vMin, 5.0f / 30.0f);
    EXPECT_FLOAT_EQ(nine[0][4].vMax, 15.0f / 30.0f);

    // Without image A, image B is drawn.
    EXPECT_EQ(BuildControlQuads(Slices(1, {}), nullptr, &picture, identity, 0, 0, 10, 10)[0][0].a, &picture);
    EXPECT_TRUE(BuildControlQuads(Slices(1, {}), nullptr, nullptr, identity, 0, 0, 10, 10).empty());
}

TEST(ControlQuadsTest, TiledPicturesAreCutByTheClipWithTheirTextureRange)
{
    const DrawingScale identity{640, 480, 640, 480, 640, 480};
    const ImageAtlasPlace picture = Placed(20, 10, 1, 1);
    SliceLayout tiled = Slices(1, {});
    tiled.tileHorizontal = true;
    auto groups = BuildControlQuads(tiled, &picture, nullptr, identity, 0, 0, 50, 10);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(Boxes(groups, 2), (std::vector<Box>{{40, 0, 60, 10}}));

    std::vector<DrawVertex> vertices;
    AppendQuadVertices(groups[2], 0.5f, RECT{0, 0, 50, 10}, osmVMR9, 64, 64, vertices);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[1].x, 50.0f);
    EXPECT_FLOAT_EQ(vertices[0].tu0, 1.0f / 64);
    EXPECT_FLOAT_EQ(vertices[1].tu0, 11.0f / 64);
    EXPECT_FLOAT_EQ(vertices[2].tv0, 11.0f / 64);
    EXPECT_FLOAT_EQ(vertices[0].tu1, 0.0f);

    // Wholly outside the clip: nothing. GDI modes: two vertices in page pixels.
    vertices.clear();
    AppendQuadVertices(groups[2], 0.5f, RECT{0, 0, 40, 10}, osmVMR9, 64, 64, vertices);
    EXPECT_TRUE(vertices.empty());
    AppendQuadVertices(groups[0], 0.5f, RECT{0, 0, 640, 5}, osmOverlay, 64, 64, vertices);
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_FLOAT_EQ(vertices[1].y, 5.0f);
    EXPECT_FLOAT_EQ(vertices[0].tu0, 1.0f);
    EXPECT_FLOAT_EQ(vertices[1].tu0, 21.0f);
    EXPECT_FLOAT_EQ(vertices[1].tv0, 6.0f);
}

} // namespace control_quads_test
