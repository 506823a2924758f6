// Drawing control images: definitions cut for a rectangle and clipped into vertices or
// painted from their atlas cell into a surface, and a slot re-rendered through its
// animation frames, an alpha mask and a keystone warp.
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "Lumaro/ui/drawing/DibSurface.h"
#include "common/ImageOps.h"
#include "idl/OSDScreenMode.h"
#include "platform/gfx/Graphics.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace control_rasterizer_test {

constexpr std::uint32_t kCorner = 0xFFFF0000u;
constexpr std::uint32_t kEdge = 0xFF00FF00u;
constexpr std::uint32_t kCentre = 0xFF0000FFu;

// One atlas page holding a 30 x 30 nine-slice picture (10-pixel corners and edges) at
// cell (0, 0), its picture at (1, 1).
struct AtlasFixture {
    // No atlas packer runs here, so the page, the place and the draw space are filled in by hand
    // and must agree: moving the picture on the page means changing originX and originY too.
    AtlasFixture()
    {
        EXPECT_EQ(page.Create(nullptr, 64, 64), S_OK);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                // Counts the directions in which a pixel lies in the outer ten: (5, 5) gives 2, a
                // corner; (15, 5) gives 1, an edge; (15, 15) gives 0, the centre.
                const int band = (x < 10 || x >= 20 ? 1 : 0) + (y < 10 || y >= 20 ? 1 : 0);
                page.Bits[(y + 1) * page.Width + x + 1] = band == 2 ? kCorner : band == 1 ? kEdge : kCentre;
            }
        place.width = place.height = 30;
        // 30 picture pixels and a one-pixel border on each side.
        place.cellWidth = place.cellHeight = 32;
        place.originX = place.originY = 1;
        place.page = 0;
        space.scale = {640, 480, 640, 480, 640, 480};
        // In this mode a quad becomes two vertices with texture coordinates in page pixels, so the
        // whole picture runs from u 1 to 31.
        space.displayMode = osmOverlay;
        space.pageWidth = space.pageHeight = 64;
        // The function keeps a pointer to this fixture, also in a copy of the space, so the
        // fixture must stay in place and outlive whatever draws through it.
        space.atlasPage = [this](LONG index) { return index == 0 ? &page : nullptr; };
    }

    // The image points at the fixture's own place. The list may be shorter than the layout's slice
    // array but not longer, as std::copy does not check.
    ControlImage Image(LONG drawMode, const std::vector<LONG>& slices, bool tileHorizontal = false) const
    {
        ControlImage image;
        image.layout.drawMode = drawMode;
        std::copy(slices.begin(), slices.end(), image.layout.slices);
        image.layout.tileHorizontal = tileHorizontal;
        // Picture pixels are layout pixels.
        image.layout.designWidth = 640;
        image.layout.designHeight = 480;
        image.place = &place;
        return image;
    }

    DibSurface page;
    ImageAtlasPlace place;
    ControlDrawSpace space;
};

TEST(ControlRasterizerTest, DefinitionsAreCutClippedAndTurnedIntoVertices)
{
    struct Quad {
        float x0, x1, u0, u1;
    };
    struct Case {
        const char* name;
        LONG drawMode;
        std::vector<LONG> slices;
        bool tileHorizontal;
        LONG outputWidth;
        LONG width;
        std::vector<Quad> quads;
    };
    // In the middle case the 10 + 0 + 10 pattern puts the cut at half the picture, u = 1 + 30 / 2
    // = 16, and the middle slice has an empty texture range. In the tiled case the third tile
    // would end at 90; cut at 70 it keeps 10 of its 30 pixels, so u ends at 1 + 10 = 11.
    const Case cases[] = {
        // Smaller than its pattern both ways: the whole picture squeezed in.
        {"squeezed", 4, {10, 10, 10, 10, 10, 10}, false, 640, 20, {{0, 20, 1, 31}}},
        // At half scale sides of 5 leave a middle of 0: 4 + 2 + 4.
        {"middle", 2, {10, 0, 10, 0, 10, 0}, true, 320, 20, {{0, 4, 1, 16}, {4, 6, 16, 16}, {6, 10, 16, 31}}},
        // The third tile passes the rectangle's edge: the clip cuts it and its range.
        {"tiled", 1, {}, true, 640, 70, {{0, 30, 1, 31}, {30, 60, 1, 31}, {60, 70, 1, 11}}},
    };
    for (const Case& c : cases) {
        AtlasFixture atlas;
        // Only x is scaled: at 320 the 20 raster pixels of the middle case become 10 output
        // pixels, the width of one tile.
        atlas.space.scale.outputWidth = c.outputWidth;
        std::vector<DrawVertex> vertices;
        // With a vertex list and no graphics the quads are collected instead of painted. The clip
        // reaches far past the rectangle, so the tiled case is cut at the control's own edge.
        ASSERT_EQ(DrawControlImage(atlas.space, atlas.Image(c.drawMode, c.slices, c.tileHorizontal), ControlImage{},
                                   &vertices, 0, 0, c.width, 20, 0.5f, -1000, -1000, 3000, 3000, nullptr),
                  S_OK);
        // Must hold before the loop, which indexes by the expected quads: vertex 2i is a quad's
        // left end, 2i + 1 its right end.
        ASSERT_EQ(vertices.size(), 2 * c.quads.size()) << c.name;
        for (size_t i = 0; i < c.quads.size(); ++i) {
            EXPECT_FLOAT_EQ(vertices[2 * i].x, c.quads[i].x0) << c.name << i;
            EXPECT_FLOAT_EQ(vertices[2 * i + 1].x, c.quads[i].x1) << c.name << i;
            EXPECT_NEAR(vertices[2 * i].tu0, c.quads[i].u0, 1e-3) << c.name << i;
            EXPECT_NEAR(vertices[2 * i + 1].tu0, c.quads[i].u1, 1e-3) << c.name << i;
        }
    }
}

TEST(ControlRasterizerTest, ASurfaceIsPaintedFromTheAtlasCellWithinTheClip)
{
    AtlasFixture atlas;
    DibSurface target;
    ASSERT_EQ(target.Create(nullptr, 60, 60), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromDc(target.Dc.get(), &graphics), S_OK);
    // Smoothing would blend neighbouring slices where they are stretched, and the exact colour
    // checks below would fail.
    graphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
    // Nine slices over 60 x 60 clipped to the left 50 columns: corners keep 10 pixels,
    // the centre stretches, nothing lands right of the clip.
    ASSERT_EQ(DrawControlImage(atlas.space, atlas.Image(4, {10, 10, 10, 10, 10, 10}), ControlImage{}, nullptr, 0, 0, 60,
                               60, 0, 0, 0, 50, 60, graphics.get()),
              S_OK);
    graphics.reset();
    auto at = [&](int x, int y) { return target.Bits[y * target.Width + x]; };
    EXPECT_EQ(at(2, 2), kCorner);
    EXPECT_EQ(at(9, 55), kCorner);
    EXPECT_EQ(at(30, 2), kEdge);
    EXPECT_EQ(at(30, 30), kCentre);
    EXPECT_EQ(at(45, 30), kCentre);
    // The top right corner would cover columns 50 to 59, but the clip ends at 50, so the pixel
    // keeps the surface's initial 0.
    EXPECT_EQ(at(55, 2), 0u);
}

// An image layer of one 16 x 16 slot for the rasterizer: it records the frames drawn
// and the picture uploaded.
class FakeLayer final : public ControlRasterizer {
public:
    FakeLayer() { space.scale = {16, 16, 16, 16, 640, 480}; }

    // Puts a ready picture into the slot. Render accepts it because the two versions match.
    void Prepare(std::uint32_t argb)
    {
        Bitmap::Create(16, 16, PixelFormat32bppARGB, &slot.prepared);
        Graphics(slot.prepared.get()).Clear(argb);
        slot.preparedVersion = slot.version;
        slot.box = {0, 0, 16, 16};
    }
    std::uint32_t Uploaded(int x, int y) const { return uploaded[y * 16 + x]; }

    RasterSlot slot;
    ControlDrawSpace space;
    std::uint64_t clock = 0;
    std::vector<LONG> drawnFrames;
    std::vector<std::uint32_t> uploaded;
    int uploads = 0;

protected:
    CriticalSection& LayerLock() override { return lock_; }
    RasterSlot& SlotState(LONG) override { return slot; }
    const ControlDrawSpace& DrawSpace() override { return space; }
    SIZE LayerSize() override { return {16, 16}; }
    std::uint64_t ChromeClock() override { return clock; }
    std::int64_t NextLoadVersion() override { return counter_++; }
    bool FillBlack() override { return false; }
    HRESULT RenderPicture(LONG, Bitmap& frame, bool, std::unique_ptr<Bitmap>* picture, RECT* box) override
    {
        // Read at the moment of drawing, so the list shows the frame the rasterizer had chosen by
        // then.
        drawnFrames.push_back(slot.currentFrame);
        Bitmap::Create(16, 16, PixelFormat32bppARGB, picture);
        Graphics(picture->get()).DrawImage(frame, Rect{0, 0, 16, 16});
        *box = {0, 0, 16, 16};
        return S_OK;
    }
    void ReleaseSlotTexture(LONG) override {}
    HRESULT UploadPicture(LONG, Bitmap& picture, LONG width, LONG height) override
    {
        ++uploads;
        BitmapData data;
        EXPECT_EQ(picture.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
        uploaded.assign(static_cast<size_t>(width) * height, 0);
        // Copied row by row because Stride, the distance between rows in bytes, need not equal
        // width x 4.
        for (LONG y = 0; y < height; ++y)
            std::memcpy(&uploaded[y * width], static_cast<BYTE*>(data.Scan0) + y * data.Stride, width * 4);
        picture.UnlockBits(&data);
        return S_OK;
    }

private:
    CriticalSection lock_;
    std::int64_t counter_ = 1;
};

TEST(ControlRasterizerTest, AnimatedSlotsStopOnTheirLastFrameAtTheLoopLimit)
{
    test_support::TemporaryFolder folder;
    const std::string gif = folder.File("three.gif");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=16x16:rate=10 -frames:v 3 " + gif));
    struct Case {
        LONG loopLimit;
        std::vector<LONG> frames;
    };
    // Eight steps past the frame delay: with a limit of 2 the third pass draws nothing
    // more, so the slot keeps the last frame of the second.
    const Case cases[] = {{2, {0, 1, 2, 0, 1, 2}}, {0, {0, 1, 2, 0, 1, 2, 0, 1, 2}}};
    for (const Case& c : cases) {
        FakeLayer layer;
        ASSERT_EQ(Bitmap::FromFile(std::wstring(gif.begin(), gif.end()), &layer.slot.animation), S_OK);
        layer.slot.frameCount = layer.slot.animation->GetFrameCount(FrameDimensionTime);
        ASSERT_EQ(layer.slot.frameCount, 3u);
        layer.slot.frameDelay = 100;
        layer.slot.loopLimit = c.loopLimit;
        EXPECT_EQ(layer.Render(0, nullptr, nullptr, 0, 0, 0, 0), S_OK);
        // Not more than the delay: nothing new.
        layer.clock = 100;
        EXPECT_EQ(layer.Render(0, nullptr, nullptr, 0, 0, 0, 0), S_FALSE);
        for (int step = 1; step <= 8; ++step) {
            // The clock reads 201, 302 and so on up to 908, each step just over the delay of 100.
            // Results are not checked here because they differ by case: with a limit of 2 the
            // first call and five steps draw six frames and the last three steps none, while with
            // 0 all nine calls draw.
            layer.clock = 101 * step + 100;
            layer.Render(0, nullptr, nullptr, 0, 0, 0, 0);
        }
        EXPECT_EQ(layer.drawnFrames, c.frames) << c.loopLimit;
        // One upload for each frame drawn: the frame held at the loop limit is not sent again.
        EXPECT_EQ(layer.uploads, static_cast<int>(c.frames.size()));
    }
}

TEST(ControlRasterizerTest, AMaskScalesAlphaAndAPictureWithoutVersionIsNotRendered)
{
    AtlasFixture atlas;
    // A mask picture of alpha 128 everywhere.
    for (int y = 1; y <= 30; ++y)
        for (int x = 1; x <= 30; ++x)
            atlas.page.Bits[y * atlas.page.Width + x] = 0x80808080u;
    FakeLayer layer;
    layer.space = atlas.space;
    // Fits the scale to the one slot. The page lookup copied with the space still reads from
    // atlas, which is declared first and so outlives the layer.
    layer.space.scale = {16, 16, 16, 16, 16, 16};
    const ControlImage mask = atlas.Image(1, {});

    // A prepared picture made for another version is stale.
    layer.Prepare(0xFFFFFFFFu);
    // Render drops the stale picture, and without an animation the slot has nothing else to draw,
    // hence S_FALSE and the second Prepare below.
    layer.slot.preparedVersion = layer.slot.version + 1;
    EXPECT_EQ(layer.Render(0, &mask, nullptr, 0, 0, 0, 0), S_FALSE);
    EXPECT_EQ(layer.slot.prepared, nullptr);

    layer.Prepare(0xFFFFFFFFu);
    ASSERT_EQ(layer.Render(0, &mask, nullptr, 0, 0, 0, 0), S_OK);
    // 255 x 128 / 256 = 127.5, cut to 127; dividing by 255 would give 128.
    EXPECT_EQ(layer.Uploaded(8, 8) >> 24, 127u);
    EXPECT_EQ(layer.slot.version, 1);
}

TEST(ControlRasterizerTest, AKeystoneWarpMatchesTheColumnWarp)
{
    FakeLayer layer;
    layer.Prepare(0);
    std::unique_ptr<Bitmap> expected;
    {
        Graphics graphics(layer.slot.prepared.get());
        // Each row gets its own green, y x 16, such as 0x30 in row 3, so a vertical shift or
        // squeeze shows up in the comparison. The highest, 240, still fits in a byte.
        for (int y = 0; y < 16; ++y)
            graphics.FillRectangle(0xFF000000u | (y * 16u) << 8 | 0x40u, Rect{0, y, 16, 1});
    }
    // The expected picture is worked out in separate bitmaps before Render runs, so nothing Render
    // does to the slot's picture can affect it.
    std::unique_ptr<Bitmap> source;
    ASSERT_EQ(Bitmap::Create(16, 16, PixelFormat32bppARGB, &source), S_OK);
    ASSERT_EQ(ImageOps::LockBits(*layer.slot.prepared, *source, 0, 0, 16, 16), S_OK);
    ASSERT_EQ(Bitmap::Create(16, 16, PixelFormat32bppARGB, &expected), S_OK);
    // The last four numbers follow from the 2, -3, 0 and 4 given to Render below: 2 stays, -3
    // counts as 0 and gives 16 - 0 = 16, 0 stays, and 4 gives 16 - 4 = 12.
    ASSERT_EQ(ImageOps::WarpColumns(*source, *expected, 16, 16, 0, 16, 2, 16, 0, 12), S_OK);

    // Negative values count as 0.
    ASSERT_EQ(layer.Render(0, nullptr, nullptr, 2, -3, 0, 4), S_OK);
    BitmapData data;
    ASSERT_EQ(expected->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // Stride is in bytes, so it is divided by 4 to step through rows of 32-bit pixels.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(layer.Uploaded(x, y), static_cast<std::uint32_t*>(data.Scan0)[y * data.Stride / 4 + x])
                << x << "," << y;
    expected->UnlockBits(&data);
}

} // namespace control_rasterizer_test
