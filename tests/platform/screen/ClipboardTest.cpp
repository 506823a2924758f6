// The clipboard on a real X server (under xvfb-run): text set through the layer is read
// by another program through SDL and the other way round, both text formats are the
// same text, and a picture stays within the process.
#include "platform/screen/Clipboard.h"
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

} // namespace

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
