// A thumbnail grid on the build's control plug-in whose skin gives every class the empty
// sleeve as its class image: an album without a picture, one whose picture file is gone
// and one whose file is not a picture each show the sleeve in their cell, while an album
// with its cover shows the cover; in the software and the Direct3D display methods. The
// default theme's albums page does the same with the theme's own empty cover.
#include "LumaroControls/PageTestHelpers.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace grid_placeholder_test {

using d3d_test::Failed;

constexpr LONG kWidth = 192;
constexpr LONG kHeight = 48;
constexpr LONG kCell = 48;
constexpr std::uint32_t kSleeve = 0xFF00FF00;
constexpr std::uint32_t kCover = 0xFFFF0000;

constexpr char kStyle[] = "<style><fonts><font name='caption' style='DejaVu Sans,,400,,,9,#FFFFFFFF,#FF000000'/>"
                          "</fonts></style>\n";
// Four cells of 48 x 48 in one row, the picture box 4 pixels inside each; every class
// falls back to the sleeve.
constexpr char kGridPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
    "<c:thumbnail id='grid' size='192,48' cellwidth='48' cellheight='48' margin-image='4,4,4,4' "
    "font-nosel='caption'><image id='object' src='sleeve.png'/></c:thumbnail></controls>"
    "<layout><group id='root' root='yes' size='192,48'><controlgroup id='body' size='192,48'>"
    "<control id='grid'/></controlgroup></group></layout></page>\n";

bool Near(std::uint32_t pixel, std::uint32_t argb)
{
    return d3d_test::Near(pixel | 0xFF000000u, argb, 40);
}

// The pixel at the middle of cell n.
std::uint32_t CellMiddle(const std::vector<std::uint32_t>& frame, LONG cell)
{
    const LONG x = cell * kCell + kCell / 2;
    const LONG y = kCell / 2;
    return frame[static_cast<std::size_t>(y * kWidth + x)];
}

int ShowAlbumsWithoutCovers(LONG displayMode)
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(kWidth, kHeight);
    harness.WriteSkinFile("themes/default/classes.style", kStyle);
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", kGridPage);
    harness.WriteSkinFile("themes/default/images/sleeve.png", controls_test::SolidPng(16, 16, kSleeve));
    const std::string cover = harness.ProgramFolder() + "/cover.png";
    const std::string broken = harness.ProgramFolder() + "/broken.jpg";
    std::ofstream(cover, std::ios::binary) << controls_test::SolidPng(16, 16, kCover);
    std::ofstream(broken, std::ios::binary) << "not a picture";
    const std::string missing = harness.ProgramFolder() + "/gone.jpg";
    const HRESULT started = harness.Start(displayMode, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started != S_OK)
        return Failed(11, "start");
    HRESULT added = S_OK;
    harness.Run([&] {
        harness.Engine().ShowOSD(VARIANT_TRUE);
        ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), L"grid");
        ComPtr<ILumaroThumbnail> grid;
        if (!control || FAILED(control.As(&grid))) {
            added = E_NOINTERFACE;
            return;
        }
        // In cell order: no picture, a missing file, a file that is no picture, a cover.
        for (const std::string& picture : {std::string(), missing, broken, cover}) {
            LONG index = -1;
            if (FAILED(added = grid->AddItem(Bstr(L"Album").Get(), Bstr(L"").Get(),
                                             Bstr(L"object.container.album.musicAlbum").Get(), liiNil, VARIANT_FALSE,
                                             Variant(), &index)))
                return;
            if (!picture.empty() && FAILED(added = grid->SetItemImage(Bstr(Utf8ToWide(picture)).Get(), index)))
                return;
        }
    });
    if (FAILED(added))
        return Failed(12, "items");
    // Pictures load on the engine's workers: frames are drawn until every cell shows what
    // it will show, or the time runs out.
    const auto settled = [](const std::vector<std::uint32_t>& frame) {
        return Near(CellMiddle(frame, 0), kSleeve) && Near(CellMiddle(frame, 1), kSleeve)
            && Near(CellMiddle(frame, 2), kSleeve) && Near(CellMiddle(frame, 3), kCover);
    };
    const std::vector<std::uint32_t> frame = controls_test::RenderUntil(harness, settled);
    if (frame.empty())
        return Failed(13, "render");
    const char* const cells[] = {"an album without a picture", "an album whose picture is gone",
                                 "an album whose picture is no picture"};
    for (LONG cell = 0; cell < 3; ++cell)
        if (!Near(CellMiddle(frame, cell), kSleeve))
            return Failed(14 + static_cast<int>(cell),
                          (std::string(cells[cell]) + " does not show the sleeve").c_str());
    if (!Near(CellMiddle(frame, 3), kCover))
        return Failed(17, "an album with its cover does not show it");
    return 0;
}

TEST(GridPlaceholderTest, AnAlbumWithoutAPictureOrWithOneThatCannotBeLoadedShowsTheClassImage)
{
    // Composed by software (overlay) and by the Direct3D device.
    for (const LONG displayMode : {LONG{osmOverlay}, LONG{osmVMR9}}) {
        SCOPED_TRACE(displayMode);
        EXPECT_EQ(RunChild([displayMode] { return ShowAlbumsWithoutCovers(displayMode); }), 0);
    }
}

// The note drawn on the default theme's empty cover (0xRRGGBB).
constexpr std::uint32_t kEmptyCoverNote = 0x3C4E78;

int NotePixels(const std::vector<std::uint32_t>& frame)
{
    int count = 0;
    for (const std::uint32_t pixel : frame)
        count += d3d_test::Near(pixel | 0xFF000000u, kEmptyCoverNote | 0xFF000000u, 6);
    return count;
}

// The default theme's albums page at its design size: its grid, emptied, takes an album
// without a picture, then one whose picture is no picture and one with its cover; each
// album without a cover adds the empty cover's note to the frame.
int ShowDefaultThemeAlbums()
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(1280, 720);
    if (!harness.Device())
        return Failed(20, "device");
    if (harness.StartInstalledSkin(osmVMR9) != S_OK)
        return Failed(21, "start");
    const std::string broken = harness.ProgramFolder() + "/broken.jpg";
    const std::string cover = harness.ProgramFolder() + "/cover.png";
    std::ofstream(broken, std::ios::binary) << "not a picture";
    std::ofstream(cover, std::ios::binary) << controls_test::SolidPng(16, 16, kCover);
    ComPtr<ILumaroThumbnail> grid;
    harness.Run([&] {
        harness.Engine().Resources().SetLanguage(L"English");
        harness.Engine().ShowOSD(VARIANT_TRUE);
        harness.Engine().Pages().Navigate(Bstr(L"albums.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                  VARIANT_FALSE);
    });
    harness.Tick(66);
    harness.Run([&] {
        ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), L"albums");
        if (control && SUCCEEDED(control.As(&grid))) {
            grid->UnbindData();
            grid->Reset();
        }
    });
    if (!grid)
        return Failed(22, "the albums page has no grid");
    const auto add = [&](const std::string& picture) {
        HRESULT added = E_FAIL;
        harness.Run([&] {
            LONG index = -1;
            added =
                grid->AddItem(Bstr(L"Album").Get(), Bstr(L"").Get(), Bstr(L"object.container.album.musicAlbum").Get(),
                              liiNil, VARIANT_FALSE, Variant(), &index);
            if (SUCCEEDED(added) && !picture.empty())
                added = grid->SetItemImage(Bstr(Utf8ToWide(picture)).Get(), index);
        });
        return added;
    };
    const int none = NotePixels(harness.Render());
    if (FAILED(add("")))
        return Failed(23, "first album");
    const std::vector<std::uint32_t> one = controls_test::RenderUntil(
        harness, [&](const std::vector<std::uint32_t>& frame) { return NotePixels(frame) > none + 500; });
    const int oneCover = NotePixels(one) - none;
    if (oneCover <= 500)
        return Failed(24, "an album without a picture shows no empty cover");
    // Then one whose picture is no picture and one with its cover: once the cover shows,
    // the broken picture's load, queued first, has ended too.
    if (FAILED(add(broken)) || FAILED(add(cover)))
        return Failed(25, "more albums");
    const auto coverShows = [](const std::vector<std::uint32_t>& frame) {
        return std::count_if(frame.begin(), frame.end(),
                             [](std::uint32_t pixel) { return d3d_test::Near(pixel | 0xFF000000u, kCover, 6); })
            > 500;
    };
    std::vector<std::uint32_t> three = controls_test::RenderUntil(harness, coverShows);
    if (!coverShows(three))
        return Failed(26, "an album with its cover does not show it");
    for (int frame = 0; frame < 5; ++frame) {
        harness.Tick(66);
        three = harness.Render();
    }
    if (NotePixels(three) - none <= oneCover * 3 / 2)
        return Failed(27, "an album whose picture is no picture shows no empty cover");
    harness.Run([&] { grid.Reset(); });
    return 0;
}

TEST(GridPlaceholderTest, TheDefaultThemesAlbumsWithoutACoverShowItsEmptyCover)
{
    EXPECT_EQ(RunChild([] { return ShowDefaultThemeAlbums(); }), 0);
}

} // namespace grid_placeholder_test
