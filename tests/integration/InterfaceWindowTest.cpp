// The real main program as `make run` starts it (lumaro-serve --ui over fresh folders),
// on an X server of its own (xvfb-run), in the software and the Direct3D display method,
// for a user who left it in a window: the start-up screen and then the default skin's
// main page show in its window as the
// engine itself draws that page, keys typed with xdotool move the menu's focus as the
// engine draws it and switch the window to full screen and back under the resting pointer
// with the focus kept, Select, Down and Select typed at once open the albums, the run tells
// when the program's scanner emptied the import queue, and the end of the run (the window's
// close box, which
// the default skin confirms, in the software method; the exit key, Alt+F4, in the Direct3D method) saves the window's
// placement and ends the run with code 0, leaving no process behind. In the Xcard display method, on the simulated
// board, the window never shows and the board's last upload (published in a file) shows the main page as the engine
// draws it in that method. Each case checks all of it in one program run: a window start costs seconds. The suite runs
// in a private network namespace of its own.
#include <gtest/gtest.h>

#include "common/ProductKeyValues.h"
#include "common/Settings.h"
#include "idl/Vmsg.h"
#include "integration/IntegrationHelpers.h"
#include "integration/ServerScreen.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/devices/XcardBoard.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/XServerRun.h"
#include "support/page_harness/PageHarness.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace integration;
using namespace std::chrono_literals;

// The main program's start under the sanitizers opens the library, the network
// services and two engines: minutes on a loaded machine.
constexpr auto kStartLimit = std::chrono::milliseconds(240s);
// The whole run on the X server.
constexpr auto kRunLimit = std::chrono::milliseconds(400s);

// Rectangles of the window where the page draws: the default skin's pages are laid out
// on 640 x 480.
constexpr PageBox kTitle{"title", 0.0, 0.0, 1.0, 88.0 / 480};
constexpr PageBox kMusic{"music", 64.0 / 640, 96.0 / 480, 544.0 / 640, 140.0 / 480};
// The menu's six entries, 48 apart.
constexpr PageBox kEntries[] = {kMusic,
                                {"pictures", 64.0 / 640, 144.0 / 480, 544.0 / 640, 188.0 / 480},
                                {"videos", 64.0 / 640, 192.0 / 480, 544.0 / 640, 236.0 / 480},
                                {"discs", 64.0 / 640, 240.0 / 480, 544.0 / 640, 284.0 / 480},
                                {"network", 64.0 / 640, 288.0 / 480, 544.0 / 640, 332.0 / 480},
                                {"settings", 64.0 / 640, 336.0 / 480, 544.0 / 640, 380.0 / 480}};
// The start-up screen's copyright line, where the main page draws nothing.
constexpr PageBox kCopyright{"copyright", 0.0, 440.0 / 480, 1.0, 464.0 / 480};

// The window shows the page at its layout size: screen pixels are page pixels.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 480;
// How far the window's picture may stray from the engine's own rendering of the page
// in the same display method: a pixel counts as different when a channel differs by
// more than kChannelTolerance, and at most kDifferentPixels of them are allowed (the
// software and the Direct3D rendering of one page differ in some 1600). The status line
// is left out: its clock shows the time of each run.
constexpr int kChannelTolerance = 24;
constexpr int kDifferentPixels = 16;
constexpr int kStatusLineRows = 24;

// The Xcard board's picture, over which the program lays out the same page.
constexpr int kXcardWidth = 720;
constexpr int kXcardHeight = 480;
// The board shows the page reduced to its palette (with the flicker filter's vertical
// blur): a pixel of the board's picture counts as different when a channel differs
// from the engine's own by more than kXcardChannelTolerance, and at most
// kXcardDifferentPixels of them are allowed, the status line left out as above. The
// main page at rest differs from the engine's own in some 1300 such pixels, most of them
// along the edges of the focus picture and the letters, which the vertical blur spreads.
constexpr int kXcardChannelTolerance = 48;
constexpr int kXcardDifferentPixels = 2000;

// The engine's own pictures of the default skin's main page in the display method
// (0xRRGGBB, top row first): at rest, and after Down; then its albums page. The page harness draws them, with
// the build's program folder and control plug-in, as the method draws (the software
// methods' layer, or a surfaceless Direct3D device) in a process of its own, and leaves
// them in the file; empty pictures when it cannot. The Xcard method's pictures have the
// board's size, the others the page's.
std::vector<std::vector<std::uint32_t>> EngineRenderings(DWORD method, const std::string& file)
{
    const bool xcard = method == osmXcard;
    const int width = xcard ? kXcardWidth : kPageWidth;
    const int height = xcard ? kXcardHeight : kPageHeight;
    const int child = RunChild([&] {
        unsetenv("DISPLAY");
        page_harness::PageHarness harness(width, height);
        // As the program lays out the skin: on its design size.
        const HRESULT started = harness.StartInstalledSkin(LONG(method), kPageWidth, kPageHeight);
        if (started != S_OK)
            return 1;
        harness.Run([&] {
            if (method != osmVMR9) {
                // As the frame starts an engine: the viewport of the window (the board's
                // whole picture in the Xcard method), then its surfaces.
                harness.Engine().Frame().SetViewport(xcard, xcard ? 0 : 1, 4.0f / 3, width, height, width, height,
                                                     width, height);
                harness.Engine().Frame().CreateGdiSurfaces();
                harness.Engine().Frame().SetDevice(nullptr);
            }
            harness.Engine().Resources().SetLanguage(L"English");
            harness.Engine().ShowOSD(VARIANT_TRUE);
        });
        std::ofstream out(file, std::ios::binary);
        const auto draw = [&] {
            // Two seconds of ticks: every fade is over.
            for (int tick = 0; tick < 30; ++tick)
                harness.Tick(66);
            const std::vector<std::uint32_t> pixels = harness.Render();
            if (pixels.size() != std::size_t(width) * std::size_t(height))
                return false;
            out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
            return true;
        };
        for (const LONG command : {vmsgNil, vmsgDown}) {
            if (command != vmsgNil)
                harness.Command(command);
            if (!draw())
                return 2;
        }
        // The albums page of the empty library, as a page script opens it.
        harness.Run([&] {
            harness.Engine().Pages().Navigate(Bstr(L"albums.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                      VARIANT_FALSE);
        });
        if (!draw())
            return 2;
        return out.good() ? 0 : 3;
    });
    std::vector<std::vector<std::uint32_t>> pictures(3);
    std::ifstream in(file, std::ios::binary);
    for (std::vector<std::uint32_t>& picture : pictures) {
        picture.resize(child == 0 ? std::size_t(width) * std::size_t(height) : 0);
        in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size() * 4));
        if (!in)
            picture.clear();
        for (std::uint32_t& pixel : picture)
            pixel &= 0xFFFFFFu;
    }
    return pictures;
}

// Where the picture lies and which of the page's boxes draw, for a failure's message.
std::string Describe(const std::optional<WindowPicture>& picture)
{
    if (!picture)
        return "no window shown";
    std::string text = "window at " + std::to_string(picture->x) + "," + std::to_string(picture->y) + ", "
        + std::to_string(picture->width) + " x " + std::to_string(picture->height) + "; lit pixels:";
    for (const PageBox& box : {kTitle, kEntries[0], kEntries[1], kEntries[2], kEntries[3], kCopyright})
        text += std::string(" ") + box.name + " " + std::to_string(picture->LitPixels(box));
    return text;
}

// The pixels of a picture of the width, below the status line, where a channel differs
// from the engine's picture of the same size by more than the tolerance.
int PixelsBeyond(int tolerance, int width, const std::vector<std::uint32_t>& pixels,
                 const std::vector<std::uint32_t>& engine)
{
    int different = 0;
    for (std::size_t i = std::size_t(kStatusLineRows) * std::size_t(width); i < engine.size(); ++i) {
        for (const int shift : {0, 8, 16}) {
            const int shown = int((pixels[i] >> shift) & 0xFF);
            const int own = int((engine[i] >> shift) & 0xFF);
            if (std::abs(shown - own) > tolerance) {
                ++different;
                break;
            }
        }
    }
    return different;
}

// The window's pixels that differ from the engine's picture beyond the tolerance.
int DifferentPixels(const WindowPicture& picture, const std::vector<std::uint32_t>& engine)
{
    if (picture.width != kPageWidth || picture.height != kPageHeight || engine.size() != picture.pixels.size())
        return picture.width * picture.height;
    return PixelsBeyond(kChannelTolerance, kPageWidth, picture.pixels, engine);
}

bool ShowsMainPage(const WindowPicture& picture)
{
    if (picture.LitPixels(kTitle) == 0 || picture.LitPixels(kCopyright) != 0)
        return false;
    for (const PageBox& entry : kEntries) {
        if (picture.LitPixels(entry) == 0)
            return false;
    }
    return true;
}

// The names of the menu entries whose pixels differ between the two pictures.
std::vector<std::string> ChangedEntries(const WindowPicture& before, const WindowPicture& after)
{
    std::vector<std::string> changed;
    for (const PageBox& entry : kEntries) {
        if (before.Box(entry) != after.Box(entry))
            changed.push_back(entry.name);
    }
    return changed;
}

std::optional<DWORD> StoredDword(const wchar_t* name)
{
    DWORD value = 0;
    if (Settings::GetDword(name, 0, &value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The run of the main program through lumaro-serve --ui, with what each case needs.
class InterfaceRun : public ::testing::Test {
protected:
    // Runs this case again on an X server of its own and takes its result; for a case
    // that is not on one yet.
    static void RunOnOwnXServer()
    {
        const std::optional<test_support::ProgramOutput> run = test_support::RunCurrentTestOnXServer(kRunLimit);
        if (!run)
            GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
        test_support::ExpectTestRunPassed(*run);
    }

    // The profile's display method, taken as it stands (the display was checked before),
    // and the program's log.
    static void UseDisplayMethod(DWORD method)
    {
        ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", method), ERROR_SUCCESS);
        ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1DeviceChecked", 1), ERROR_SUCCESS);
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"LumaroLog", 1), ERROR_SUCCESS);
    }

    // As a user who left the program in a window of the page's size at the screen's
    // centre: it starts there rather than full screen, as a first start does. The display
    // profile rasterises its pages on 480 lines, so that full screen stretches them over
    // the screen and the boxes of the page lie where they lie in the window.
    static void UseSavedWindow(const ServerScreen& screen)
    {
        const std::pair<const wchar_t*, DWORD> placement[] = {{L"WindowX", DWORD((screen.Width() - kPageWidth) / 2)},
                                                              {L"WindowY", DWORD((screen.Height() - kPageHeight) / 2)},
                                                              {L"WindowW", DWORD(kPageWidth)},
                                                              {L"WindowH", DWORD(kPageHeight)},
                                                              {L"WindowF", 0},
                                                              {L"Profile1TVRes", DWORD(kPageHeight)}};
        for (const auto& [name, value] : placement)
            ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, name, value), ERROR_SUCCESS);
    }

    // After the end of the run: no process of it is left and no sanitizer spoke. A
    // scanner still at work when the program ends is left to find its import session
    // gone and end by itself.
    void ExpectNothingLeft()
    {
        std::vector<std::string> remaining;
        EXPECT_TRUE(WaitUntil([&] {
            remaining = library_.RemainingProcesses();
            return remaining.empty();
        })) << ::testing::PrintToString(remaining);
        EXPECT_EQ(library_.SanitizerReports(), std::vector<std::string>{});
    }

    // Types the key into the window through the X server's keyboard.
    static void Type(const std::string& key, unsigned long window)
    {
        const std::string error = TypeKey(window, key);
        ASSERT_TRUE(error.empty()) << error;
    }

    // The program's own log and lumaro-serve's output, for a failure's message.
    std::string Logs() const
    {
        return library_.Output() + "\n--- Lumaro.log\n" + test_support::ReadText(library_.DataFolder() + "Lumaro.log");
    }

    ServedLibrary library_;
    // Interface sounds play on SDL's silent driver.
    folder_test::ScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
    // The program and the engine's own rendering draw texts in the same fonts.
    folder_test::ScopedEnvironment fonts_{"FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf"};
};

class InterfaceWindowTest : public InterfaceRun, public ::testing::WithParamInterface<DWORD> {};

TEST_P(InterfaceWindowTest, TheProgramShowsItsPagesTakesKeysAndEndsCleanly)
{
    if (!test_support::OnXServer()) {
        RunOnOwnXServer();
        return;
    }
    const DWORD method = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseDisplayMethod(method));
    const std::vector<std::vector<std::uint32_t>> engine =
        EngineRenderings(method, library_.Folder() + "/engine-pictures");
    ASSERT_FALSE(engine[0].empty() || engine[1].empty() || engine[2].empty())
        << "the page harness could not draw the main page and the albums";
    ServerScreen screen;
    ASSERT_TRUE(screen.Open());
    ASSERT_NO_FATAL_FAILURE(UseSavedWindow(screen));
    // The pointer rests at the screen's centre, over the window: neither the window's
    // opening nor its switches to full screen and back under it are the user's moves, so
    // they move no focus.
    const std::string pointer =
        Xdotool({"mousemove", std::to_string(screen.Width() / 2), std::to_string(screen.Height() / 2)});
    ASSERT_TRUE(pointer.empty()) << pointer;
    ASSERT_TRUE(library_.Start({}, {"--ui"})) << Logs();

    // The start-up screen shows its copyright line, then the main page replaces it and
    // comes to rest (its fade-in over).
    std::optional<WindowPicture> shown;
    std::optional<WindowPicture> previous;
    bool startupShown = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            previous = std::move(shown);
            shown = screen.Capture();
            startupShown = startupShown || (shown && shown->LitPixels(kCopyright) > 0);
            return shown && previous && ShowsMainPage(*shown) && ChangedEntries(*previous, *shown).empty();
        },
        kStartLimit))
        << Logs();
    EXPECT_TRUE(startupShown);
    const WindowPicture windowed = *shown;
    EXPECT_EQ(windowed.width, kPageWidth);
    EXPECT_EQ(windowed.height, kPageHeight);
    EXPECT_LE(DifferentPixels(windowed, engine[0]), kDifferentPixels);

    // Down moves the focus from the page's first entry to the next: those two change,
    // the others stay, and the window shows what the engine draws after Down.
    ASSERT_NO_FATAL_FAILURE(Type("Down", windowed.window));
    const std::vector<std::string> moved{"music", "pictures"};
    std::optional<WindowPicture> now;
    EXPECT_TRUE(WaitUntil([&] {
        now = screen.Capture();
        return now && ShowsMainPage(*now) && ChangedEntries(windowed, *now) == moved
            && DifferentPixels(*now, engine[1]) <= kDifferentPixels;
    })) << Describe(now)
        << "; different pixels " << (now ? DifferentPixels(*now, engine[1]) : -1) << "\n"
        << Logs();
    ASSERT_TRUE(now);
    const WindowPicture down = *now;

    // The full-screen key makes the window cover the screen with the page drawn over
    // it, and again puts it back where it was, the focus still where Down put it.
    ASSERT_NO_FATAL_FAILURE(Type("F11", windowed.window));
    EXPECT_TRUE(WaitUntil([&] {
        now = screen.Capture();
        return now && now->x == 0 && now->y == 0 && now->width == screen.Width() && now->height == screen.Height()
            && ShowsMainPage(*now);
    })) << Describe(now)
        << "\n"
        << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("F11", windowed.window));
    EXPECT_TRUE(WaitUntil([&] {
        now = screen.Capture();
        return now && now->x == windowed.x && now->y == windowed.y && now->width == windowed.width
            && now->height == windowed.height && ShowsMainPage(*now) && ChangedEntries(down, *now).empty();
    })) << Describe(now)
        << "\n"
        << Logs();

    // The program's own import launcher ran the scanner over the media folder, and the run
    // told so when the queue was empty, as the server-only run does.
    EXPECT_TRUE(library_.WaitForOutput("Import queue is empty: the library is up to date")) << Logs();

    // Select, Down and Select typed at once, as a remote sends them: the keys after the
    // first reach the music menu while it loads, and the albums open.
    ASSERT_NO_FATAL_FAILURE(Type("Up", windowed.window));
    const std::string keys = Xdotool({"key", "Return", "Down", "Return"});
    ASSERT_TRUE(keys.empty()) << keys;
    EXPECT_TRUE(WaitUntil([&] {
        now = screen.Capture();
        return now && DifferentPixels(*now, engine[2]) <= kDifferentPixels;
    })) << Describe(now)
        << "; different pixels from the albums page " << (now ? DifferentPixels(*now, engine[2]) : -1) << "\n"
        << Logs();

    // The close box asks the pages, and the default skin confirms; the exit key asks the
    // pages to close the program the same way. Either way the placement is saved and
    // the run ends with the program's code 0.
    if (method == 0)
        ASSERT_TRUE(screen.RequestClose(windowed.window));
    else
        ASSERT_NO_FATAL_FAILURE(Type("alt+F4", windowed.window));
    EXPECT_EQ(library_.WaitForEnd(), 0) << Logs();
    EXPECT_EQ(StoredDword(L"WindowX"), DWORD(windowed.x));
    EXPECT_EQ(StoredDword(L"WindowY"), DWORD(windowed.y));
    EXPECT_EQ(StoredDword(L"WindowW"), DWORD(windowed.width));
    EXPECT_EQ(StoredDword(L"WindowH"), DWORD(windowed.height));
    EXPECT_EQ(StoredDword(L"WindowF"), 0u);
    // The run kept the display method it was given: no display probe replaced it.
    EXPECT_EQ(StoredDword(L"Profile1DisplayMethod"), method);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, InterfaceWindowTest, ::testing::Values(DWORD(0), DWORD(1)),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return info.param == 0 ? std::string("Software") : std::string("Direct3D");
                         });

// The board's picture (0xRRGGBB over black, top row first) as the simulated board left it
// in the file at its last completed upload; empty when there is none.
std::vector<std::uint32_t> BoardPicture(const std::string& file)
{
    const std::vector<unsigned char> upload = test_support::ReadBytes(file);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = DecodeXcardUpload(upload, &width, &height);
    if (width != kXcardWidth || height != kXcardHeight)
        return {};
    for (std::uint32_t& pixel : pixels) {
        const std::uint32_t alpha = pixel >> 24;
        std::uint32_t over = 0;
        for (const int shift : {0, 8, 16})
            over |= ((pixel >> shift & 0xFF) * alpha / 255) << shift;
        pixel = over;
    }
    return pixels;
}

// The board's pixels that differ from the engine's picture beyond the board's tolerance.
int DifferentBoardPixels(const std::vector<std::uint32_t>& board, const std::vector<std::uint32_t>& engine)
{
    if (board.size() != engine.size())
        return kXcardWidth * kXcardHeight;
    return PixelsBeyond(kXcardChannelTolerance, kXcardWidth, board, engine);
}

using InterfaceWindowXcardTest = InterfaceRun;

// The Xcard display method on the simulated board: the host window never shows, the
// board's last upload comes to show the main page as the engine draws it in that method,
// and Ctrl-C (SIGINT to lumaro-serve, passed on to the program) ends the run with code 0
// and no process left.
TEST_F(InterfaceWindowXcardTest, TheBoardShowsTheMainPageAndCtrlCEndsTheRun)
{
    if (!test_support::OnXServer()) {
        RunOnOwnXServer();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(UseDisplayMethod(osmXcard));
    const std::vector<std::vector<std::uint32_t>> engine =
        EngineRenderings(osmXcard, library_.Folder() + "/engine-pictures");
    ASSERT_FALSE(engine[0].empty()) << "the page harness could not draw the main page";
    const std::string uploads = library_.Folder() + "/xcard-upload";
    const folder_test::ScopedEnvironment simulation("LUMARO_XCARD_SIMULATION", "1");
    const folder_test::ScopedEnvironment published("LUMARO_XCARD_UPLOAD_FILE", uploads);
    ServerScreen screen;
    ASSERT_TRUE(screen.Open());
    ASSERT_TRUE(library_.Start({}, {"--ui"})) << Logs();

    // The start-up screen, then the main page fading in: the last upload comes to show
    // the page at rest.
    WindowPicture board;
    board.width = kXcardWidth;
    board.height = kXcardHeight;
    int different = -1;
    bool windowShown = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            windowShown = windowShown || screen.Capture().has_value();
            board.pixels = BoardPicture(uploads);
            different = DifferentBoardPixels(board.pixels, engine[0]);
            return !board.pixels.empty() && ShowsMainPage(board) && different <= kXcardDifferentPixels;
        },
        kStartLimit))
        << (board.pixels.empty() ? std::string("no upload") : Describe(board)) << "; different pixels " << different
        << "\n"
        << Logs();
    EXPECT_FALSE(windowShown || screen.Capture().has_value());

    library_.Signal(SIGINT);
    EXPECT_EQ(library_.WaitForEnd(), 0) << Logs();
    EXPECT_EQ(StoredDword(L"Profile1DisplayMethod"), DWORD(osmXcard));
    ExpectNothingLeft();
}

} // namespace
