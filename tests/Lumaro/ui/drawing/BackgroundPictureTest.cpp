// The theme's background picture in the overlay mode: the quad that crops it to the
// target, the video overscan, the page texture the video mixer gets (nothing in the
// other modes or while a video CD plays) and its capture, bottom row first.
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/drawing/DrawingTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace background_picture_test {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0xFF00FF00;

// A player that plays a video CD.
class VideoCdPlayer final : public PlayerObject {
public:
    VideoCdPlayer() : PlayerObject(nullptr) {}
    HRESULT GetPlayerMode(LONG* mode) override
    {
        *mode = playermodeVCD;
        return S_OK;
    }
    HRESULT get_playing(VARIANT_BOOL* playing) override
    {
        *playing = VARIANT_TRUE;
        return S_OK;
    }
};

// A 64 x 36 (16:9) picture: its outer six columns on each side green, the rest red
// above blue; as the engine's background picture, loaded and packed at its own size.
ImageResource* SetBackground(DrawingTestEngine& frame)
{
    std::unique_ptr<Bitmap> picture;
    Bitmap::Create(64, 36, PixelFormat32bppARGB, &picture);
    const Rect whole{0, 0, 64, 36};
    BitmapData data;
    picture->LockBits(&whole, ImageLockModeWrite, PixelFormat32bppARGB, &data);
    for (int row = 0; row < 36; ++row) {
        auto* line = reinterpret_cast<std::uint32_t*>(static_cast<char*>(data.Scan0) + row * data.Stride);
        for (int column = 0; column < 64; ++column)
            line[column] = column < 6 || column >= 58 ? kGreen : row < 18 ? kRed : kBlue;
    }
    picture->UnlockBits(&data);
    const std::string path = frame.root.Path() + "background.png";
    picture->Save(Utf8ToWide(path), CLSID_PngEncoder);
    ImageResource* image = nullptr;
    frame.engine->Frame().AcquireImage(Utf8ToWide(path).c_str(), 0, 0, &image);
    frame.engine->Resources().GlobalTheme().backgroundImage = image;
    frame.engine->Frame().SetDevice(nullptr);
    return image;
}

TEST(BackgroundPictureTest, TheQuadCropsEqualStripsFromTheSideThatOverhangs)
{
    DrawingTestEngine frame(osmOverlay, 640, 480);
    ASSERT_TRUE(frame.started);
    const ImageResource* image = SetBackground(frame);
    ASSERT_NE(image, nullptr);
    const ImageAtlasPlace& place = image->places[0];
    ASSERT_EQ(place.page, 0);
    ASSERT_EQ(place.width, 64);
    ASSERT_EQ(place.height, 36);
    const ImageAtlas& atlas = frame.engine->Frame().Drawing().atlas.Atlas();
    const double u0 = double(place.originX) / atlas.PageWidth(), uRange = double(place.width) / atlas.PageWidth();
    const double v0 = double(place.originY) / atlas.PageHeight(), vRange = double(place.height) / atlas.PageHeight();
    struct Case {
        const char* name;
        float a, b;
        LONG width, height;
        // Of the u and the v range, the share cut at each end.
        double uCut, vCut;
    } cases[] = {
        // 16:9 (the picture's own aspect) on 4:3: 480 x 16 / 9 = 853.3 wide, 1/8 off each side.
        {"16:9 on 4:3", 0, 1, 640, 480, 0.125, 0},
        // 4:3 on 16:9: 1280 x 3 / 4 = 960 high, 1/8 off top and bottom.
        {"4:3 on 16:9", 4, 3, 1280, 720, 0, 0.125},
        // The divisor widens the pixels: 16:9 over 4/3 is 4:3 on a 4:3 target, whole.
        {"divided", 0, 4.0f / 3.0f, 640, 480, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(frame.engine->Frame().ComputeVideoQuad(c.a, c.b, c.width, c.height), S_OK);
        VideoVertex quad[4];
        frame.engine->Frame().GetVideoQuad(quad);
        const float w = float(c.width), h = float(c.height);
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(quad[corner].x, corners[corner][0]);
            EXPECT_EQ(quad[corner].y, corners[corner][1]);
            EXPECT_EQ(quad[corner].z, 1.0f);
            EXPECT_EQ(quad[corner].colour, 0xFFFFFFFFu);
        }
        EXPECT_NEAR(quad[0].u, u0 + uRange * c.uCut, 1e-6);
        EXPECT_NEAR(quad[3].u, u0 + uRange * (1 - c.uCut), 1e-6);
        EXPECT_NEAR(quad[0].v, v0 + vRange * c.vCut, 1e-6);
        EXPECT_NEAR(quad[3].v, v0 + vRange * (1 - c.vCut), 1e-6);
        EXPECT_EQ(std::make_pair(quad[1].u, quad[1].v), std::make_pair(quad[3].u, quad[0].v));
        EXPECT_EQ(std::make_pair(quad[2].u, quad[2].v), std::make_pair(quad[0].u, quad[3].v));
    }
}

TEST(BackgroundPictureTest, VideoOverscanIsAShareOfTheRasterOnlyWhenMaximized)
{
    DrawingTestEngine frame(osmOverlay, 640, 480);
    ASSERT_TRUE(frame.started);
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    const Settings::MainRecord saved = settings;
    settings.overscanVideoLeft = 64;
    settings.overscanVideoRight = 32;
    settings.overscanVideoTop = 48;
    settings.overscanVideoBottom = 24;
    float left = -1, right = -1, top = -1, bottom = -1;
    frame.engine->Frame().GetVideoOverscanFractions(&left, &right, &top, &bottom);
    EXPECT_EQ(std::vector<float>({left, right, top, bottom}), std::vector<float>(4, 0.0f)) << "restored window";
    frame.engine->Input().SetMaximized(true);
    frame.engine->Frame().GetVideoOverscanFractions(&left, &right, &top, &bottom);
    EXPECT_EQ(std::vector<float>({left, right, top, bottom}), std::vector<float>({0.1f, 0.05f, 0.1f, 0.05f}));
    settings = saved;
}

// The test program runs threads of its own by now (engines, sound), so the cases make
// their device in a process started by exec rather than forked.
const test_support::ChildBody
    kPageTextureCases("background-page-texture-cases", [](const test_support::ChildArguments&) {
        d3d_test::TestDevice test;
        if (!d3d_test::MakeTestDevice(16, 16, &test))
            return d3d_test::Failed(10, "device");
        VideoCdPlayer videoCd;
        struct Case {
            LONG mode;
            IUnknown* player;
            bool given;
        } cases[] = {{osmOverlay, nullptr, true},
                     {osmVMR9, nullptr, false},
                     {osmXcard, nullptr, false},
                     {osmOverlay, static_cast<ILumaroPlayer*>(&videoCd), false}};
        int code = 20;
        for (const Case& c : cases) {
            DrawingTestEngine frame(c.mode, 640, 480, ComPtr<IUnknown>(c.player));
            if (!frame.started || !SetBackground(frame))
                return d3d_test::Failed(11, "start");
            // The device's copy of the atlas page the picture is on.
            ComPtr<IDirect3DTexture9> page = d3d_test::SolidTexture(test.device.Get(), kRed);
            frame.engine->Frame().Drawing().pageTextures.assign(1, page);
            ComPtr<IDirect3DTexture9> given;
            frame.engine->Frame().GetBackgroundImage(given.GetAddressOf());
            if ((given.Get() == page.Get()) != c.given || (!c.given && given))
                return d3d_test::Failed(code, "background texture");
            ++code;
        }
        return 0;
    });

TEST(BackgroundPictureTest, TheMixerGetsThePageTextureOnlyInTheOverlayModeWithoutAVideoCd)
{
    EXPECT_EQ(kPageTextureCases.Run(), 0);
}

TEST(BackgroundPictureTest, TheCaptureIsTheCroppedPictureBottomRowFirst)
{
    DrawingTestEngine frame(osmOverlay, 640, 480);
    ASSERT_TRUE(frame.started);
    ASSERT_NE(SetBackground(frame), nullptr);
    // Square capture pixels: the aspect divisor is the adjusted ratio x 30 / 480 = 1.
    frame.engine->Frame().SetScreenAspectRatio(16.0f);
    constexpr LONG kWidth = 40, kHeight = 30;
    std::vector<std::uint32_t> buffer(kWidth * kHeight, 0x12345678);
    ASSERT_EQ(frame.engine->Frame().CaptureBackgroundPicture(buffer.data(), kWidth, kHeight), S_OK);
    const auto at = [&](LONG x, LONG y) { return buffer[static_cast<size_t>(y) * kWidth + x] | 0xFF000000u; };
    // The green sides are cut away; the buffer's first row is the picture's bottom.
    for (LONG x = 0; x < kWidth; ++x) {
        EXPECT_EQ(at(x, 0), kBlue) << x;
        EXPECT_EQ(at(x, kHeight - 1), kRed) << x;
    }
    // Drawn from its whole cell, the picture keeps its green sides.
    frame.engine->Frame().Drawing().backgroundInOwnCell = true;
    ASSERT_EQ(frame.engine->Frame().CaptureBackgroundPicture(buffer.data(), kWidth, kHeight), S_OK);
    EXPECT_EQ(at(2, kHeight / 2), kGreen);
    EXPECT_EQ(at(kWidth / 2, 2), kBlue);

    // Outside the overlay mode the capture is black.
    DrawingTestEngine device(osmVMR9, 640, 480);
    ASSERT_TRUE(device.started);
    ASSERT_NE(SetBackground(device), nullptr);
    ASSERT_EQ(device.engine->Frame().CaptureBackgroundPicture(buffer.data(), kWidth, kHeight), S_OK);
    EXPECT_EQ(buffer, std::vector<std::uint32_t>(kWidth * kHeight, 0));
}

TEST(BackgroundPictureTest, TheSoftwareFrameDrawsTheBackgroundUnderThePagesOnlyInTheOverlayMode)
{
    DrawingTestEngine frame(osmOverlay, 64, 48);
    ASSERT_TRUE(frame.started);
    ASSERT_NE(SetBackground(frame), nullptr);
    ASSERT_EQ(frame.engine->Frame().CreateGdiSurfaces(), S_OK);
    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    const auto render = [&](OsdEngine& engine, bool backgroundWanted) {
        engine.Frame().InvalidateLayers();
        return engine.Frame().RenderGdiLayer(&pixels, &width, &height, 0, backgroundWanted);
    };
    const auto at = [&](LONG x, LONG y) { return pixels[static_cast<size_t>(y) * width + x] | 0xFF000000u; };

    // The 16:9 picture fills the 4:3 output: its green sides are cut away.
    ASSERT_EQ(render(*frame.engine, true), 1);
    ASSERT_EQ(std::make_pair(width, height), std::make_pair(LONG{64}, LONG{48}));
    EXPECT_EQ(at(0, 2), kRed);
    EXPECT_EQ(at(width - 1, 2), kRed);
    EXPECT_EQ(at(0, height - 3), kBlue);
    EXPECT_EQ(at(width - 1, height - 3), kBlue);
    // From its own cell (the picture in a one-pixel border) the whole picture is
    // stretched over the output, green sides too.
    frame.engine->Frame().Drawing().backgroundInOwnCell = true;
    ASSERT_EQ(render(*frame.engine, true), 1);
    EXPECT_EQ(at(2, height / 2), kGreen);
    EXPECT_EQ(at(width / 2, 2), kRed);
    // Not wanted (a video CD plays), the frame is black.
    ASSERT_EQ(render(*frame.engine, false), 1);
    EXPECT_EQ(at(width / 2, height / 2), 0xFF000000u);

    // The Xcard method draws no background picture.
    DrawingTestEngine xcard(osmXcard, 64, 48);
    ASSERT_TRUE(xcard.started);
    ASSERT_NE(SetBackground(xcard), nullptr);
    ASSERT_EQ(xcard.engine->Frame().CreateGdiSurfaces(), S_OK);
    ASSERT_EQ(render(*xcard.engine, true), 1);
    EXPECT_EQ(at(width / 2, height / 2), 0xFF000000u);
}

} // namespace background_picture_test
