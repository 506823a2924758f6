// A photograph that the camera stored on its side, with the Exif orientation that turns
// it upright, in a cell of a thumbnail grid on the build's control plug-in: the engine
// loads the cell's picture and the cell shows the photograph upright, as the picture
// grid of the pictures pages shows it, in the software and the Direct3D display methods.
#include "LumaroControls/PageTestHelpers.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/ExifJpeg.h"
#include "support/page_harness/PageHarness.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace grid_picture_orientation_test {

using d3d_test::Failed;

constexpr LONG kWidth = 96;
constexpr LONG kHeight = 64;

constexpr char kStyle[] = "<style><fonts><font name='caption' style='DejaVu Sans,,400,,,9,#FFFFFFFF,#FF000000'/>"
                          "</fonts></style>\n";
// One cell of 48 x 48 whose picture box leaves a margin of 4, the picture cut to fill it
// (as the theme's picture grid does).
constexpr char kGridPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
    "<c:thumbnail id='grid' size='96,64' cellwidth='48' cellheight='48' margin-image='4,4,4,4' crop='yes' "
    "font-nosel='caption'/></controls>"
    "<layout><group id='root' root='yes' size='96,64'><controlgroup id='body' size='96,64'>"
    "<control id='grid'/></controlgroup></group></layout></page>\n";

// The photograph as the camera stores it: 64 x 32, its top half red and its bottom half
// blue, with the orientation 6 (a quarter turn clockwise shows it). Upright it is 32 x 64,
// blue at the left and red at the right.
bool WriteSidewaysPhotograph(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 32);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 0, 0);
    cairo_rectangle(cairo, 0, 0, 64, 16);
    cairo_fill(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 1);
    cairo_rectangle(cairo, 0, 16, 64, 16);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> stored;
    const HRESULT encoded = EncodeJpeg(surface, &stored);
    cairo_surface_destroy(surface);
    if (FAILED(encoded))
        return false;
    const std::vector<std::uint8_t> photograph = test_support::WithExifOrientation(stored, 6);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(photograph.data()), static_cast<std::streamsize>(photograph.size()));
    return file.good();
}

// One channel lit, the other two dark.
bool Only(std::uint32_t argb, int litShift)
{
    for (const int shift : {16, 8, 0}) {
        const std::uint32_t value = (argb >> shift) & 0xFF;
        if (shift == litShift ? value <= 0xC0 : value >= 0x40)
            return false;
    }
    return true;
}
bool Red(std::uint32_t argb)
{
    return Only(argb, 16);
}
bool Blue(std::uint32_t argb)
{
    return Only(argb, 0);
}

// The box of the frame's red and blue pixels: the cell's picture.
struct Box {
    LONG left = kWidth, top = kHeight, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Box PictureBox(const std::vector<std::uint32_t>& frame)
{
    Box box;
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = frame[static_cast<std::size_t>(y * kWidth + x)];
            if (Red(pixel) || Blue(pixel)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

int ShowSidewaysPhotograph(LONG displayMode)
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(kWidth, kHeight);
    harness.WriteSkinFile("themes/default/classes.style", kStyle);
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", kGridPage);
    const std::string photograph = harness.ProgramFolder() + "/portrait.jpg";
    if (!WriteSidewaysPhotograph(photograph))
        return Failed(10, "photograph");
    const HRESULT started = harness.Start(displayMode, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started != S_OK)
        return Failed(11, "start");
    HRESULT added = E_FAIL;
    harness.Run([&] {
        harness.Engine().ShowOSD(VARIANT_TRUE);
        ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), L"grid");
        ComPtr<ILumaroThumbnail> grid;
        if (!control || FAILED(control.As(&grid)))
            return;
        LONG index = -1;
        added = grid->AddItem(Bstr(L"Portrait").Get(), Bstr(L"").Get(), Bstr(L"object.item.imageItem.photo").Get(),
                              liiNil, VARIANT_FALSE, Variant(), &index);
        if (SUCCEEDED(added))
            added = grid->SetItemImage(Bstr(Utf8ToWide(photograph)).Get(), index);
    });
    if (FAILED(added))
        return Failed(12, "item");
    // The picture loads on the engine's workers: frames are drawn until it is there.
    const std::vector<std::uint32_t> frame = controls_test::RenderUntil(
        harness, [](const std::vector<std::uint32_t>& shown) { return !PictureBox(shown).Empty(); });
    if (frame.empty())
        return Failed(13, "render");
    const Box box = PictureBox(frame);
    if (box.Empty())
        return Failed(14, "no picture in the cell");
    const LONG width = box.right - box.left + 1;
    const LONG height = box.bottom - box.top + 1;
    const auto at = [&](LONG x, LONG y) { return frame[static_cast<std::size_t>(y * kWidth + x)]; };
    // Upright, each quarter of the box near its left edge is blue and near its right edge
    // red; on its side the top would be red and the bottom blue.
    for (const LONG y : {box.top + height / 4, box.top + height * 3 / 4}) {
        if (!Blue(at(box.left + width / 4, y)))
            return Failed(15, "the photograph's left is not blue: it lies on its side");
        if (!Red(at(box.left + width * 3 / 4, y)))
            return Failed(16, "the photograph's right is not red: it lies on its side");
    }
    return 0;
}

TEST(GridPictureOrientationTest, APhotographStoredOnItsSideIsShownUprightInItsCell)
{
    // Composed by software (overlay) and by the Direct3D device.
    for (const LONG displayMode : {LONG{osmOverlay}, LONG{osmVMR9}}) {
        SCOPED_TRACE(displayMode);
        EXPECT_EQ(RunChild([displayMode] { return ShowSidewaysPhotograph(displayMode); }), 0);
    }
}

} // namespace grid_picture_orientation_test
