// The slideshow's Direct3D drawing on the surfaceless presenter: the presenter's frames
// (paced by the manual clock) ask the slideshow for its layers as the frame's hook does,
// and the back buffer is read back. Each case runs in a child process of its own, as
// the display's device tests do; the child is started by exec, so the cases run however
// many threads the test program has (ThreadSanitizer's own among them).
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/display/VideoSource.h"
#include "SlideshowTestHelpers.h"
#include "platform/d3d/DeviceCaps.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Window.h"
#include "support/ChildBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

using namespace slideshow_test;

namespace {

using d3d_test::Channel;
using d3d_test::Failed;

constexpr int kOutputWidth = 160;
constexpr int kOutputHeight = 120;

// EGL unloads the graphics driver when its display ends, and the leak check at the
// child's exit then cannot name what the driver keeps until exit (tests/lsan.supp lets
// the driver's allocations go by its name): every library loaded now stays loaded.
void KeepLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A show drawn by a presenter on a hidden window of the output's size.
struct RenderRig {
    ManualClock clock;
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    ComPtr<VideoSource> source = MakeComObject<VideoSource>();
    ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
    HWND window = nullptr;
    RecordingSink sink;
    Slideshow show;

    ~RenderRig()
    {
        show.Shutdown();
        sink.device.Reset();
        presenter->Terminate();
        source->ReleaseClient();
        SetCurrentClock(nullptr);
        if (window)
            DestroyWindow(window);
    }

    bool Start(ItemList* list, int pattern)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        SetCurrentClock(&clock);
        window = MakeHiddenWindow(kOutputWidth, kOutputHeight);
        client->clientWidth = kOutputWidth;
        client->clientHeight = kOutputHeight;
        client->pictureHook = [this](LONG width, LONG height, float aspect, PlayerPictures* pictures) {
            show.Render(width, height, aspect, pictures);
        };
        source->SetClient(client.Get());
        if (FAILED(presenter->Initialize(window, window, 0, nullptr, source.Get()))
            || FAILED(presenter->GetDevice(sink.device.GetAddressOf())))
            return false;
        KeepLoadedLibraries();
        sink.displayMethod = osmVMR9;
        show.FixPattern(pattern);
        show.SetOutputGeometry(kOutputWidth, kOutputHeight, kOutputWidth, kOutputHeight, 1.0f);
        show.StartThread(&sink);
        if (FAILED(show.Start(static_cast<ISearchResult*>(list), 0, false, false, true)))
            return false;
        Settle();
        // The presenter's first call sets its base time; frames are due from it.
        presenter->RenderIfDue(FALSE);
        return show.IsActive() && presenter->FrameCount() == 0;
    }

    void Settle()
    {
        show.WaitForLoads();
        show.Tick(0);
    }

    // One frame, due after 33 ms of the clock.
    bool Frame()
    {
        const DWORD before = presenter->FrameCount();
        clock.Advance(D3DPresenter::PicturePacingInterval);
        return SUCCEEDED(presenter->RenderIfDue(FALSE)) && presenter->FrameCount() == before + 1;
    }

    bool Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            if (!Frame())
                return false;
        return true;
    }

    std::vector<std::uint32_t> BackBuffer()
    {
        UINT width = 0;
        std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter.Get(), &width);
        return width == kOutputWidth ? pixels : std::vector<std::uint32_t>{};
    }

    // The layers as a frame would get them now (one more frame of the timers).
    PlayerPictures Layers()
    {
        PlayerPictures pictures;
        show.Render(kOutputWidth, kOutputHeight, 1.0f, &pictures);
        return pictures;
    }
};

void ReleaseLayers(PlayerPictures& pictures)
{
    for (PlayerPictureQuad* quad : {&pictures.current, &pictures.previous})
        if (quad->texture != nullptr) {
            quad->texture->Release();
            quad->texture = nullptr;
        }
}

float FadeCurve(float t)
{
    return t * (t * (t * 1.0f - 2.7f) + 2.7f);
}

float MotionCurve(float t)
{
    return t * (t * (t * 0.25f - 1.35f) + 2.1f);
}

bool Near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Where the pixels of the marker colour lie: left, top, right, bottom (edges included).
struct Extent {
    int left = kOutputWidth;
    int top = kOutputHeight;
    int right = -1;
    int bottom = -1;
};

Extent RedExtent(const std::vector<std::uint32_t>& pixels)
{
    Extent extent;
    for (int y = 0; y < kOutputHeight; ++y)
        for (int x = 0; x < kOutputWidth; ++x) {
            const std::uint32_t pixel = pixels[static_cast<size_t>(y) * kOutputWidth + x];
            if (Channel(pixel, 16) > 0x80 && Channel(pixel, 8) < 0x80 && Channel(pixel, 0) < 0x80) {
                extent.left = std::min(extent.left, x);
                extent.top = std::min(extent.top, y);
                extent.right = std::max(extent.right, x);
                extent.bottom = std::max(extent.bottom, y);
            }
        }
    return extent;
}

// Red, then blue: the fitted 128 x 96 pictures cover the output's centre whatever the
// pattern does. The arguments are the paths of a red, a blue and a lime picture.
const test_support::ChildBody
    kCrossFadeAndReset("slideshow-render-cross-fade", [](const test_support::ChildArguments& paths) {
        UseShowDefaults();
        ComPtr<ItemList> list = PictureList(paths);
        RenderRig rig;
        if (!rig.Start(list.Get(), 4))
            return Failed(10, "show");
        if (!rig.Frames(31))
            return Failed(11, "frames of the first picture");
        std::vector<std::uint32_t> pixels = rig.BackBuffer();
        if (pixels.empty() || !d3d_test::Near(pixels[60 * kOutputWidth + 80], 0xFFFF0000, 2))
            return Failed(12, "the first picture after its fade");
        rig.show.Next();
        // The red picture stays drawn from the move's first frame: 967 ms of the fade
        // left, then 1000 - 15 x 33 = 505 ms.
        const struct {
            int frames;
            float remaining;
        } fades[] = {{1, 0.967f}, {14, 0.505f}};
        for (const auto& step : fades) {
            if (!rig.Frames(step.frames))
                return Failed(13, "frames of the second picture");
            const float fade = FadeCurve(1.0f - step.remaining);
            const std::uint32_t blend = 0xFF000000 | std::uint32_t(255 * (1 - fade)) << 16 | std::uint32_t(255 * fade);
            pixels = rig.BackBuffer();
            if (pixels.empty() || !d3d_test::Near(pixels[60 * kOutputWidth + 80], blend, 2)) {
                std::fprintf(stderr, "pixel %08x, expected %08x\n",
                             pixels.empty() ? 0u : pixels[60 * kOutputWidth + 80], blend);
                return Failed(14, "cross-fade");
            }
        }

        // A device reset drops both textures; the next frame makes new ones.
        PlayerPictures before = rig.Layers();
        if (!before.hasPicture || before.current.texture == nullptr || before.previous.texture == nullptr)
            return Failed(15, "textures of both layers");
        rig.show.ReleaseTextures();
        PlayerPictures after = rig.Layers();
        const bool remade = after.current.texture != nullptr && after.previous.texture != nullptr
            && after.current.texture != before.current.texture && after.previous.texture != before.previous.texture;
        ReleaseLayers(before);
        ReleaseLayers(after);
        if (!remade)
            return Failed(16, "textures made again");
        if (!rig.Frames(20))
            return Failed(17, "frames after the reset");
        pixels = rig.BackBuffer();
        if (pixels.empty() || !d3d_test::Near(pixels[60 * kOutputWidth + 80], 0xFF0000FF, 2))
            return Failed(18, "the second picture drawn from its new texture");
        return 0;
    });

struct ZoomCase {
    const char* name;
    int pattern;
    int delaySeconds;
    bool effect;
    // Pan-zoom progress once the picture has faded in, 31 frames on (t of the motion
    // curve).
    float t;
};
const ZoomCase kZoomCases[] = {
    {"zoom in to the left, at its start", 8, 100, true, 31.0f * 33.0f / 99000.0f},
    {"zoom in to the left, without the effect: its end", 8, 6, false, 1.0f},
    {"zoom in to the bottom right, at its start", 15, 100, true, 31.0f * 33.0f / 99000.0f},
    {"zoom in to the bottom right, without the effect: its end", 15, 6, false, 1.0f},
};

// The arguments are the case's index in kZoomCases and the marked picture's path.
const test_support::ChildBody
    kZoomMarker("slideshow-render-zoom-marker", [](const test_support::ChildArguments& arguments) {
        const ZoomCase& c = kZoomCases[std::stoul(arguments.at(0))];
        UseShowDefaults();
        Settings::MainProcessRecord().slideShowDelay = c.delaySeconds;
        Settings::MainProcessRecord().slideShowEffect = c.effect ? 1 : 0;
        ComPtr<ItemList> list = PictureList({arguments.at(1)});
        RenderRig rig;
        if (!rig.Start(list.Get(), c.pattern))
            return Failed(10, "show");
        if (!rig.Frames(31))
            return Failed(11, "frames");
        // 64 x 48 fitted at twice its size into 160 x 120: 128 x 96 at (16, 12).
        const PanZoomPattern& row = PanZoomPatterns[c.pattern];
        const float eased = MotionCurve(c.t);
        const float zoom = 1.05f + 0.15f * eased;
        const float x = 16 + 128 * (row.startX + (row.endX - row.startX) * eased) - 128 * (zoom - 1) / 2;
        const float y = 12 + 96 * (row.startY + (row.endY - row.startY) * eased) - 96 * (zoom - 1) / 2;
        // The marker is the quad's top-left quarter of each side, cut at the output's edge.
        const Extent expected{
            std::max(0, static_cast<int>(std::lround(x))), std::max(0, static_cast<int>(std::lround(y))),
            static_cast<int>(std::lround(x + 32 * zoom)) - 1, static_cast<int>(std::lround(y + 24 * zoom)) - 1};
        const std::vector<std::uint32_t> pixels = rig.BackBuffer();
        if (pixels.empty())
            return Failed(12, "read-back");
        const Extent found = RedExtent(pixels);
        if (std::abs(found.left - expected.left) > 1 || std::abs(found.top - expected.top) > 1
            || std::abs(found.right - expected.right) > 1 || std::abs(found.bottom - expected.bottom) > 1) {
            std::fprintf(stderr, "marker %d,%d..%d,%d, expected %d,%d..%d,%d\n", found.left, found.top, found.right,
                         found.bottom, expected.left, expected.top, expected.right, expected.bottom);
            return Failed(13, "marker");
        }
        return 0;
    });

struct TurnCase {
    const char* name;
    int clockwiseTurns;
    // The texture coordinates of the corners top-left, top-right, bottom-left,
    // bottom-right as fractions of the picture's part of the texture.
    float u[4];
    float v[4];
    // Where the marker ends up: the half of the output, across and down, it lies in.
    bool right;
    bool bottom;
};
const TurnCase kTurnCases[] = {
    {"a quarter clockwise", 1, {0, 0, 1, 1}, {1, 0, 1, 0}, true, false},
    {"a half", 2, {1, 0, 1, 0}, {1, 1, 0, 0}, true, true},
    {"three quarters", 3, {1, 1, 0, 0}, {0, 1, 0, 1}, false, true},
    {"a quarter anticlockwise", -1, {1, 1, 0, 0}, {0, 1, 0, 1}, false, true},
    {"four quarters", 4, {0, 1, 0, 1}, {0, 0, 1, 1}, false, false},
};

// The arguments are the case's index in kTurnCases and the marked picture's path.
const test_support::ChildBody kTurn("slideshow-render-turn", [](const test_support::ChildArguments& arguments) {
    const TurnCase& c = kTurnCases[std::stoul(arguments.at(0))];
    UseShowDefaults();
    Settings::MainProcessRecord().slideShowEffect = 0;
    // The device takes powers of two: the 64 x 48 picture, rendered at its zoom-in
    // pattern's final 1.2 as 76 x 57, lies in a 128 x 64 texture.
    SetExtraTextureCapsForTests(D3DPTEXTURECAPS_POW2);
    ComPtr<ItemList> list = PictureList({arguments.at(1)});
    RenderRig rig;
    if (!rig.Start(list.Get(), 8))
        return Failed(10, "show");
    PlayerPictures before = rig.Layers();
    IDirect3DTexture9* texture = before.current.texture;
    const float height = before.current.height;
    for (int i = 0; i < std::abs(c.clockwiseTurns); ++i)
        rig.show.Rotate(c.clockwiseTurns > 0);
    PlayerPictures turned = rig.Layers();
    const bool kept = texture != nullptr && turned.current.texture == texture;
    const bool sideways = std::abs(c.clockwiseTurns) % 2 == 1;
    // After one frame of the turn: the angle eased from the whole turn (-90 degrees per
    // clockwise quarter), the scale from the other orientation's width over the height
    // now.
    const float w = MotionCurve(0.033f);
    const float angle = -c.clockwiseTurns * std::numbers::pi_v<float> / 2 * (1 - w);
    // Sideways the picture is fitted 90 x 120, and 128 wide the other way; upright
    // 128 x 96, and 90 wide the other way.
    const float ratio = sideways ? 128.0f / 120.0f : 90.0f / 96.0f;
    bool coordinates = true;
    for (int i = 0; i < 4; ++i)
        coordinates = coordinates && Near(turned.current.u[i], c.u[i] * 76.0f / 128.0f, 1e-6f)
            && Near(turned.current.v[i], c.v[i] * 57.0f / 64.0f, 1e-6f);
    const bool start = Near(turned.current.angle, angle, 1e-4f)
        && Near(turned.current.zoom, ratio + w * (1 - ratio), 1e-4f)
        && Near(turned.current.height, sideways ? 120.0f * 1.2f : height, 1e-3f);
    ReleaseLayers(before);
    ReleaseLayers(turned);
    if (!kept)
        return Failed(11, "texture kept");
    if (!coordinates)
        return Failed(12, "texture coordinates");
    if (!start) {
        std::fprintf(stderr, "angle %f zoom %f height %f\n", turned.current.angle, turned.current.zoom,
                     turned.current.height);
        return Failed(13, "angle and scale at the start of the turn");
    }
    // 1000 ms of frames end the turn.
    if (!rig.Frames(30))
        return Failed(14, "frames");
    PlayerPictures ended = rig.Layers();
    const bool still = Near(ended.current.angle, 0.0f, 1e-5f) && Near(ended.current.zoom, 1.0f, 1e-5f);
    ReleaseLayers(ended);
    if (!still)
        return Failed(15, "the turn's end");
    if (!rig.Frame())
        return Failed(16, "frame");
    // The marker lies in the corner the turn took it to.
    const Extent marker = RedExtent(rig.BackBuffer());
    const int centreX = kOutputWidth / 2;
    const int centreY = kOutputHeight / 2;
    if (marker.right < 0 || (marker.left >= centreX) != c.right || (marker.right >= centreX) != c.right
        || (marker.top >= centreY) != c.bottom || (marker.bottom >= centreY) != c.bottom) {
        std::fprintf(stderr, "marker %d,%d..%d,%d\n", marker.left, marker.top, marker.right, marker.bottom);
        return Failed(17, "marker corner");
    }
    return 0;
});

class SlideshowRenderTest : public PictureFiles {
protected:
    // Blue with a red marker over the top-left quarter of each side (16 x 12).
    std::string MarkedPicture()
    {
        const std::string path = folder.Path() + "/marked.png";
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=blue:s=64x48 -vf "
                                            "drawbox=x=0:y=0:w=16:h=12:color=red:t=fill -frames:v 1 "
                                            + path));
        return path;
    }
};

TEST_F(SlideshowRenderTest, FifteenFramesIntoANewPictureShowTheCrossFadeAndReleasedTexturesComeBack)
{
    EXPECT_EQ(kCrossFadeAndReset.Run(PicturePaths(3)), 0);
}

TEST_F(SlideshowRenderTest, AZoomInPatternPlacesTheMarkerWhereItsStartAndEndPutIt)
{
    const std::string picture = MarkedPicture();
    for (size_t i = 0; i < std::size(kZoomCases); ++i) {
        SCOPED_TRACE(kZoomCases[i].name);
        EXPECT_EQ(kZoomMarker.Run({std::to_string(i), picture}), 0);
    }
}

TEST_F(SlideshowRenderTest, ATurnKeepsTheTextureAndAnimatesItsAngleAndScale)
{
    const std::string picture = MarkedPicture();
    for (size_t i = 0; i < std::size(kTurnCases); ++i) {
        SCOPED_TRACE(kTurnCases[i].name);
        EXPECT_EQ(kTurn.Run({std::to_string(i), picture}), 0);
    }
}

} // namespace
