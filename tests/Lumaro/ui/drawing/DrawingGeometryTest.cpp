// The shared drawing geometry: rectangle intersection, viewport clipping, the
// Direct3D half-pixel shift, the rectangle transforms and the anchored layer rectangle.
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/LayerRect.h"

#include <gtest/gtest.h>

#include "idl/OSDScreenMode.h"

namespace drawing_geometry_test {

TEST(DrawingGeometryTest, IntersectionsOfTouchingRectanglesAreEmpty)
{
    struct Case {
        RectF a, b;
        int result;
        RectF out;
    };
    for (const Case& c :
         {Case{{0, 0, 10, 10}, {10, 0, 5, 5}, 0, {10, 0, 0, 5}}, Case{{0, 0, 10, 10}, {5, 5, 10, 10}, 1, {5, 5, 5, 5}},
          Case{{0, 0, 10, 10}, {2, 20, 1, 1}, 0, {2, 20, 1, -10}}}) {
        RectF out;
        EXPECT_EQ(IntersectRectF(&out, c.a, c.b), c.result);
        EXPECT_FLOAT_EQ(out.X, c.out.X);
        EXPECT_FLOAT_EQ(out.Y, c.out.Y);
        EXPECT_FLOAT_EQ(out.Width, c.out.Width);
        EXPECT_FLOAT_EQ(out.Height, c.out.Height);
    }

    LONG x = -5, y = 10, width = 20, height = 100;
    ClipToViewport(RECT{0, 0, 640, 480}, x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, 100);
    x = 700;
    width = 10;
    ClipToViewport(RECT{0, 0, 640, 480}, x, y, width, height);
    EXPECT_LT(width, 0);
}

TEST(DrawingGeometryTest, OnlyTheDirect3DModeShiftsVerticesByHalfAPixel)
{
    for (LONG mode : {osmOverlay, osmVMR9, osmXcard}) {
        DrawVertex vertices[2]{{10, 20, 0.5f}, {30, 40, 0.5f}};
        AlignVerticesToPixels(mode, vertices, 2);
        const float shift = mode == osmVMR9 ? 0.5f : 0.0f;
        EXPECT_FLOAT_EQ(vertices[0].x, 10 - shift) << mode;
        EXPECT_FLOAT_EQ(vertices[1].y, 40 - shift) << mode;
        EXPECT_FLOAT_EQ(vertices[1].z, 0.5f);
    }
}

// A point through world, view and projection, divided by w: clip-space x and y.
D3DVECTOR Project(const RectTransform& t, float x, float y)
{
    D3DXMATRIX all;
    D3DXMatrixMultiply(&all, &t.world, &t.view);
    D3DXMatrixMultiply(&all, &all, &t.projection);
    const float v[4] = {x, y, 0, 1};
    float r[4] = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            r[column] += v[row] * all.m[row][column];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

TEST(DrawingGeometryTest, RectTransformMapsTheOutputOntoTheRectangle)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const RectTransform t = SetRectTransform(identity, 0, 0, 640, 480, 1280, 720);
    // The world scales the output to the rectangle and depth by 1/640.
    EXPECT_FLOAT_EQ(t.world.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(t.world.m[1][1], 480.0f / 720.0f);
    EXPECT_FLOAT_EQ(t.world.m[2][2], 0.0015625f);
    // Seen from z = -1 through a 0.2-wide window at 0.1, x' = x / 1: one output unit of
    // the scaled world is one unit of clip space.
    const D3DVECTOR corner = Project(t, 1280, 720);
    EXPECT_FLOAT_EQ(corner.x, 640.0f);
    EXPECT_FLOAT_EQ(corner.y, 480.0f);

    const RectTransform moved = SetRectTransform(identity, 100, 50, 640, 480, 640, 480);
    EXPECT_FLOAT_EQ(moved.world.m[3][0], 100.0f);
    EXPECT_FLOAT_EQ(moved.world.m[3][1], 50.0f);
    EXPECT_FLOAT_EQ(Project(moved, 0, 0).x, 100.0f);
}

TEST(DrawingGeometryTest, LayerEdgesFollowTheirAnchors)
{
    struct Case {
        DWORD flags;
        LONG left, top, right, bottom;
    };
    // A 200 x 100 parent, offsets left 10, right 20, top 5, bottom 15.
    for (const Case& c : {Case{0, 10, 5, 180, 85}, Case{1, 190, 5, 180, 85}, Case{2, 10, 5, 20, 85},
                          Case{4, 10, 95, 180, 85}, Case{8, 10, 5, 180, 15}}) {
        LayerRect rect;
        rect.Anchor(200, 100, 10, 20, 5, 15, c.flags, 640, 480, 1280, 720);
        EXPECT_EQ(rect.Left, c.left) << c.flags;
        EXPECT_EQ(rect.Top, c.top) << c.flags;
        EXPECT_EQ(rect.Right, c.right) << c.flags;
        EXPECT_EQ(rect.Bottom, c.bottom) << c.flags;
        EXPECT_EQ(rect.Width, rect.Empty() ? 0 : (2 * (c.right - c.left))) << c.flags;
    }
    // Sizes in output pixels round up.
    LayerRect odd;
    odd.Anchor(200, 100, 0, 199, 0, 99, 0, 640, 480, 1280, 720);
    EXPECT_EQ(odd.Width, 2);
    EXPECT_EQ(odd.Height, 2);
}

} // namespace drawing_geometry_test
