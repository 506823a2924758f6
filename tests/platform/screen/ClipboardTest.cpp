// The clipboard on a real X server (under xvfb-run): text set through the layer is read
// by another program through SDL and the other way round, both text formats are the
// same text, and a picture stays within the process.
#include "platform/screen/Clipboard.h"
#include "support/ChildBody.h"
#include "support/TemporaryFolder.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Pumps the display's events (the owner of a selection answers the other program through
// them) until the condition holds or 20 s passed.
template <class Condition>
bool PumpUntil(Condition condition)
{
    const Uint32 start = SDL_GetTicks();
    while (!condition()) {
        if (SDL_GetTicks() - start > 20000)
            return false;
        SDL_WaitEventTimeout(nullptr, 10);
    }
    return true;
}

// Another program on the display: reads the text (which must be the first argument),
// offers the second as its own text, says so by creating the third path and serves it
// until the fourth path exists.
const test_support::ChildBody kOtherProgram("clipboard-other-program", [](const test_support::ChildArguments& args) {
    if (args.size() != 4 || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    char* text = SDL_GetClipboardText();
    const bool read = text && args[0] == text;
    SDL_free(text);
    if (SDL_SetClipboardText(args[1].c_str()) != 0)
        return 3;
    std::FILE* ready = std::fopen(args[2].c_str(), "w");
    if (ready)
        std::fclose(ready);
    const bool served = PumpUntil([&] { return std::filesystem::exists(args[3]); });
    SDL_Quit();
    return read && served ? 0 : 1;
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
    test_support::TemporaryFolder folder;
    const std::string ready = folder.Path() + "/ready";
    const std::string done = folder.Path() + "/done";
    std::atomic<int> exitCode{-1};
    std::atomic<bool> ended{false};
    std::thread other([&] {
        exitCode = kOtherProgram.Run({"Gr\xc3\xbc\xc3\x9f"
                                      "e \xe2\x82\xac \xf0\x9f\x8e\xb5",
                                      "from the other program", ready, done});
        ended = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return ended || std::filesystem::exists(ready); }));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), L"from the other program");
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
    std::FILE* finish = std::fopen(done.c_str(), "w");
    if (finish)
        std::fclose(finish);
    PumpUntil([&] { return ended.load(); });
    other.join();
    EXPECT_EQ(exitCode, 0);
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
    EXPECT_EQ(run->exitStatus, 0) << run->output << run->errors;
}
