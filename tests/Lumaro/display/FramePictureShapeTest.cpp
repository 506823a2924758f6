// Pictures keep their shape through the frame: in the Direct3D display method the
// player's slideshow is drawn by the frame's presenter at the pixel shape the engine
// gives, and a wide, a 4:3 and a portrait photograph stored on its side (its Exif
// orientation turning it upright) each come out in their own proportions. The frame
// runs on the surfaceless platform in a child process, as the device cases do.
#include "FrameRigHelpers.h"
#include "Lumaro/player/slideshow/SlideshowTestHelpers.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/ExifJpeg.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using frame_test::FrameRig;
using frame_test::RigOptions;

namespace {

struct PictureCase {
    const char* name;
    std::string path;
    // The shown picture's width over its height.
    float shape;
};

// The width over the height of the red pixels' bounds in the back buffer; 0 without any.
float RedShape(const std::vector<std::uint32_t>& pixels, int width)
{
    if (width <= 0)
        return 0;
    const int height = static_cast<int>(pixels.size()) / width;
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            if (((pixel >> 16) & 0xFF) > 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? 0.0f : static_cast<float>(right - left + 1) / static_cast<float>(bottom - top + 1);
}

int DrawnShapes(const std::vector<PictureCase>& pictures)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    Settings::MainProcessRecord().slideShowEffect = 0;
    FrameRig rig(RigOptions{.mode = osmVMR9});
    rig.frame->EnableRendering();
    slideshow_test::RecordingSink sink;
    sink.displayMethod = osmVMR9;
    if (FAILED(rig.frame->GetDevice(sink.device.GetAddressOf())) || !sink.device)
        return d3d_test::Failed(10, "the frame's device");
    Slideshow show;
    show.FixPattern(0);
    show.SetOutputGeometry(2048, 2048, 640, 480, 1.0f);
    show.StartThread(&sink);
    rig.player.renderHook = [&](LONG width, LONG height, float pixelAspect, PlayerPictures* shown) {
        show.Render(width, height, pixelAspect, shown);
    };
    // A player running a show is not quiet: the frame keeps presenting its pictures.
    rig.player.quiet = FALSE;
    int result = ChildOk;
    for (size_t index = 0; index < pictures.size() && result == ChildOk; ++index) {
        const PictureCase& picture = pictures[index];
        ComPtr<ItemList> list = slideshow_test::PictureList({picture.path});
        if (FAILED(show.Start(static_cast<ISearchResult*>(list.Get()), 0, true, false, false)))
            return d3d_test::Failed(11, "the show");
        show.WaitForLoads();
        show.Tick(0);
        // The render thread presents frames as the frame's clock goes on.
        float shape = 0;
        for (int attempt = 0; attempt < 100 && std::abs(shape - picture.shape) > 0.03f * picture.shape; ++attempt) {
            rig.Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shape = RedShape(d3d_test::ReadBackBuffer(sink.device.Get()), 640);
        }
        if (std::abs(shape - picture.shape) > 0.03f * picture.shape) {
            std::fprintf(stderr, "%s: drawn %.3f wide for each high, not %.3f\n", picture.name, shape, picture.shape);
            result = d3d_test::Failed(20 + static_cast<int>(index), picture.name);
        }
        show.Stop(false);
    }
    rig.player.renderHook = nullptr;
    show.Shutdown();
    return result;
}

TEST(FramePictureShapeTest, TheDirect3DFrameDrawsEachPictureInItsOwnShape)
{
    test_support::TemporaryFolder folder;
    const auto made = [&](const std::string& name, const std::string& size) {
        const std::string path = folder.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=" + size + " -frames:v 1 " + path));
        return path;
    };
    // A portrait photograph as a camera stores it: on its side, with orientation 6.
    const std::string portrait = folder.File("portrait.jpg");
    test_support::WriteBytes(
        portrait, test_support::WithExifOrientation(test_support::ReadBytes(made("sideways.jpg", "160x120")), 6));
    const std::vector<PictureCase> pictures{{"a 16:9 picture", made("wide.jpg", "160x90"), 16.0f / 9},
                                            {"a 4:3 picture", made("standard.jpg", "160x120"), 4.0f / 3},
                                            {"a portrait", portrait, 3.0f / 4}};
    EXPECT_EQ(RunChild([&] { return DrawnShapes(pictures); }), ChildOk);
}

} // namespace
