// The frame window: the mouse as the user moves it and a pointer resting where the window
// opens (on an X server), the right click's context menu, the switch to full screen, the
// resize grip's hit test, the pop-up window of the Direct3D display method, the overlay
// output of display method 0 and drops on the window.
#include "FrameRigHelpers.h"
#include "Lumaro/display/OverlayMixerHelpers.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "ScreenGrabHelpers.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/devices/XcardBoard.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/Painting.h"
#include "platform/shell/DropTargets.h"
#include "platform/text/Utf.h"
#include "platform/window/ClipboardFormats.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"
#include "support/ChildProcess.h"
#include "support/MediaTools.h"
#include "support/XServerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using frame_test::FrameRig;
using frame_test::RigOptions;
using frame_test::WindowPixel;

constexpr UINT kContextMenu = WM_APP + 6;

size_t ContextMenus(FrameRig& rig)
{
    const std::vector<UINT> messages = rig.TakeHostMessages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), kContextMenu));
}

void RightClick(FrameRig& rig)
{
    rig.Send(WM_RBUTTONDOWN, MK_RBUTTON, MakePointParam(320, 240));
    rig.Send(WM_RBUTTONUP, 0, MakePointParam(320, 240));
}

std::vector<std::string> PageCommands(FrameRig& rig)
{
    std::vector<std::string> commands;
    for (const std::string& line : rig.TakeLog())
        if (line.find(" OnMessage ") != std::string::npos)
            commands.push_back(line);
    return commands;
}

TEST(FrameWindowTest, TheMouseCountsBeyondTwoPixelsAndAlwaysReachesTheEngine)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    FrameRig rig(RigOptions{.onScreen = true, .demoTimeout = 2});
    rig.frame->EnableRendering();
    rig.frame->AddDemoMessage(vmsgUp);
    const auto moveTo = [&](int x, int y) {
        ASSERT_TRUE(SetCursorPos(x, y));
        POINT now{};
        GetCursorPos(&now);
        ASSERT_EQ(now.x, x);
        ASSERT_EQ(now.y, y);
        rig.Send(WM_MOUSEMOVE, 0, MakePointParam(x - 100, y - 100));
    };
    moveTo(300, 300);
    rig.frame->OnIdleTick(2000);
    ASSERT_EQ(PageCommands(rig), (std::vector<std::string>{"main OnMessage 23", "main OnMessage 23"}));

    // One pixel: the demo goes on.
    moveTo(301, 300);
    rig.frame->OnIdleTick(1000);
    EXPECT_EQ(PageCommands(rig), std::vector<std::string>{"main OnMessage 4"});
    // Two pixels each way: it stops, and the cursor's countdown starts again.
    rig.frame->OnIdleTick(4000);
    PageCommands(rig);
    const int hidden = FrameRig::CursorCount();
    moveTo(303, 302);
    EXPECT_EQ(FrameRig::CursorCount(), hidden + 1);
    rig.frame->OnIdleTick(1000);
    EXPECT_TRUE(PageCommands(rig).empty());

    // With the interface hidden, a point no page takes goes to the player's DVD menu, at
    // client pixels; a move of 0 reaches nobody.
    rig.engine->ShowOSD(VARIANT_FALSE);
    rig.player.Take();
    moveTo(304, 302);
    EXPECT_EQ(rig.player.Take(), std::vector<std::string>{"DvdMouseMove 204 202"});
    rig.Send(WM_MOUSEMOVE, 0, MakePointParam(204, 202));
    EXPECT_TRUE(rig.player.Take().empty());
    rig.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(204, 202));
    rig.Send(WM_LBUTTONUP, 0, MakePointParam(204, 202));
    EXPECT_EQ(rig.player.Take(), (std::vector<std::string>{"DvdMouseMove 204 202", "DvdMouseClick 204 202"}));
}

// The page's focus-id names the upper button; the lower one lies at client (20, 120) to
// (120, 160).
constexpr char kTwoButtonPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='upper'><controls>"
    "<c:button id='upper' pos='20,20' size='100,40'/><c:button id='lower' pos='20,120' size='100,40'/></controls>"
    "<layout><group id='root' root='yes' size='640,480' resize='both'><controlgroup id='menu' size='640,480'>"
    "<control id='upper'/><control id='lower'/></controlgroup></group></layout></page>\n";

TEST(FrameWindowTest, TheRestingPointerLeavesThePagesFirstFocusAndEveryReportedMoveTakesIt)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    // The pointer rests on the lower button (the host window's client area starts at
    // 100, 100) from before the frame is made.
    FrameRig rig(RigOptions{.onScreen = true, .mainPage = kTwoButtonPage, .cursor = POINT{170, 240}});
    rig.engine->ShowOSD(VARIANT_TRUE);
    rig.Pump();
    const auto focused = [&] {
        Bstr id;
        rig.engine->Pages().StackEntry(rig.engine->Pages().CurrentIndex())->page->GetFocus(&id);
        return WideToUtf8(id.view());
    };
    ASSERT_EQ(focused(), "upper");
    // The window reports the resting pointer as a move onto it: not the user's.
    rig.Send(WM_MOUSEMOVE, 0, MakePointParam(70, 140));
    EXPECT_EQ(focused(), "upper");
    // A move the window reports is the user's, however far the screen's own idea of the
    // pointer lags: the button under it takes the focus.
    rig.Send(WM_MOUSEMOVE, 0, MakePointParam(73, 140));
    EXPECT_EQ(focused(), "lower");
}

TEST(FrameWindowTest, ARightClickNoPageTakesOpensTheContextMenuOutsideFullScreenDirect3D)
{
    struct Case {
        const char* name;
        DWORD mode;
        bool fullScreen;
        size_t menus;
    };
    const Case cases[] = {
        {"windowed overlay", osmOverlay, false, 1},
        {"full-screen overlay", osmOverlay, true, 1},
        {"Xcard", osmXcard, true, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        FrameRig rig(RigOptions{.mode = each.mode, .fullScreen = each.fullScreen});
        rig.frame->EnableRendering();
        RightClick(rig);
        EXPECT_EQ(ContextMenus(rig), each.menus);
    }
}

// The Direct3D display method on the surfaceless platform, in a child process.
int RunPopupChild()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    for (bool fullScreen : {false, true}) {
        FrameRig rig(RigOptions{.mode = osmVMR9, .fullScreen = fullScreen});
        rig.frame->EnableRendering();
        HWND popup = FindWindowW(L"LumaroFullScreenWindow", L"LumaroFullScreen");
        if (!popup || (GetWindowLongPtrW(popup, GWL_STYLE) & WS_VISIBLE) != 0)
            return d3d_test::Failed(10, "the pop-up window is there and hidden");
        SendMessageW(popup, WM_RBUTTONDOWN, MK_RBUTTON, MakePointParam(10, 10));
        SendMessageW(popup, WM_RBUTTONUP, 0, MakePointParam(10, 10));
        if (ContextMenus(rig) != (fullScreen ? 0u : 1u))
            return d3d_test::Failed(11, "the menu opens only in a window");
    }
    return ChildOk;
}

// The cases that fork run in a suite of their own, so that their process runs no
// threads left by the in-process cases when it forks.
TEST(FrameWindowChildTest, TheDirect3DPopupForwardsTheMouseAndFullScreenKeepsTheMenuClosed)
{
    EXPECT_EQ(RunChild(RunPopupChild), ChildOk);
}

// The Xcard method on the simulated board (which enters the class table once a process):
// the interface shown fades in; a tick that changes nothing uploads nothing; a dialog
// fades the interface to grey and back.
int RunXcardChild()
{
    setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    RegisterXcardBoardSimulation();
    FrameRig rig(RigOptions{.mode = osmXcard});
    if (FAILED(rig.frame->InitXcardOutput()))
        return d3d_test::Failed(10, "the Xcard output");
    ComPtr<XcardBoard> board = XcardBoard::Latest();
    if (!board)
        return d3d_test::Failed(11, "no board");
    rig.frame->EnableRendering();
    std::vector<std::vector<BYTE>> palettes = board->PaletteLog();
    if (palettes.size() != 5 || palettes.back()[4 * 19] != 255 || palettes.front()[4 * 19] != 0)
        return d3d_test::Failed(12, "a fade-in in five steps");
    // The engine's first tick reports the interface it showed; after that nothing changes.
    rig.Send(WM_TIMER, FullScreenFrame::kXcardTickTimer);
    const size_t uploads = board->PaletteLog().size();
    rig.Send(WM_TIMER, FullScreenFrame::kXcardTickTimer);
    if (board->PaletteLog().size() != uploads)
        return d3d_test::Failed(13, "an unchanged picture is not uploaded again");
    // A dialog coming up greys the interface in five steps on the next tick, and its end
    // brings the colour back the same way.
    for (const bool up : {true, false}) {
        rig.engine->Script().SetDialogUp(up);
        const size_t before = board->PaletteLog().size();
        rig.Send(WM_TIMER, FullScreenFrame::kXcardTickTimer);
        palettes = board->PaletteLog();
        if (palettes.size() != before + 5)
            return d3d_test::Failed(up ? 14 : 15, "a fade in five steps");
        const std::vector<BYTE>& last = palettes.back();
        const bool grey = last[4 * 19 + 2] == 128 && last[4 * 19 + 3] == 128;
        if (grey != up || last[4 * 19] != 255)
            return d3d_test::Failed(up ? 16 : 17, up ? "the grey interface" : "the colour back");
    }
    return ChildOk;
}

TEST(FrameWindowChildTest, TheXcardPictureFadesInAndADialogFadesItToGreyAndBack)
{
    EXPECT_EQ(RunChild(RunXcardChild), ChildOk);
}

TEST(FrameWindowTest, FullScreenChangesOnlyWhenAskedOrForced)
{
    FrameRig rig(RigOptions{.fullScreen = true});
    const LONG_PTR mask = WS_CAPTION | WS_THICKFRAME;
    const auto hostStyle = [&] { return GetWindowLongPtrW(rig.host, GWL_STYLE); };
    EXPECT_EQ(hostStyle() & mask, 0);
    SetWindowLongPtrW(rig.host, GWL_STYLE, hostStyle() | WS_THICKFRAME);

    rig.frame->SetFullScreen(TRUE, FALSE, FALSE);
    EXPECT_TRUE(rig.player.Take().empty());
    EXPECT_NE(hostStyle() & WS_THICKFRAME, 0) << "an unchanged state does nothing";

    rig.frame->SetFullScreen(TRUE, FALSE, TRUE);
    EXPECT_EQ(rig.player.Take(), std::vector<std::string>{"FitVideoWindow"});
    EXPECT_EQ(hostStyle() & mask, 0) << "forced, every step runs";
    EXPECT_NE(GetWindowLongPtrW(rig.host, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    rig.frame->SetFullScreen(TRUE, TRUE, FALSE);
    EXPECT_EQ(rig.player.Take(), std::vector<std::string>{"FitVideoWindow"});
    EXPECT_NE(rig.frame->Mode() & FullScreenFrame::kNotTopmostBit, 0u);
    EXPECT_EQ(GetWindowLongPtrW(rig.host, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    rig.frame->SetFullScreen(FALSE);
    EXPECT_EQ(rig.frame->IsFullScreen(), 0u);
    EXPECT_EQ(hostStyle() & mask, mask);
    EXPECT_EQ(rig.player.Take(), std::vector<std::string>{"FitVideoWindow"});
    rig.frame->SetFullScreen(FALSE);
    EXPECT_TRUE(rig.player.Take().empty());
}

TEST(FrameWindowTest, TheXcardFrameStaysFullScreen)
{
    FrameRig rig(RigOptions{.mode = osmXcard});
    EXPECT_EQ(rig.frame->IsFullScreen(), FullScreenFrame::kFullScreenBit);
    rig.frame->SetFullScreen(FALSE);
    EXPECT_EQ(rig.frame->IsFullScreen(), FullScreenFrame::kFullScreenBit);
}

TEST(FrameWindowTest, ThePlayersMessagesReachThePlayer)
{
    FrameRig rig(RigOptions{});
    const struct {
        UINT message;
        WPARAM wParam;
        const char* call;
    } cases[] = {
        {WM_APP + 1, 0, "OnGraphEvent 1 0"},   {WM_APP + 2, 0, "OnGraphEvent 0 0"},
        {WM_APP + 3, 0, "OnSecondGraphEvent"}, {WM_APP + 7, 0, "OnDiscInfoReady"},
        {WM_APP + 12, 5, "PlayQueueIndex 5"},
    };
    PageStackEntry* context = rig.engine->Pages().ScriptContext();
    for (const auto& each : cases) {
        rig.Send(each.message, each.wParam);
        EXPECT_EQ(rig.player.Take(), std::vector<std::string>{each.call});
    }
    EXPECT_EQ(rig.engine->Pages().ScriptContext(), context)
        << "the chrome's context lasts only for the player's message";
}

TEST(FrameWindowTest, TheInterfaceLayerIsComposedOnlyWhenItChanged)
{
    FrameRig rig(RigOptions{});
    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    rig.engine->Frame().InvalidateLayers();
    EXPECT_EQ(rig.engine->Frame().RenderGdiLayer(&pixels, &width, &height, 0, true), 1);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(pixels[640 * 240 + 320], 0xFF000000u) << "an empty page is black";
    EXPECT_EQ(rig.engine->Frame().RenderGdiLayer(&pixels, &width, &height, 0, true), 0);
    // The video-window layer has no page drawing of its own.
    EXPECT_EQ(rig.engine->Frame().RenderGdiLayer(&pixels, &width, &height, 1, true), 0);
}

// Display method 0: a running slideshow paints its picture as the background of the
// interface layer (the empty page draws nothing over it); without one the background is
// black. The player is given the output the pictures are fitted to.
TEST(FrameWindowTest, ARunningSlideshowIsTheBackgroundOfTheInterfaceLayer)
{
    FrameRig rig(RigOptions{});
    EXPECT_EQ(rig.player.displayArea.outputWidth, 640);
    EXPECT_EQ(rig.player.displayArea.outputHeight, 480);
    EXPECT_FLOAT_EQ(rig.player.displayArea.aspect, 1.0f) << "square pixels in a window";

    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    const auto composed = [&](int x, int y) {
        rig.engine->Frame().InvalidateLayers();
        EXPECT_EQ(rig.engine->Frame().RenderGdiLayer(&pixels, &width, &height, 0, true), 1);
        return pixels != nullptr ? pixels[static_cast<size_t>(y) * width + x] : 0u;
    };
    rig.player.picture = RECT{100, 50, 300, 150};
    const struct {
        int x, y;
        std::uint32_t pixel;
    } cases[] = {
        {100, 50, 0xFFFF0000u},  {299, 149, 0xFFFF0000u}, {99, 100, 0xFF000000u},
        {300, 100, 0xFF000000u}, {200, 49, 0xFF000000u},  {200, 150, 0xFF000000u},
    };
    for (const auto& each : cases)
        EXPECT_EQ(composed(each.x, each.y), each.pixel) << each.x << "," << each.y;
    rig.player.picture.reset();
    EXPECT_EQ(composed(200, 100), 0xFF000000u) << "no slideshow: black";
}

TEST(FrameWindowTest, TheBottomRightTriangleIsLeftToTheHostWindow)
{
    FrameRig rig(RigOptions{});
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(rig.frame->Window(), &rect));
    LONG threshold = 0;
    ASSERT_EQ(rig.frame->GetResizeGripThreshold(&threshold), S_OK);
    // No chrome page shows a grip: the triangle is empty up to the corner.
    EXPECT_EQ(threshold, rect.right + rect.bottom);
    struct Case {
        int x, y;
        LRESULT hit;
    };
    const Case cases[] = {
        {static_cast<int>(rect.right), static_cast<int>(rect.bottom), HTCLIENT},
        {static_cast<int>(rect.right), static_cast<int>(rect.bottom) + 1, HTTRANSPARENT},
        {-20, -20, HTCLIENT},
    };
    for (const Case& each : cases)
        EXPECT_EQ(rig.Send(WM_NCHITTEST, 0, MakePointParam(each.x, each.y)), each.hit) << each.x << "," << each.y;
}

// Display method 0: once the overlay mixer has updated its overlay, the interface goes
// onto the mixer's primary surface at the frame window, the right way up, leaving the
// colour key where the page draws nothing, and the mixer's DirectDraw object shows the
// screen in the window; without a mixer, and until that update, it is painted into the
// window. Painting needs monitors: an X server.
TEST(FrameWindowTest, AReadyOverlayTakesTheInterfaceOntoThePrimaryElseItIsPainted)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    FrameRig rig(RigOptions{.onScreen = true});
    const HWND window = rig.frame->Window();
    // The test clears the window's picture and has the page drawn anew before each frame.
    WindowPixel(window, 0, 0, true);
    rig.engine->Frame().InvalidateLayers();
    rig.frame->PresentFrame(1, FALSE);
    EXPECT_EQ(WindowPixel(window, 0, 0, true), 0xFF000000u) << "no mixer: an empty page is painted black";

    const ComPtr<OverlayMixerStandIn> mixer = MakeComObject<OverlayMixerStandIn>(1024, 768, 32, kOverlayColourKey);
    ASSERT_EQ(rig.frame->AttachOverlayMixer(mixer.Get()), S_OK);
    rig.engine->Frame().InvalidateLayers();
    rig.frame->PresentFrame(1, FALSE);
    EXPECT_EQ(WindowPixel(window, 0, 0, true), 0xFF000000u) << "painted until the overlay's first update";

    // The update has the engine compose its black page anew; a mark in the top-left
    // pixel of the composed page then shows where the top row lands.
    mixer->UpdateOverlay();
    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    ASSERT_EQ(rig.engine->Frame().RenderGdiLayer(&pixels, &width, &height, 0, false), 1);
    ASSERT_NE(pixels, nullptr);
    pixels[0] = 0xFF112233;
    rig.frame->PresentFrame(1, FALSE);
    RECT place{};
    ASSERT_TRUE(GetWindowRect(window, &place));
    const RECT monitor = GetWindowMonitorRect(window);
    const SimulatedDirectDraw& primary = mixer->DirectDraw();
    EXPECT_EQ(primary.PrimaryPixel(place.left - monitor.left, place.top - monitor.top), 0x112233u);
    EXPECT_EQ(primary.PrimaryPixel(place.left - monitor.left, place.top - monitor.top + height - 1), kOverlayColourKey)
        << "the empty bottom row leaves the key";
    EXPECT_EQ(WindowPixel(window, 0, 0), 0xFF112233u) << "the screen shows in the window";

    ASSERT_EQ(rig.frame->DetachOverlayMixer(), S_OK);
    EXPECT_EQ(mixer->Callback(), nullptr);
}

// Display method 0 without a mixer: a frame in which the page drew nothing anew leaves
// the window's picture alone (nothing is copied to the screen while nothing changes, but
// for a copy once a second, 15 frames); a page drawn anew is painted at the next frame,
// an exposed window at once.
TEST(FrameWindowTest, AnUnchangedPageIsNotPaintedAgainButAChangedOrExposedOneIs)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    FrameRig rig(RigOptions{.onScreen = true});
    const HWND window = rig.frame->Window();
    rig.engine->Frame().InvalidateLayers();
    rig.frame->PresentFrame(1, FALSE);
    // The test clears the window's picture; the black page no longer shows.
    ASSERT_EQ(WindowPixel(window, 0, 0, true), 0xFF000000u);
    int copiedAt = 0;
    for (int frame = 1; frame <= 15 && copiedAt == 0; ++frame) {
        rig.frame->PresentFrame(1, FALSE);
        if (WindowPixel(window, 0, 0) != 0u)
            copiedAt = frame;
    }
    EXPECT_EQ(copiedAt, 15) << "an unchanged page is copied again only once a second";
    WindowPixel(window, 0, 0, true);
    rig.engine->Frame().InvalidateLayers();
    rig.frame->PresentFrame(1, FALSE);
    EXPECT_EQ(WindowPixel(window, 0, 0, true), 0xFF000000u) << "a page drawn anew";
    InvalidateWindow(window);
    SendMessageW(window, WM_PAINT, 0, 0);
    EXPECT_EQ(WindowPixel(window, 0, 0), 0xFF000000u) << "an exposed window";
}

// The first pin of the direction.
ComPtr<IPin> PinOfDirection(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found{};
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return nullptr;
}

// Display method 0 with a film: a clip of one colour, decoded by FFmpeg, goes through the
// installed Overlay Mixer into the Video Renderer, the frame shows its empty page over
// it, and the X server shows the clip's colour in the frame's window.
TEST(FrameWindowTest, AFilmShowsInTheWindowThroughTheOverlay)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    constexpr std::uint32_t kClipColour = 0x2080C0;
    test_support::TemporaryFolder folder;
    const std::string clip = folder.File("colour.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x2080C0:s=64x48:r=25:d=20 -c:v libx264 -pix_fmt yuv420p '"
                                        + clip + "'"));
    FrameRig rig(RigOptions{.onScreen = true});
    const HWND window = rig.frame->Window();

    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    const ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(Utf8ToWide(clip).c_str(), L"Source", source.GetAddressOf()), S_OK);
    const ComPtr<IBaseFilter> demux = MakeComObject<FfmpegDemultiplexer>();
    const ComPtr<IBaseFilter> decoder = MakeComObject<FfmpegVideoDecoder>();
    const ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    const ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();
    const std::vector<IBaseFilter*> chain{source.Get(), demux.Get(), decoder.Get(), mixer.Get(), renderer.Get()};
    for (IBaseFilter* filter : {demux.Get(), decoder.Get(), static_cast<IBaseFilter*>(mixer.Get()),
                                static_cast<IBaseFilter*>(renderer.Get())})
        ASSERT_EQ(graph->AddFilter(filter, nullptr), S_OK);
    for (size_t link = 0; link + 1 < chain.size(); ++link)
        ASSERT_EQ(graph->ConnectDirect(PinOfDirection(chain[link], PINDIR_OUTPUT).Get(),
                                       PinOfDirection(chain[link + 1], PINDIR_INPUT).Get(), nullptr),
                  S_OK)
            << "link " << link;
    // The frame configures the mixer; the video window covers the frame's window.
    ASSERT_EQ(rig.frame->AttachOverlayMixer(mixer.Get()), S_OK);
    RECT place{};
    ASSERT_TRUE(GetWindowRect(window, &place));
    const RECT monitor = GetWindowMonitorRect(window);
    ASSERT_EQ(renderer->SetWindowPosition(place.left - monitor.left, place.top - monitor.top, place.right - place.left,
                                          place.bottom - place.top),
              S_OK);
    ASSERT_EQ(graph->Run(), S_OK);

    // The frame presents its page as its tick does, until the X server shows the clip (its
    // last frame stays shown once it has ended).
    const int middleX = static_cast<int>(place.left + place.right) / 2;
    const int middleY = static_cast<int>(place.top + place.bottom) / 2;
    std::vector<std::uint32_t> shown;
    const auto showsClip = [&] {
        return shown.size() == 4 && std::all_of(shown.begin(), shown.end(), [&](std::uint32_t pixel) {
                   return d3d_test::Near(pixel, kClipColour, 12);
               });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!showsClip() && std::chrono::steady_clock::now() < deadline) {
        rig.Pump();
        rig.frame->PresentFrame(1, FALSE);
        shown = GrabScreen(middleX, middleY, 2, 2, folder.File("screen"));
    }
    EXPECT_TRUE(showsClip()) << std::hex << (shown.empty() ? 0u : shown[0]);
    graph->Stop();
    EXPECT_EQ(rig.frame->DetachOverlayMixer(), S_OK);
}

// Data that offers nothing and records which formats were asked of it.
class DropFormatRequests final : public ComObject<IDataObject> {
public:
    HRESULT GetData(FORMATETC* format, STGMEDIUM*) override
    {
        requested.push_back(format->cfFormat);
        return DV_E_FORMATETC;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    std::vector<CLIPFORMAT> requested;
};

// A drop through the frame window's registered target reaches the current engine, which
// looks for a dropped picture in the data.
TEST(FrameWindowTest, ADropOnTheFrameWindowReachesTheEngine)
{
    FrameRig rig(RigOptions{});
    rig.frame->EnableRendering();
    const ComPtr<IDropTarget> target = FindDropTarget(rig.frame->Window());
    ASSERT_TRUE(target);
    const ComPtr<DropFormatRequests> data = MakeComObject<DropFormatRequests>();
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragEnter(data.Get(), 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_NONE) << "no element takes data that offers nothing";
    data->requested.clear();
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(data.Get(), 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(data->requested, std::vector<CLIPFORMAT>{CF_DIB});
}

} // namespace
