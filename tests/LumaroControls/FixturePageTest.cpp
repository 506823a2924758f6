// One page of the build's control plug-in at a 1280 x 720 raster, through the page
// harness in each display method: a button framed by the theme's nine-slice image
// definition, an image of a JPEG file, an image of a web picture from a local trusted
// server that the page's InitPage script shows, and a text that the script sets. Each
// frame is compared with a reference the test composes from the fixture pictures at the
// rectangles the layout gives; the text by its ink inside its own rectangle. The frame's
// corners keep the size its slices give at the raster's scale while the edges stretch;
// in the Direct3D method, after a full-screen viewport of 1920 x 1080, at the new scale
// too, from an atlas packed again.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/resources/ImageResource.h"
#include "Lumaro/ui/skin/Theme.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "LumaroControls/PageTestHelpers.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/LumaroUIControls.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fixture_page_test {

using namespace d3d_test;

constexpr LONG kWidth = 1280;
constexpr LONG kHeight = 720;
// The frame picture is 3 x kSlice pixels square, sliced kSlice pixels in from every side.
constexpr int kSlice = 40;
constexpr std::uint32_t kCorner = 0xFFFF0000;
constexpr std::uint32_t kEdge = 0xFF00FF00;
constexpr std::uint32_t kCentre = 0xFF0000FF;
constexpr std::uint32_t kWebColour = 0xFFFF00FF;
constexpr std::uint32_t kInk = 0xFFFFFF00;
constexpr int kTolerance = 8;
// Pixels this close to a colour edge of the reference are not compared: each display
// method resamples and filters the stretched pictures in its own way there.
constexpr LONG kBand = 5;

// The frame's slices and the label's yellow font. The frame is drawn for a design size of
// 1600 x 1200, which the slices scale from to the layout size (the raster's).
const char kStyle[] =
    "<style><fonts><font name='label' style='DejaVu Sans,,700,,,24,#FFFFFF00,#FF000000'/></fonts>"
    "<imagedefs><imagedef name='frame' image='frame.png' design-size='1600,1200' left='40' hcenter='40' "
    "right='40' top='40' vcenter='40' bottom='40'/></imagedefs></style>\n";

// The framed button, the photo (16:9 like its box, so it fills it), the web picture that
// starts hidden (square like its box) and the text; InitPage sets the text and shows
// the web picture.
std::string FixturePage(const std::string& photo, const std::string& webPicture)
{
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
           "<c:button id='frame' pos='40,40' size='480,300' image-nosel='frame' image-focus='frame'/>"
           "<c:image id='photo' pos='600,40' size='320,180'>"
        + photo + "</c:image><c:image id='web' pos='960,40' size='160,160' visible='no'>" + webPicture
        + "</c:image><c:text id='label' pos='40,420' size='800,120' font1='label'/></controls>"
          "<layout><group id='root' root='yes' size='1280,720'><controlgroup id='all' size='1280,720'>"
          "<control id='frame'/><control id='photo'/><control id='web'/><control id='label'/></controlgroup>"
          "</group></layout>"
          "<behavior scriptlang='javascript'>function Fixture(){}\n"
          "Fixture.prototype = new baseClass();\n"
          "Fixture.prototype.InitPage = function(a, b, bag) {\n"
          "  page.GetControl('label').SetText('Lumaro fixture');\n"
          "  page.GetControl('web').visible = true;\n"
          "};\n"
          "baseClass = Fixture;</behavior></page>\n";
}

// A 160 x 90 JPEG photo: an orange left half and a sky-blue right half.
std::string PhotoJpeg()
{
    SurfacePtr surface;
    std::vector<std::uint8_t> bytes;
    if (FAILED(CreateSurface(160, 90, false, &surface)))
        return {};
    cairo_t* paint = cairo_create(surface.get());
    cairo_set_source_rgb(paint, 0xE0 / 255.0, 0x70 / 255.0, 0x20 / 255.0);
    cairo_paint(paint);
    cairo_set_source_rgb(paint, 0x20 / 255.0, 0xA0 / 255.0, 0xE0 / 255.0);
    cairo_rectangle(paint, 80, 0, 80, 90);
    cairo_fill(paint);
    cairo_destroy(paint);
    return SUCCEEDED(EncodeJpeg(surface.get(), &bytes)) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

SurfacePtr Decoded(const std::string& bytes)
{
    SurfacePtr surface;
    DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, {}, &surface);
    return surface;
}

struct Box {
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    bool Holds(LONG px, LONG py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// A raster value in output pixels: the product in single precision, to the nearest
// integer (ties to even).
LONG ToOutput(LONG value, LONG output, LONG raster)
{
    return static_cast<LONG>(std::nearbyint(static_cast<float>(static_cast<double>(value) * output / raster)));
}

// The reference picture: opaque black, and the fixture pictures stretched over their
// rectangles by nearest pixels.
class Reference {
public:
    Reference(LONG width, LONG height) : width_(width), height_(height)
    {
        CreateSurface(width, height, true, &surface_);
        paint_ = cairo_create(surface_.get());
        cairo_set_source_rgb(paint_, 0, 0, 0);
        cairo_paint(paint_);
    }
    ~Reference() { cairo_destroy(paint_); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // The source part of the picture over the target.
    void Paint(cairo_surface_t* picture, const Box& source, const Box& target)
    {
        if (target.width <= 0 || target.height <= 0)
            return;
        cairo_save(paint_);
        cairo_rectangle(paint_, target.x, target.y, target.width, target.height);
        cairo_clip(paint_);
        cairo_translate(paint_, target.x, target.y);
        cairo_scale(paint_, static_cast<double>(target.width) / source.width,
                    static_cast<double>(target.height) / source.height);
        cairo_set_source_surface(paint_, picture, -source.x, -source.y);
        cairo_pattern_set_filter(cairo_get_source(paint_), CAIRO_FILTER_NEAREST);
        cairo_paint(paint_);
        cairo_restore(paint_);
    }
    void Paint(cairo_surface_t* picture, const Box& target)
    {
        Paint(picture, {0, 0, cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture)}, target);
    }
    // The frame's nine slices over the target: corners of corner width x height, edges
    // and centre stretched between them. The device filters a slice's first and last
    // half texel of the atlas (where the slices are atlasSlice pixels) with its
    // neighbour's, stretched as the middle slices are: those bands are soft.
    void PaintFrame(cairo_surface_t* frame, const Box& target, LONG cornerWidth, LONG cornerHeight, LONG atlasSlice)
    {
        const LONG columns[] = {target.x, target.x + cornerWidth, target.x + target.width - cornerWidth,
                                target.x + target.width};
        const LONG rows[] = {target.y, target.y + cornerHeight, target.y + target.height - cornerHeight,
                             target.y + target.height};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                Paint(frame, {column * kSlice, row * kSlice, kSlice, kSlice},
                      {columns[column], rows[row], columns[column + 1] - columns[column], rows[row + 1] - rows[row]});
        const LONG softWidth = kBand + (columns[2] - columns[1]) / (2 * atlasSlice) + 1;
        const LONG softHeight = kBand + (rows[2] - rows[1]) / (2 * atlasSlice) + 1;
        for (const LONG column : {columns[1], columns[2]})
            soft_.push_back({column - softWidth, target.y, 2 * softWidth, target.height});
        for (const LONG row : {rows[1], rows[2]})
            soft_.push_back({target.x, row - softHeight, target.width, 2 * softHeight});
    }
    const std::vector<Box>& Soft() const { return soft_; }

    std::vector<std::uint32_t> Pixels() const
    {
        cairo_surface_flush(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_) * height_);
        for (LONG row = 0; row < height_; ++row)
            std::memcpy(&pixels[static_cast<std::size_t>(row) * width_], data + row * stride,
                        width_ * sizeof(std::uint32_t));
        return pixels;
    }

private:
    LONG width_;
    LONG height_;
    SurfacePtr surface_;
    cairo_t* paint_ = nullptr;
    std::vector<Box> soft_;
};

// Where the frame differs from the reference inside the area by more than the tolerance,
// leaving out the reference's soft bands, the skipped box and the pixels within kBand of
// a colour edge of the reference; "" when nowhere.
std::string Mismatch(const std::vector<std::uint32_t>& pixels, const Reference& reference, LONG width, LONG height,
                     const Box& area, const Box& skip = {})
{
    const std::vector<std::uint32_t> expected = reference.Pixels();
    if (pixels.size() != expected.size())
        return "no frame";
    const auto index = [width](LONG x, LONG y) { return static_cast<std::size_t>(y) * width + x; };
    std::vector<char> ignored(expected.size());
    const auto ignore = [&](const Box& box) {
        const LONG left = std::max<LONG>(box.x, 0), right = std::min<LONG>(box.x + box.width, width);
        for (LONG y = std::max<LONG>(box.y, 0); y < std::min<LONG>(box.y + box.height, height) && left < right; ++y)
            std::fill(ignored.begin() + index(left, y), ignored.begin() + index(right, y), 1);
    };
    const auto differs = [&expected](std::size_t a, std::size_t b) {
        return expected[a] != expected[b] && !Near(expected[a], expected[b], kTolerance);
    };
    // From the pixel before the area: the area's own edge is one.
    for (LONG y = std::max<LONG>(area.y - 1, 0); y < area.y + area.height; ++y)
        for (LONG x = std::max<LONG>(area.x - 1, 0); x < area.x + area.width; ++x)
            if ((x + 1 < width && differs(index(x, y), index(x + 1, y)))
                || (y + 1 < height && differs(index(x, y), index(x, y + 1))))
                ignore({x - kBand, y - kBand, 2 * kBand + 2, 2 * kBand + 2});
    for (const Box& soft : reference.Soft())
        ignore(soft);
    ignore(skip);
    for (LONG y = area.y; y < area.y + area.height; ++y)
        for (LONG x = area.x; x < area.x + area.width; ++x)
            if (!ignored[index(x, y)] && !Near(pixels[index(x, y)], expected[index(x, y)], kTolerance)) {
                char what[96];
                std::snprintf(what, sizeof what, "(%ld, %ld) is %08x, the reference %08x", static_cast<long>(x),
                              static_cast<long>(y), pixels[index(x, y)], expected[index(x, y)]);
                return what;
            }
    return {};
}

// Whether the frame's corners end where its slices put them: each corner's colour two
// pixels inside its inner edges and another colour one pixel beyond them (the pixel on
// the line itself may blend both).
bool CornersEndAtTheirSlices(const std::vector<std::uint32_t>& pixels, LONG width, const Box& box, LONG cornerWidth,
                             LONG cornerHeight)
{
    const auto corner = [&](LONG x, LONG y) {
        return Near(pixels[static_cast<std::size_t>(y) * width + x], kCorner, kTolerance);
    };
    for (const bool right : {false, true}) {
        const LONG edgeX = right ? box.x + box.width - cornerWidth : box.x + cornerWidth;
        const LONG insideX = right ? edgeX + 1 : edgeX - 2, beyondX = right ? edgeX - 2 : edgeX + 1;
        for (const bool bottom : {false, true}) {
            const LONG edgeY = bottom ? box.y + box.height - cornerHeight : box.y + cornerHeight;
            const LONG insideY = bottom ? edgeY + 1 : edgeY - 2, beyondY = bottom ? edgeY - 2 : edgeY + 1;
            if (!corner(insideX, insideY) || corner(beyondX, insideY) || corner(insideX, beyondY))
                return false;
        }
    }
    return true;
}

// The theme's frame picture as the engine loaded it: its version, and the size and atlas
// page of its windowed or full-screen variant.
struct FrameVariant {
    std::int64_t version = 0;
    LONG width = 0;
    LONG height = 0;
    LONG page = -1;
};

FrameVariant FramePicture(page_harness::PageHarness& harness, int variant)
{
    FrameVariant picture;
    harness.Run([&] {
        const ImageDefinition* definition = harness.Engine().Resources().GlobalTheme().FindImageDef(L"frame");
        if (const ImageResource* image = definition ? definition->image : nullptr) {
            const ImageAtlasPlace& place = image->places[variant];
            picture = {image->version, place.width, place.height, place.page};
        }
    });
    return picture;
}

// The raster rectangle the layout gave the page's control.
Box ControlBox(page_harness::PageHarness& harness, const wchar_t* id)
{
    Box box;
    harness.Run([&] {
        if (const ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), id)) {
            control->get_x(&box.x);
            control->get_y(&box.y);
            control->get_width(&box.width);
            control->get_height(&box.height);
        }
    });
    return box;
}

// The yellow ink of the text: every pixel of it inside the box, enough of it, and some of
// the text's own colour.
bool InkInside(const std::vector<std::uint32_t>& pixels, LONG width, const Box& box)
{
    int ink = 0;
    bool ownColour = false;
    for (std::size_t index = 0; index < pixels.size(); ++index) {
        const std::uint32_t pixel = pixels[index];
        if (Channel(pixel, 16) < 0xC0 || Channel(pixel, 8) < 0xC0 || Channel(pixel, 0) > 0x60)
            continue;
        if (!box.Holds(static_cast<LONG>(index % width), static_cast<LONG>(index / width)))
            return false;
        ++ink;
        ownColour = ownColour || Near(pixel, kInk, kTolerance);
    }
    return ink >= 100 && ownColour;
}

class FixturePageTest : public ::testing::TestWithParam<LONG> {};

// The nine-slice frame after a full-screen viewport of 1920 x 1080 in the Direct3D
// method: the atlas is packed again (the frame's picture is loaded anew, with a new
// version, at the full-screen size) and the corners keep the size the slices give at the
// new scale. The first failure's code, 0 when none.
int CheckFullScreenFrame(page_harness::PageHarness& harness, cairo_surface_t* frame)
{
    constexpr LONG kScreenWidth = 1920;
    constexpr LONG kScreenHeight = 1080;
    const std::int64_t windowedVersion = FramePicture(harness, 0).version;
    TestDevice screen;
    bool made = false;
    harness.Run([&] {
        OsdEngine& engine = harness.Engine();
        // A device of the screen's size; the engine lets go of the one it had.
        engine.Frame().ReleaseDevice();
        made = MakeTestDevice(kScreenWidth, kScreenHeight, &screen);
        engine.Frame().SetViewport(true, 0, 16.0f / 9, kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight,
                                   kScreenWidth, kScreenHeight);
    });
    if (!made || windowedVersion == 0)
        return 30;
    std::vector<std::uint32_t> pixels;
    LONG rasterWidth = 0, rasterHeight = 0;
    harness.Run([&] {
        OsdEngine& engine = harness.Engine();
        LONG code = 0;
        engine.Tick(screen.device.Get(), 66, &code);
        pixels = page_harness::RenderInterface(engine, screen.device.Get(), kScreenWidth, kScreenHeight);
        engine.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
        // Read back: the engine lets go of the device before it goes with this routine.
        engine.Frame().ReleaseDevice();
    });
    // 480 television lines (no "TVRes"), as wide as the screen's shape makes them.
    if (pixels.size() != static_cast<std::size_t>(kScreenWidth * kScreenHeight) || rasterHeight != 480
        || rasterWidth != 853)
        return 31;
    // Packed again: loaded anew, the full-screen variant at 1920 x 120 x 640 / (853 x 1600)
    // (108.03) by 1080 x 120 x 480 / (480 x 1200) pixels.
    const FrameVariant fullScreen = FramePicture(harness, 1);
    if (fullScreen.version <= windowedVersion || fullScreen.page < 0 || fullScreen.width != 108
        || fullScreen.height != 108)
        return 32;
    // Slices of 40 of 1600 x 1200 at the 1280 x 720 layout size, then 1920 / 853 and
    // 1080 / 480 to output pixels: 72.03 x 54 pixel corners.
    const Box raster = ControlBox(harness, L"frame");
    const Box output{ToOutput(raster.x, kScreenWidth, rasterWidth), ToOutput(raster.y, kScreenHeight, rasterHeight),
                     ToOutput(raster.width, kScreenWidth, rasterWidth),
                     ToOutput(raster.height, kScreenHeight, rasterHeight)};
    Reference reference(kScreenWidth, kScreenHeight);
    reference.PaintFrame(frame, output, 72, 54, fullScreen.width / 3);
    if (!CornersEndAtTheirSlices(pixels, kScreenWidth, output, 72, 54))
        return 34;
    if (const std::string where = Mismatch(pixels, reference, kScreenWidth, kScreenHeight, output); !where.empty()) {
        std::fprintf(stderr, "full-screen frame: %s\n", where.c_str());
        return 33;
    }
    return 0;
}

int RunPage(LONG mode)
{
    if (RegisterScriptEngine() != S_OK)
        return Failed(10, "script engine");
    RegisterLumaroUIExtTypeLibrary();
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    const std::string framePng = controls_test::FramePng(kSlice, kCorner, kEdge, kCentre);
    const std::string photoJpeg = PhotoJpeg();
    const std::string webPng = controls_test::SolidPng(32, 32, kWebColour);
    test_support::TestHttpServer server;
    test_support::HttpReply reply = test_support::HttpReply::Ok(webPng, "image/png");
    reply.pathPrefix = "/web.png";
    reply.repeat = true;
    server.Add(std::move(reply));
    page_harness::PageHarness harness(kWidth, kHeight);
    if (server.Port() == 0 || !controls_test::TrustLocalServer())
        return Failed(11, "server");
    harness.WriteSkinFile("themes/default/classes.style", kStyle);
    harness.WriteSkinFile("themes/default/images/frame.png", framePng);
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("pictures/photo.jpg", photoJpeg);
    harness.WriteSkinFile("themes/default/main.page",
                          FixturePage(harness.ProgramFolder() + "/pictures/photo.jpg", server.Url("/web.png")));
    if (mode == osmVMR9 && !harness.Device())
        return Failed(12, "device");
    if (FAILED(harness.Start(mode, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
            values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
        })))
        return Failed(13, "start");
    harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });

    // The rectangles the layout gave: raster pixels are output pixels in a window.
    const Box frameBox = ControlBox(harness, L"frame");
    const Box photoBox = ControlBox(harness, L"photo");
    const Box webBox = ControlBox(harness, L"web");
    const Box labelBox = ControlBox(harness, L"label");
    if (frameBox.width != 480 || photoBox.width != 320 || webBox.width != 160 || labelBox.width != 800)
        return Failed(14, "layout");
    const SurfacePtr frame = Decoded(framePng), photo = Decoded(photoJpeg), web = Decoded(webPng);
    if (!frame || !photo || !web)
        return Failed(15, "fixture pictures");
    // The windowed variant of the frame is 120 x 640 / 1600 pixels square in the atlas;
    // its slices of 40 of 1600 x 1200 at the 1280 x 720 layout size give 32 x 24 pixel
    // corners.
    const FrameVariant windowed = FramePicture(harness, 0);
    if (windowed.version == 0 || windowed.width != 48 || windowed.height != 48 || windowed.page < 0)
        return Failed(20, "the frame's windowed picture");
    Reference reference(kWidth, kHeight);
    reference.PaintFrame(frame.get(), frameBox, 32, 24, windowed.width / 3);
    reference.Paint(photo.get(), photoBox);
    reference.Paint(web.get(), webBox);
    const std::vector<std::uint32_t> expected = reference.Pixels();

    // The pictures come from the engine's workers and the server, a few frames later.
    const auto at = [](const std::vector<std::uint32_t>& pixels, const Box& box) {
        return pixels[static_cast<std::size_t>(box.y + box.height / 2) * kWidth + box.x + box.width / 4];
    };
    const std::vector<std::uint32_t> pixels =
        controls_test::RenderUntil(harness, [&](const std::vector<std::uint32_t>& shown) {
            return Near(at(shown, photoBox), at(expected, photoBox), kTolerance)
                && Near(at(shown, webBox), kWebColour, kTolerance);
        });
    if (pixels.empty())
        return Failed(16, "render");
    if (!controls_test::Requested(server, "/web.png"))
        return Failed(17, "web picture");
    if (const std::string where = Mismatch(pixels, reference, kWidth, kHeight, {0, 0, kWidth, kHeight}, labelBox);
        !where.empty()) {
        std::fprintf(stderr, "page: %s\n", where.c_str());
        return Failed(18, "reference");
    }
    if (!CornersEndAtTheirSlices(pixels, kWidth, frameBox, 32, 24))
        return Failed(21, "the frame's corners");
    if (!InkInside(pixels, kWidth, labelBox))
        return Failed(19, "text");
    if (mode == osmVMR9)
        if (const int code = CheckFullScreenFrame(harness, frame.get()))
            return Failed(code, "full-screen frame");
    return 0;
}

TEST_P(FixturePageTest, ThePageDrawsAsTheReferenceComposedFromItsFixturesWithTheFramesCornersAtTheirSliceSize)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] { return RunPage(mode); }), 0);
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, FixturePageTest, ::testing::Values(osmVMR9, osmOverlay, osmXcard));

} // namespace fixture_page_test
