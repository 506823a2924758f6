#include "Lumaro/display/FrameOverlay.h"
#include "FrameRigHelpers.h"
#include "Lumaro/display/OverlayMixerHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/window/WindowTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr RECT kOverlayFramePlace{100, 50, 740, 530};
constexpr DWORD kPrimaryKey = 0x00010002;

class InvalidationCount final : public FrameOverlayHost {
public:
    void InvalidateLayers() override { ++count; }
    int count = 0;
};

// The engine's picture: the rows one after the other, the top row first.
std::vector<std::uint32_t> OverlayTestPicture(const std::vector<std::vector<std::uint32_t>>& rows)
{
    std::vector<std::uint32_t> pixels;
    for (const std::vector<std::uint32_t>& row : rows)
        pixels.insert(pixels.end(), row.begin(), row.end());
    return pixels;
}

// Plays one RGB32 picture of width x height through the mixer into a video window of
// windowWidth x windowHeight at the frame's place (the renderer's destination inside it
// when one is given), and waits for the end of the stream.
void PlayThroughMixer(OverlayMixer* mixer, LONG width, LONG height, const std::vector<BYTE>& picture, LONG windowWidth,
                      LONG windowHeight, const std::optional<RECT>& destination = std::nullopt)
{
    const ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    const ComPtr<graph_test::Rgb32PictureSource> source =
        MakeComObject<graph_test::Rgb32PictureSource>(width, height, std::vector<std::vector<BYTE>>{picture});
    const ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source.Get()), static_cast<IBaseFilter*>(mixer),
                                static_cast<IBaseFilter*>(renderer.Get())})
        ASSERT_EQ(graph->AddFilter(filter, nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(graph_test::PinOf(mixer, L"Output").Get(),
                                   graph_test::PinOf(renderer.Get(), L"In").Get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(graph_test::PinOf(source.Get(), L"1").Get(),
                                   graph_test::PinOf(mixer, L"Input0").Get(), nullptr),
              S_OK);
    ASSERT_EQ(renderer->SetWindowPosition(kOverlayFramePlace.left, kOverlayFramePlace.top, windowWidth, windowHeight),
              S_OK);
    if (destination) {
        ASSERT_EQ(renderer->SetDestinationPosition(destination->left, destination->top,
                                                   destination->right - destination->left,
                                                   destination->bottom - destination->top),
                  S_OK);
    }
    ASSERT_EQ(graph->Run(), S_OK);
    LONG code = 0;
    EXPECT_EQ(graph->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    graph->Stop();
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source.Get()), static_cast<IBaseFilter*>(mixer),
                                static_cast<IBaseFilter*>(renderer.Get())})
        graph->RemoveFilter(filter);
}

struct OverlayRig {
    explicit OverlayRig(DWORD bitCount) : mixer(MakeComObject<OverlayMixerStandIn>(1024, 768, bitCount, kPrimaryKey))
    {
        overlay.Attach(mixer.Get());
        mixer->UpdateOverlay();
    }

    CriticalSection frameLock;
    Settings::MainRecord settings;
    InvalidationCount host;
    FrameOverlay overlay{frameLock, settings, host};
    TestWindow frame{WS_POPUP | WS_VISIBLE, kOverlayFramePlace, nullptr};
    ComPtr<OverlayMixerStandIn> mixer;
};

TEST(FrameOverlayTest, AttachSetsThePinUpdatesApplyTheSettingsDetachLetsGo)
{
    CriticalSection frameLock;
    Settings::MainRecord settings;
    settings.overlayBrightness = 750;
    settings.overlayContrast = 9000;
    settings.overlayHue = 3;
    settings.overlaySaturation = 8000;
    settings.overlaySharpness = 4;
    settings.overlayGamma = 0;
    InvalidationCount host;
    const ComPtr<OverlayMixerStandIn> mixer = MakeComObject<OverlayMixerStandIn>(1024, 768, 32, kPrimaryKey);
    {
        FrameOverlay overlay(frameLock, settings, host);
        overlay.Attach(mixer.Get());
        OverlayMixerPinStandIn& pin = mixer->Pin();
        EXPECT_EQ(pin.aspectMode, AM_ARMODE_STRETCHED);
        EXPECT_EQ(pin.colourKey.KeyType, CK_INDEX | CK_RGB);
        EXPECT_EQ(pin.colourKey.PaletteIndex, 0u);
        EXPECT_EQ(pin.colourKey.LowColorValue, 0x00010002u);
        EXPECT_EQ(pin.colourKey.HighColorValue, 0x00010002u);
        EXPECT_EQ(mixer->Callback(), &overlay);
        EXPECT_TRUE(overlay.IsAttached());
        EXPECT_FALSE(overlay.IsReady());

        // The first update after attaching makes it ready and redraws; every update
        // writes the colour controls, a gamma below 1 as 1.
        mixer->UpdateOverlay();
        EXPECT_TRUE(overlay.IsReady());
        EXPECT_EQ(host.count, 1);
        const DDCOLORCONTROL& controls = pin.colourControls;
        EXPECT_EQ(std::vector<LONG>({controls.lBrightness, controls.lContrast, controls.lHue, controls.lSaturation,
                                     controls.lSharpness, controls.lGamma, controls.lColorEnable}),
                  std::vector<LONG>({750, 9000, 3, 8000, 4, 1, 1}));
        EXPECT_EQ(controls.dwFlags, 0x7Fu);
        settings.overlayGamma = 3;
        mixer->UpdateOverlay();
        EXPECT_EQ(host.count, 1);
        EXPECT_EQ(pin.colourControls.lGamma, 3);
        EXPECT_EQ(pin.colourControlWrites, 2);

        overlay.Detach();
        EXPECT_EQ(mixer->Callback(), nullptr);
        EXPECT_EQ(host.count, 2);
        EXPECT_FALSE(overlay.IsAttached());
        EXPECT_FALSE(overlay.IsReady());

        // Attaching again waits for the next update; a frame going away unregisters.
        overlay.Attach(mixer.Get());
        EXPECT_FALSE(overlay.IsReady());
    }
    EXPECT_EQ(mixer->Callback(), nullptr);
}

TEST(FrameOverlayTest, PixelsGoAroundTheColourKey)
{
    struct Case {
        DWORD pixel;
        DWORD written;
    };
    const Case cases[] = {
        {0x00000000, kPrimaryKey}, // transparent black shows the video
        {0x7E000000, kPrimaryKey}, // still mostly transparent
        {0x7F000000, 0x000000}, // opaque enough: black
        {0xFF000000, 0x000000},    {0x00000001, 0x000001}, // any colour is kept, whatever its alpha
        {0x80123456, 0x123456},    {0xFF010002, 0x00020103}, // the key itself is moved off it
        {0x00010002, 0x00020103},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pixel);
        EXPECT_EQ(OverlayPixel(test.pixel, kPrimaryKey), test.written);
    }
}

TEST(FrameOverlayTest, PictureLandsAtTheClientAreaTopRowFirst)
{
    const std::vector<std::uint32_t> picture =
        OverlayTestPicture({{0xFF112233, 0x00000000, 0xFF010002}, {0x7F000000, 0x80445566, 0x00000000}});
    for (const DWORD bitCount : {32u, 24u}) {
        SCOPED_TRACE(bitCount);
        OverlayRig rig(bitCount);
        ASSERT_TRUE(rig.overlay.IsReady());
        rig.overlay.CopyToPrimary(picture.data(), 3, 2, rig.frame.Get());
        const SimulatedDirectDraw& primary = rig.mixer->DirectDraw();
        const std::vector<DWORD> top{primary.PrimaryPixel(100, 50), primary.PrimaryPixel(101, 50),
                                     primary.PrimaryPixel(102, 50)};
        const std::vector<DWORD> bottom{primary.PrimaryPixel(100, 51), primary.PrimaryPixel(101, 51),
                                        primary.PrimaryPixel(102, 51)};
        EXPECT_EQ(top, (std::vector<DWORD>{0x112233, kPrimaryKey, 0x020103}));
        EXPECT_EQ(bottom, (std::vector<DWORD>{0x000000, 0x445566, kPrimaryKey}));
        // Nothing beyond the picture.
        EXPECT_EQ(primary.PrimaryPixel(103, 50), 0u);
        EXPECT_EQ(primary.PrimaryPixel(99, 50), 0u);
        EXPECT_EQ(primary.PrimaryPixel(100, 52), 0u);
        // The frame's window shows the screen under it.
        EXPECT_EQ(frame_test::WindowPixel(rig.frame.Get(), 0, 0), 0xFF112233u);
        EXPECT_EQ(frame_test::WindowPixel(rig.frame.Get(), 1, 1), 0xFF445566u);
    }
}

TEST(FrameOverlayTest, PrimariesOfOtherDepthsOrNoneGetNoPicture)
{
    const std::vector<std::uint32_t> picture = OverlayTestPicture({{0xFF112233}});
    OverlayRig sixteen(16);
    sixteen.overlay.CopyToPrimary(picture.data(), 1, 1, sixteen.frame.Get());
    EXPECT_EQ(sixteen.mixer->DirectDraw().PrimaryPixel(100, 50), 0u);

    OverlayRig none(8);
    none.overlay.CopyToPrimary(picture.data(), 1, 1, none.frame.Get());
    EXPECT_EQ(none.mixer->DirectDraw().SurfacesCreated(), 0);
}

TEST(FrameOverlayTest, WorkSurfaceIsKeptUntilSizeDepthOrDirectDrawChange)
{
    OverlayRig rig(32);
    const std::vector<std::uint32_t> small = OverlayTestPicture({{0xFF0000FF, 0xFF0000FF}});
    const std::vector<std::uint32_t> large = OverlayTestPicture({{0xFF00FF00, 0xFF00FF00, 0xFF00FF00}});

    // A surface that cannot be made leaves this tick without a picture; the next makes it.
    rig.mixer->DirectDraw().FailSurfaceCreation(true);
    rig.overlay.CopyToPrimary(small.data(), 2, 1, rig.frame.Get());
    EXPECT_EQ(rig.mixer->DirectDraw().PrimaryPixel(100, 50), 0u);
    rig.mixer->DirectDraw().FailSurfaceCreation(false);
    rig.overlay.CopyToPrimary(small.data(), 2, 1, rig.frame.Get());
    rig.overlay.CopyToPrimary(small.data(), 2, 1, rig.frame.Get());
    EXPECT_EQ(rig.mixer->DirectDraw().SurfacesCreated(), 1);
    EXPECT_EQ(rig.mixer->DirectDraw().PrimaryPixel(101, 50), 0x0000FFu);

    rig.overlay.CopyToPrimary(large.data(), 3, 1, rig.frame.Get());
    EXPECT_EQ(rig.mixer->DirectDraw().SurfacesCreated(), 2);
    EXPECT_EQ(rig.mixer->DirectDraw().PrimaryPixel(102, 50), 0x00FF00u);

    // A new display mode: another DirectDraw object at another depth.
    rig.mixer->ReplaceDirectDraw(1024, 768, 24, kPrimaryKey);
    rig.overlay.CopyToPrimary(large.data(), 3, 1, rig.frame.Get());
    EXPECT_EQ(rig.mixer->DirectDraw().SurfacesCreated(), 1);
    EXPECT_EQ(rig.mixer->DirectDraw().PrimaryPixel(102, 50), 0x00FF00u);
}

// Display method 0 end to end with the installed Overlay Mixer: the frame configures
// the mixer's pin, copies the interface onto the mixer's primary with the key where the
// interface is transparent, and the mixer's first frame makes the overlay ready and
// shows the video, stretched over the video window, only there, in the frame's window.
TEST(FrameOverlayTest, InstalledMixerShowsTheVideoThroughTheInterface)
{
    constexpr DWORD kVideoColour = 0x00C08040;
    constexpr LONG kPictureWidth = 8;
    constexpr LONG kPictureHeight = 4;
    CriticalSection frameLock;
    Settings::MainRecord settings;
    settings.overlayBrightness = 900;
    settings.overlayContrast = 9000;
    InvalidationCount host;
    FrameOverlay overlay(frameLock, settings, host);
    TestWindow frame{WS_POPUP | WS_VISIBLE, kOverlayFramePlace, nullptr};
    const ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    overlay.Attach(mixer.Get());
    ASSERT_TRUE(overlay.IsAttached());
    EXPECT_FALSE(overlay.IsReady());

    // The interface: transparent but for a 2 x 2 opaque block at (4, 0).
    std::vector<std::uint32_t> page(kPictureWidth * kPictureHeight, 0x00000000);
    for (const LONG at : {4, 5, kPictureWidth + 4, kPictureWidth + 5})
        page[at] = 0xFF112233;
    overlay.CopyToPrimary(page.data(), kPictureWidth, kPictureHeight, frame.Get());

    // A 4 x 2 video frame into a video window over the interface's place.
    std::vector<BYTE> video(4 * 2 * 4);
    for (size_t i = 0; i < video.size(); i += 4)
        std::memcpy(&video[i], &kVideoColour, 4);
    ASSERT_NO_FATAL_FAILURE(PlayThroughMixer(mixer.Get(), 4, 2, video, kPictureWidth, kPictureHeight));

    EXPECT_TRUE(overlay.IsReady()) << "the mixer's overlay update reached the frame";
    EXPECT_EQ(host.count, 1);
    DDCOLORCONTROL controls{};
    controls.dwSize = sizeof controls;
    ComPtr<IMixerPinConfig2> config;
    ASSERT_EQ(graph_test::PinOf(mixer.Get(), L"Input0")
                  ->QueryInterface(IMixerPinConfig2::Iid, reinterpret_cast<void**>(config.GetAddressOf())),
              S_OK);
    ASSERT_EQ(config->GetOverlaySurfaceColorControls(&controls), S_OK);
    EXPECT_EQ(controls.lBrightness, 900);
    EXPECT_EQ(controls.lContrast, 9000);

    const SimulatedDirectDraw& primary = mixer->DirectDraw();
    for (LONG y = 0; y < kPictureHeight; ++y) {
        for (LONG x = 0; x < kPictureWidth; ++x) {
            const bool opaque = (x == 4 || x == 5) && y < 2;
            EXPECT_EQ(primary.ShownPixel(kOverlayFramePlace.left + x, kOverlayFramePlace.top + y),
                      opaque ? 0x112233u : kVideoColour)
                << x << "," << y;
            EXPECT_EQ(frame_test::WindowPixel(frame.Get(), x, y), 0xFF000000u | (opaque ? 0x112233u : kVideoColour))
                << "the frame's window at " << x << "," << y;
        }
    }
    EXPECT_EQ(primary.ShownPixel(kOverlayFramePlace.left + kPictureWidth, kOverlayFramePlace.top), 0u)
        << "nothing beyond the video window";
    overlay.Detach();
}

// The frame's overlay on the installed mixer, with a transparent page of the window's
// size on its primary; detached at the end.
struct InstalledMixerRig {
    InstalledMixerRig(LONG width, LONG height)
    {
        overlay.Attach(mixer.Get());
        const std::vector<std::uint32_t> page(static_cast<size_t>(width * height), 0x00000000);
        overlay.CopyToPrimary(page.data(), width, height, frame.Get());
    }
    ~InstalledMixerRig() { overlay.Detach(); }

    CriticalSection frameLock;
    Settings::MainRecord settings;
    InvalidationCount host;
    FrameOverlay overlay{frameLock, settings, host};
    TestWindow frame{WS_POPUP | WS_VISIBLE, kOverlayFramePlace, nullptr};
    const ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
};

// The player shapes a film by the renderer's destination: a wide picture in a square
// window shows in the band the destination gives, with the window's rest left to the page.
TEST(FrameOverlayTest, TheVideoShowsAtTheRenderersDestinationInsideItsWindow)
{
    constexpr DWORD kVideoColour = 0x00C08040;
    constexpr LONG kWindowSide = 8;
    InstalledMixerRig rig(kWindowSide, kWindowSide);
    std::vector<BYTE> video(4 * 2 * 4);
    for (size_t i = 0; i < video.size(); i += 4)
        std::memcpy(&video[i], &kVideoColour, 4);
    ASSERT_NO_FATAL_FAILURE(
        PlayThroughMixer(rig.mixer.Get(), 4, 2, video, kWindowSide, kWindowSide, RECT{0, 2, kWindowSide, 6}));
    const SimulatedDirectDraw& primary = rig.mixer->DirectDraw();
    for (LONG y = 0; y < kWindowSide; ++y) {
        const bool inBand = y >= 2 && y < 6;
        for (const LONG x : {LONG{0}, kWindowSide - 1}) {
            const DWORD shown = primary.ShownPixel(kOverlayFramePlace.left + x, kOverlayFramePlace.top + y);
            EXPECT_EQ(shown == kVideoColour, inBand) << x << "," << y << ": " << std::hex << shown;
        }
    }
}

// A change of an overlay colour setting, written to the mixer's pin by the frame at the
// overlay's update, changes the video shown: brightness, contrast and saturation as the
// Direct3D video shader computes them (without its studio-range step), hue turning the
// colour about its luma, gamma raising each channel, sharpness steepening an edge.
TEST(FrameOverlayTest, ColourSettingsChangeTheShownVideo)
{
    constexpr DWORD kLeftColour = 0x00C08040;
    constexpr DWORD kRightColour = 0x00204060;
    constexpr LONG kWindowWidth = 8;
    constexpr LONG kWindowHeight = 4;
    InstalledMixerRig rig(kWindowWidth, kWindowHeight);
    // A 4 x 2 picture, its left half one colour and its right half another, twice its size.
    std::vector<BYTE> video(4 * 2 * 4);
    for (size_t i = 0; i < 8; ++i) {
        const DWORD colour = i % 4 < 2 ? kLeftColour : kRightColour;
        std::memcpy(&video[i * 4], &colour, 4);
    }
    ASSERT_NO_FATAL_FAILURE(PlayThroughMixer(rig.mixer.Get(), 4, 2, video, kWindowWidth, kWindowHeight));
    const SimulatedDirectDraw& screen = rig.mixer->DirectDraw();
    auto shown = [&](LONG x) { return screen.ShownPixel(kOverlayFramePlace.left + x, kOverlayFramePlace.top + 1); };
    auto channel = [](DWORD pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); };
    auto luma = [&](DWORD pixel) {
        return 0.30 * channel(pixel, 16) + 0.59 * channel(pixel, 8) + 0.11 * channel(pixel, 0);
    };
    ASSERT_EQ(shown(0), kLeftColour) << "the default settings leave the picture as it is";
    ASSERT_EQ(shown(7), kRightColour);

    // The shader's steps on each channel: towards the luminance, towards mid-grey, plus
    // brightness, each factor the cube of its share of 10000.
    auto shaderColour = [](DWORD colour, DWORD saturation, DWORD contrast, DWORD brightness) {
        const double s = std::pow(1 - saturation / 10000.0, 3), c = std::pow(1 - contrast / 10000.0, 3),
                     b = std::pow(brightness / 10000.0, 3);
        const double red = (colour >> 16 & 0xFF) / 255.0, green = (colour >> 8 & 0xFF) / 255.0,
                     blue = (colour & 0xFF) / 255.0;
        const double grey = 0.30 * red + 0.59 * green + 0.11 * blue;
        DWORD result = 0;
        for (const double value : {red, green, blue}) {
            const double adjusted = c * 0.5 + (1 - c) * (s * grey + (1 - s) * value) + b;
            result = result << 8 | static_cast<DWORD>(std::lround(std::clamp(adjusted, 0.0, 1.0) * 255));
        }
        return result;
    };
    auto within = [&](DWORD pixel, DWORD expected) {
        for (const int shift : {16, 8, 0})
            if (std::abs(channel(pixel, shift) - channel(expected, shift)) > 1)
                return false;
        return true;
    };
    auto apply = [&](auto change) {
        rig.settings = Settings::MainRecord{};
        change(rig.settings);
        rig.overlay.OnUpdateOverlay(FALSE, 0, TRUE, nullptr, nullptr, TRUE, nullptr, nullptr);
    };

    const struct {
        DWORD saturation, contrast, brightness;
    } shaderCases[] = {
        {10000, 10000, 5000}, {10000, 15000, 1000}, {10000, 5000, 1000}, {0, 10000, 1000}, {17000, 12000, 3000}};
    for (const auto& row : shaderCases) {
        apply([&](Settings::MainRecord& changed) {
            changed.overlaySaturation = row.saturation;
            changed.overlayContrast = row.contrast;
            changed.overlayBrightness = row.brightness;
        });
        for (const auto& [x, colour] : {std::pair{LONG{0}, kLeftColour}, std::pair{LONG{7}, kRightColour}}) {
            const DWORD expected = shaderColour(colour, row.saturation, row.contrast, row.brightness);
            EXPECT_TRUE(within(shown(x), expected))
                << std::hex << shown(x) << " expected " << expected << std::dec << " at " << x << " for "
                << row.saturation << " " << row.contrast << " " << row.brightness;
        }
    }
    EXPECT_EQ(frame_test::WindowPixel(rig.frame.Get(), 0, 1), 0xFF000000u | shown(0)) << "the window shows the change";

    // Half a turn of hue: the same luma, the colour on the other side of grey.
    apply([](Settings::MainRecord& changed) { changed.overlayHue = 180; });
    EXPECT_NEAR(luma(shown(0)), luma(kLeftColour), 2.0);
    EXPECT_LT(channel(shown(0), 16), luma(shown(0))) << std::hex << shown(0);
    EXPECT_GT(channel(shown(0), 0), luma(shown(0))) << std::hex << shown(0);

    // Gamma 101 is a gamma of 2: each channel becomes 255 * (channel / 255)^0.5.
    apply([](Settings::MainRecord& changed) { changed.overlayGamma = 101; });
    EXPECT_TRUE(within(shown(0), 0xDDB580)) << std::hex << shown(0);

    // The sharpest setting: flat parts stay, the edge between the halves gets steeper.
    apply([](Settings::MainRecord& changed) { changed.overlaySharpness = 10; });
    EXPECT_EQ(shown(0), kLeftColour);
    EXPECT_EQ(shown(7), kRightColour);
    EXPECT_GT(luma(shown(3)), luma(kLeftColour) + 5);
    EXPECT_LT(luma(shown(4)), luma(kRightColour) - 5);

    // Back to the defaults, the picture is as it came.
    apply([](Settings::MainRecord&) {});
    EXPECT_EQ(shown(0), kLeftColour);
    EXPECT_EQ(shown(3), kLeftColour);
}
}
