// The clipboard on a real X server (under xvfb-run): text set through the layer is read
// by another program through SDL and the other way round, both text formats are the
// same text, and a picture of this program stays within the process; another program's
// picture (an Xlib owner of the clipboard in the test) is pasted as a bitmap.
#include "platform/screen/Clipboard.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/gfx/ImageEncoder.h"
#include "support/DesktopProgram.h"
#include "support/OtherClipboardProgram.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Another program on the display: reads the text (which must be the first argument) and
// offers the second as its own.
const test_support::ChildBody kOtherProgram("clipboard-other-program", [](const test_support::ChildArguments& args) {
    if (args.size() != 4 || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    char* text = SDL_GetClipboardText();
    const bool read = text && args[0] == text;
    SDL_free(text);
    const int served = test_support::ServeClipboardText(args[1], args[2], args[3]);
    SDL_Quit();
    return served != 0 ? served : read ? 0 : 1;
});

std::wstring WideOf(HGLOBAL block)
{
    const auto* text = static_cast<const wchar_t*>(GlobalLock(block));
    std::wstring wide = text ? text : L"(none)";
    GlobalUnlock(block);
    return wide;
}

HGLOBAL WideBlock(const std::wstring& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

void UseTheClipboard()
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

    const std::wstring mine = L"Gr\u00fc\u00dfe \u20ac \U0001F3B5";
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, WideBlock(mine)));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    HGLOBAL narrow = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(narrow);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)),
                 "Gr\xc3\xbc\xc3\x9f"
                 "e \xe2\x82\xac \xf0\x9f\x8e\xb5");
    EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), mine);

    // A picture of this program: the same block comes back until the clipboard empties.
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40);
    ASSERT_EQ(SetClipboardData(CF_DIB, picture), picture);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardData(CF_DIB), picture);
    EXPECT_EQ(GetClipboardData(2), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // The other program reads this text and offers its own, which is pasted here.
    test_support::OtherClipboardProgram other(kOtherProgram,
                                              {"Gr\xc3\xbc\xc3\x9f"
                                               "e \xe2\x82\xac \xf0\x9f\x8e\xb5",
                                               "from the other program"});
    EXPECT_TRUE(other.Offering());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), L"from the other program");
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
    EXPECT_EQ(other.Finish(), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A 3 x 2 PNG whose top row is red, green, blue and whose bottom row is half-transparent
// white, black, grey.
std::string TinyPng()
{
    SurfacePtr surface;
    CreateSurface(3, 2, true, &surface);
    const std::uint32_t rows[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0x80FFFFFF, 0xFF000000, 0xFF808080}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            SurfaceRow(surface.get(), y)[x] = StoredFromStraight(rows[y][x], false);
    }
    cairo_surface_mark_dirty(surface.get());
    std::vector<std::uint8_t> png;
    EncodePng(surface.get(), &png);
    return std::string(png.begin(), png.end());
}

} // namespace

TEST(ClipboardTest, APictureAnotherProgramCopiesIsPastedAsABitmapUntilThisProgramTakesTheClipboard)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        test_support::DesktopProgram other("CLIPBOARD", {{"image/png", TinyPng()}, {"text/html", "<p/>"}});
        ASSERT_TRUE(other.Owning());
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
        HGLOBAL picture = GetClipboardData(CF_DIB);
        ASSERT_TRUE(picture);
        ASSERT_EQ(GlobalSize(picture), sizeof(BITMAPINFOHEADER) + 3 * 2 * 4);
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(picture));
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes, sizeof header);
        EXPECT_EQ(header.biWidth, 3);
        EXPECT_EQ(header.biHeight, 2) << "bottom row first";
        EXPECT_EQ(header.biBitCount, 32);
        EXPECT_EQ(header.biCompression, BI_RGB);
        std::uint32_t pixels[6];
        std::memcpy(pixels, bytes + sizeof header, sizeof pixels);
        GlobalUnlock(picture);
        const std::uint32_t expected[6] = {0x80FFFFFF, 0xFF000000, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pixels[i], expected[i]) << "pixel " << i;
        ASSERT_TRUE(CloseClipboard());
        EXPECT_EQ(other.DataRequests(), 1);

        // Once this program empties the clipboard it is its own again: no picture, and
        // the other program is not asked.
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
        EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
        CloseClipboard();
        EXPECT_EQ(other.DataRequests(), 1);
    }
    // A damaged picture and a program that offers none paste nothing.
    for (const auto& offers : std::vector<std::map<std::string, std::string>>{{{"image/png", "\x89PNG not really"}},
                                                                              {{"text/plain", "words"}}}) {
        test_support::DesktopProgram other("CLIPBOARD", offers);
        ASSERT_TRUE(other.Owning());
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_EQ(GetClipboardData(CF_DIB), nullptr) << offers.begin()->first;
        CloseClipboard();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ClipboardTest, TextCrossesProgramsAndPicturesStayInTheProcess)
{
    if (test_support::OnXServer()) {
        UseTheClipboard();
        return;
    }
    EXPECT_FALSE(OpenClipboard(nullptr)) << "no video subsystem";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    const auto run = test_support::RunCurrentTestOnXServer();
    if (!run)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    test_support::ExpectTestRunPassed(*run);
}
