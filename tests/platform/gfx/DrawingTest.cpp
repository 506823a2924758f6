// Scaled drawing, compositing and locked pixel access.
#include <gtest/gtest.h>

#include <functional>

#include "GfxTestHelpers.h"
#include "platform/gfx/Graphics.h"

using namespace gfxtest;

namespace {

// The pixels are 0xAARRGGBB words in row order and must number at least width * height. They go in
// through a 32-bit ARGB lock whatever the format, so a bitmap without alpha takes its values by
// conversion.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, const std::vector<std::uint32_t>& pixels,
                                   PixelFormat format = PixelFormat32bppARGB)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, format, &bitmap), S_OK);
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    // Each row starts y * Stride bytes after Scan0, so padding at the end of a row doesn't shift
    // the rows below it.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + static_cast<long>(y) * width, width,
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0) + y * data.Stride));
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return bitmap;
}

TEST(DrawingTest, SolidPictureScaledBilinearKeepsItsColourAtEveryBorder)
{
    constexpr std::uint32_t kColour = 0xFF3366CCu;
    // Both sides shrink by the same 13.33, so each target pixel stands for many source pixels. The
    // source has a single colour, so a differing border pixel can only come from sampling past the
    // picture's edge.
    const auto source = MakeBitmap(4000, 3000, std::vector<std::uint32_t>(4000u * 3000u, kColour));
    std::unique_ptr<Bitmap> target;
    ASSERT_EQ(Bitmap::Create(300, 225, PixelFormat32bppARGB, &target), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
    // Source copy stores the scaled pixel with its own alpha. An edge mixed with transparency
    // would then read back with alpha below 0xFF instead of being blended into the target.
    graphics->SetCompositingMode(CompositingModeSourceCopy);
    graphics->SetInterpolationMode(InterpolationModeBilinear);
    ASSERT_EQ(graphics->DrawImage(*source, Rect{0, 0, 300, 225}), S_OK);
    const std::vector<std::uint32_t> pixels = LockedPixels(*target);
    // The two loops walk the outermost rows, 0 and 224, and the outermost columns, 0 and 299,
    // where a scaling filter runs out of neighbours.
    for (int x = 0; x < 300; ++x) {
        EXPECT_EQ(At(pixels, x, 0, 300), kColour) << x;
        EXPECT_EQ(At(pixels, x, 224, 300), kColour) << x;
    }
    for (int y = 0; y < 225; ++y) {
        EXPECT_EQ(At(pixels, 0, y, 300), kColour) << y;
        EXPECT_EQ(At(pixels, 299, y, 300), kColour) << y;
    }
}

TEST(DrawingTest, EveryInterpolationModeFillsTheWholeDestination)
{
    const auto source = MakeBitmap(kWidth, kHeight, SourcePixels());
    for (InterpolationMode mode :
         {InterpolationModeNearestNeighbor, InterpolationModeBilinear, InterpolationModeHighQualityBicubic}) {
        // A new target for each mode keeps pixels drawn by one mode from passing the checks of the
        // next.
        std::unique_ptr<Bitmap> target;
        ASSERT_EQ(Bitmap::Create(32, 24, PixelFormat24bppRGB, &target), S_OK);
        std::unique_ptr<Graphics> graphics;
        ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
        ASSERT_EQ(graphics->SetInterpolationMode(mode), S_OK);
        ASSERT_EQ(graphics->DrawImage(*source, Rect{0, 0, 32, 24}), S_OK);
        const std::vector<std::uint32_t> pixels = LockedPixels(*target);
        // The picture is halved, so target pixel 4,4 lies around source pixel 8,8 in the red
        // block, and 28,4 around 56,8 in the white one. Both are far enough from a block edge for
        // a wide filter to see one colour.
        EXPECT_LE(ChannelDistance(At(pixels, 4, 4, 32), 0xFFFF0000u), 8) << mode;
        EXPECT_LE(ChannelDistance(At(pixels, 28, 4, 32), 0xFFFFFFFFu), 8) << mode;
        // The last pixel falls in the gradient, where red steps by 4 a column and green by 5 a
        // row. Averaging or picking a neighbour shifts it by a few units, hence the wider limit of
        // 16.
        EXPECT_LE(ChannelDistance(At(pixels, 31, 23, 32), At(SourcePixels(), 63, 47)), 16) << mode;
    }
}

TEST(DrawingTest, HalfTransparentPixelSurvivesDecodeSourceCopyAndLock)
{
    TemporaryFolder folder;
    const std::string path = folder.File("alpha.png");
    ASSERT_TRUE(MakeWithFfmpeg(folder, true, "-pix_fmt rgba", path));
    std::unique_ptr<Bitmap> decoded;
    // Widening the path character by character is right for ASCII paths only.
    ASSERT_EQ(Bitmap::FromFile(std::wstring(path.begin(), path.end()), &decoded), S_OK);
    std::unique_ptr<Bitmap> target;
    ASSERT_EQ(Bitmap::Create(kWidth, kHeight, PixelFormat32bppARGB, &target), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
    // In source-over mode the half transparent pixel would be blended with the target, and its
    // alpha could no longer be compared exactly.
    graphics->SetCompositingMode(CompositingModeSourceCopy);
    ASSERT_EQ(graphics->DrawImage(*decoded, Rect{0, 0, kWidth, kHeight}), S_OK);
    const std::vector<std::uint32_t> pixels = LockedPixels(*target);
    // Exact equality holds even if colour is kept multiplied by alpha: full red at alpha 0x80
    // becomes 0x80, and dividing by the alpha gives 0xFF again.
    EXPECT_EQ(At(pixels, 1, 1), 0x80FF0000u);
    EXPECT_EQ(At(pixels, 2, 1), 0x00000000u);
    EXPECT_EQ(At(pixels, 8, 8), 0xFFFF0000u);
}

TEST(DrawingTest, SourceOverBlendsAndSourceCopyReplaces)
{
    const auto red = MakeBitmap(1, 1, {0x80FF0000u});
    for (CompositingMode mode : {CompositingModeSourceOver, CompositingModeSourceCopy}) {
        // The target is made white again for each mode, since the blend of the first pass would
        // otherwise be the background of the second.
        auto target = MakeBitmap(1, 1, {0xFFFFFFFFu});
        std::unique_ptr<Graphics> graphics;
        ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
        ASSERT_EQ(graphics->SetCompositingMode(mode), S_OK);
        ASSERT_EQ(graphics->DrawImage(*red, Rect{0, 0, 1, 1}), S_OK);
        const std::uint32_t pixel = LockedPixels(*target)[0];
        // Alpha 0x80 is 128/255, so white keeps 127/255 of its strength: green and blue become
        // 127, or 0x7F, while red stays 255. The limit of 1 allows for rounding. Source copy
        // involves no blending, so it has to match exactly.
        if (mode == CompositingModeSourceOver)
            EXPECT_LE(ChannelDistance(pixel, 0xFFFF7F7Fu), 1) << std::hex << pixel;
        else
            EXPECT_EQ(pixel, 0x80FF0000u);
    }
}

TEST(DrawingTest, WriteLockRoundTripKeepsOpaquePixelsAndClearsInvisibleOnes)
{
    const std::vector<std::uint32_t> written = {0xFF123456u, 0x00ABCDEFu, 0xFFFFFFFFu,
                                                0x00000000u, 0xFF000000u, 0x00FFFFFFu};
    auto bitmap = MakeBitmap(3, 2, written);
    // A pixel with zero alpha reads back as 0 whatever colour was written, so 0x00ABCDEF and
    // 0x00FFFFFF both lose theirs. Callers can't store data in the colour of invisible pixels.
    EXPECT_EQ(LockedPixels(*bitmap), (std::vector<std::uint32_t>{0xFF123456u, 0u, 0xFFFFFFFFu, 0u, 0xFF000000u, 0u}));
}

TEST(DrawingTest, LocksCoverRectanglesOneAtATime)
{
    auto bitmap = MakeBitmap(kWidth, kHeight, SourcePixels());
    BitmapData data;
    const Rect area{16, 24, 4, 2};
    // Read and write together fill the buffer with the current pixels and put it back on unlock,
    // so the pixels left alone below keep their values.
    ASSERT_EQ(bitmap->LockBits(&area, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    EXPECT_EQ(data.Width, 4u);
    EXPECT_EQ(data.Height, 2u);
    // Scan0 points at the top left pixel of the locked rectangle, here 16,24, and not at that of
    // the bitmap.
    EXPECT_EQ(static_cast<std::uint32_t*>(data.Scan0)[0], At(SourcePixels(), 16, 24));
    BitmapData second;
    // While one lock is open a second is refused, even one that only reads. The result is E_FAIL,
    // which tells it apart from the bad arguments below.
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second), E_FAIL);
    static_cast<std::uint32_t*>(data.Scan0)[0] = 0xFF010203u;
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    // The change is looked for only after UnlockBits, because LockedPixels takes a lock of its
    // own.
    EXPECT_EQ(At(LockedPixels(*bitmap), 16, 24), 0xFF010203u);
    EXPECT_EQ(At(LockedPixels(*bitmap), 17, 24), At(SourcePixels(), 17, 24));

    // Columns 60 to 67 run past the right edge, and such a rectangle is refused rather than
    // clipped.
    const Rect outside{60, 0, 8, 1};
    EXPECT_EQ(bitmap->LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data), E_INVALIDARG);
    // The rectangle and mode are valid here and no lock is open, so the 24-bit format alone causes
    // the refusal.
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), E_INVALIDARG);
}

TEST(DrawingTest, CreateRefusesBadSizes)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(0, 10, PixelFormat32bppARGB, &bitmap), E_INVALIDARG);
    // 40000 x 10 is only 400,000 pixels, so it is the length of a side that is refused. 20000 x
    // 20000 would need 1.6 billion bytes at four a pixel.
    EXPECT_EQ(Bitmap::Create(40000, 10, PixelFormat32bppARGB, &bitmap), E_OUTOFMEMORY);
    EXPECT_EQ(Bitmap::Create(20000, 20000, PixelFormat32bppARGB, &bitmap), E_OUTOFMEMORY);
    EXPECT_EQ(bitmap, nullptr);
}

TEST(DrawingTest, TransformsApplyInTheOrderTheyAreAppended)
{
    constexpr std::uint32_t kFill = 0xFF10E010u;
    struct Case {
        const char* name;
        std::function<void(Graphics&)> transform;
        int width;
        int insideX, insideY, outsideX, outsideY;
    };
    const std::vector<Case> cases = {
        // Scaled first, then moved: the 5 x 5 square covers 10..19 across.
        {"scale then translate",
         [](Graphics& g) {
             // A point x lands at 2x + 10. In the opposite order it would land at 2(x + 10), and
             // the square would cover 20..29, taking in the outside point 24,4 and missing the
             // inside point 18,8.
             g.ScaleTransform(2, 2);
             g.TranslateTransform(10, 0);
         },
         5, 18, 8, 24, 4},
        // A quarter turn clockwise on the bitmap, then moved right: 10 x 5 becomes 5 x 10.
        {"rotate then translate",
         [](Graphics& g) {
             // The turn sends x,y to -y,x, so the rectangle covers -5..-1 across and 0..9 down
             // until the move brings it to 15..19. The outside point 5,2 would be filled if no
             // transform applied at all.
             g.RotateTransform(90);
             g.TranslateTransform(20, 0);
         },
         10, 17, 8, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> target;
        ASSERT_EQ(Bitmap::Create(40, 30, PixelFormat32bppARGB, &target), S_OK);
        std::unique_ptr<Graphics> graphics;
        ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
        ASSERT_EQ(graphics->Clear(0xFF000000u), S_OK);
        // If ResetTransform left this shift in place, the rectangle would land outside the 40 x 30
        // target and the inside point would stay black.
        graphics->TranslateTransform(100, 100);
        graphics->ResetTransform();
        c.transform(*graphics);
        ASSERT_EQ(graphics->FillRectangle(kFill, Rect{0, 0, c.width, 5}), S_OK);
        const std::vector<std::uint32_t> pixels = LockedPixels(*target);
        EXPECT_EQ(At(pixels, c.insideX, c.insideY, 40), kFill);
        EXPECT_EQ(At(pixels, c.outsideX, c.outsideY, 40), 0xFF000000u);
    }
}

TEST(DrawingTest, ClearIgnoresTheTransformAndMakesTransparent)
{
    auto bitmap = MakeBitmap(kWidth, kHeight, SourcePixels());
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(bitmap.get(), &graphics), S_OK);
    // If Clear followed the transform, only a corner of a tenth of each side would be cleared.
    // That is why every pixel is checked.
    graphics->ScaleTransform(0.1f, 0.1f);
    // Blending a fully transparent colour over the opaque picture would change nothing, so zero
    // alpha shows that Clear replaces pixels.
    ASSERT_EQ(graphics->Clear(0), S_OK);
    for (std::uint32_t pixel : LockedPixels(*bitmap))
        EXPECT_EQ(pixel >> 24, 0u);
}

} // namespace
