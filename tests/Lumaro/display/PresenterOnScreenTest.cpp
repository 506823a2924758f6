// The presenter on an X server of its own (each case runs itself again under xvfb-run):
// a visible top-level window holds the frame window, as the host window does, and the
// device shows its frames in that window's SDL window. What the X server shows is read
// back with ffmpeg's x11grab. The monitor case runs once more on two monitors: weston's
// X11 backend shows two outputs on the Xvfb and its Xwayland offers them as displays.
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/VideoSource.h"
#include "Lumaro/settings/MainSettings.h"
#include "PresenterTestHelpers.h"
#include "ScreenGrabHelpers.h"
#include "TestVideoRenderer.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
// The display the frame window lies on; the surfaceless device takes the hidden
// window's size for it.
constexpr int kDisplayWidth = 1280;
constexpr int kDisplayHeight = 1024;
// The video picture's quarters: top left, top right, bottom left, bottom right.
constexpr std::array<D3DCOLOR, 4> kQuarters = {0xFF2040C0, 0xFFC08020, 0xFF30A060, 0xFFE0E0E0};

// A colour of the video as the colour adjustment shows it at neutral settings: each
// channel taken from video range (16-235) to full range.
std::uint32_t FullRange(std::uint32_t colour)
{
    std::uint32_t shown = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float level = float(d3d_test::Channel(colour, shift)) / 255;
        shown |= std::uint32_t(std::lround(std::clamp((level - 0.0625f) * 2 * 0.582192f, 0.0f, 1.0f) * 255)) << shift;
    }
    return shown;
}

void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// A visible top-level window of the frame's size with the frame window as its child
// over the whole client area.
struct ScreenWindows {
    HWND host = nullptr;
    HWND frame = nullptr;

    ScreenWindows(int width, int height)
    {
        InstallScreenWindows();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = L"PresenterOnScreenWindow";
        RegisterClassW(&windowClass);
        host = CreateWindowExW(0, windowClass.lpszClassName, L"Lumaro",
                               WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 100, 100, width, height, nullptr,
                               nullptr, nullptr, nullptr);
        if (host)
            frame = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host,
                                    nullptr, nullptr, nullptr);
        PumpMessages();
    }

    ~ScreenWindows()
    {
        if (host)
            DestroyWindow(host);
    }

    // The root-window position of the frame window's top-left pixel.
    bool Origin(int* x, int* y) const
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* shown = GetTopLevelSdlWindow(frame);
        if (!shown || SDL_GetWindowWMInfo(shown, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
            return false;
        Display* display = info.info.x11.display;
        Window child = 0;
        XSync(display, False);
        return XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, x, y, &child)
            == True;
    }
};

// The frame both runs draw: a video picture of four colours from the test renderer,
// scaled over the frame, under a half-transparent red interface rectangle over columns
// 40 to 200 and the client's opaque green wait cursor.
class KnownFrame {
public:
    ~KnownFrame()
    {
        if (loop_ && handle_)
            loop_->RemoveVideoFilter(handle_);
        loop_ = nullptr;
        chain_.Release();
        SetCurrentClock(nullptr);
    }

    HRESULT Draw(HWND window, HWND focusWindow)
    {
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        settings.vmrSaturation = 10000;
        settings.vmrContrast = 10000;
        settings.vmrBrightness = 0;
        SetCurrentClock(&clock_);
        client_->clientWidth = kFrameWidth;
        client_->clientHeight = kFrameHeight;
        client_->interfaceColour = 0x80FF0000;
        client_->interfaceLeft = 40;
        client_->interfaceRight = 201;
        client_->waitCursorColour = 0xFF00FF00;
        chain_.SetRenderClient(client_.Get());
        HRESULT hr = chain_.Create(window, focusWindow);
        if (SUCCEEDED(hr))
            hr = chain_.GetRenderLoop(&loop_);
        if (SUCCEEDED(hr))
            hr = chain_.GetPresenter(&presenter_);
        if (SUCCEEDED(hr))
            hr = graph_->AddFilter(renderer_.Get(), L"Video Renderer");
        if (SUCCEEDED(hr))
            hr = loop_->AddVideoFilter(renderer_.Get(), &handle_);
        DWORD count = 1;
        if (SUCCEEDED(hr))
            hr = renderer_->Allocate(64, 48, D3DFMT_X8R8G8B8, &count);
        if (SUCCEEDED(hr))
            hr = loop_->SetStreamOutput(handle_, 0, 0, kFrameWidth, kFrameHeight, 1.0f);
        if (SUCCEEDED(hr))
            hr = presenter_->Compose();
        if (SUCCEEDED(hr))
            hr = renderer_->PresentQuarters(kQuarters);
        // The video's zoom settles within sixteen drawn frames; every frame after it
        // is the same.
        for (int frame = 0; frame < 24 && SUCCEEDED(hr); ++frame)
            hr = presenter_->RenderIfDue(TRUE);
        return hr;
    }

    // The frame's pixels (0xAARRGGBB, top row first) as the back buffer holds them.
    std::vector<std::uint32_t> ReadBack()
    {
        presenter_->Lock();
        UINT width = 0;
        const std::vector<std::uint32_t> buffer = ReadPresenterBackBuffer(presenter_.Get(), &width);
        presenter_->Unlock();
        std::vector<std::uint32_t> pixels;
        if (width < UINT(kFrameWidth) || buffer.size() < std::size_t(width) * kFrameHeight)
            return pixels;
        for (int y = 0; y < kFrameHeight; ++y) {
            const auto row = buffer.begin() + std::ptrdiff_t(y) * width;
            pixels.insert(pixels.end(), row, row + kFrameWidth);
        }
        return pixels;
    }

private:
    ManualClock clock_;
    ComPtr<RecordingClient> client_ = MakeComObject<RecordingClient>();
    PresentationChain chain_;
    ComPtr<CFilterGraph> graph_ = MakeComObject<CFilterGraph>();
    ComPtr<TestVmr9> renderer_ = MakeComObject<TestVmr9>();
    ComPtr<IRenderLoop> loop_;
    ComPtr<ID3DPresenter> presenter_;
    StreamHandle handle_ = 0;
};

void WritePixels(const std::string& path, const std::vector<std::uint32_t>& pixels)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
}

// The same frame on the surfaceless platform, in a child process without a display:
// a hidden window on a "display" of the X server's size.
std::vector<std::uint32_t> SurfacelessFrame(const std::string& path)
{
    const int status = RunChild([&path] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        const HWND window = MakeHiddenWindow(kDisplayWidth, kDisplayHeight);
        int result = 0;
        {
            KnownFrame frame;
            if (FAILED(frame.Draw(window, window)))
                result = d3d_test::Failed(10, "surfaceless frame");
            else
                WritePixels(path, frame.ReadBack());
        }
        DestroyWindow(window);
        return result;
    });
    EXPECT_EQ(status, 0);
    return ReadPixels(path);
}

struct Difference {
    int largest = 0;
    int x = 0;
    int y = 0;
};

// The largest difference of a colour channel between the two pictures.
Difference Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    Difference difference;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int channel = std::abs(d3d_test::Channel(a[i], shift) - d3d_test::Channel(b[i], shift));
            if (channel > difference.largest)
                difference = {channel, int(i % kFrameWidth), int(i / kFrameWidth)};
        }
    }
    return difference;
}

std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y)
{
    return pixels[std::size_t(y) * kFrameWidth + std::size_t(x)] & 0xFFFFFF;
}

TEST(PresenterOnScreenTest, TheWindowShowsWhatTheSurfacelessDeviceDraws)
{
    if (!test_support::OnXServer() && FindOnPath("ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg): nothing grabs the screen";
    LUMARO_RUN_TEST_ON_X_SERVER(std::chrono::seconds(240),
                                "-screen 0 " + std::to_string(kDisplayWidth) + "x" + std::to_string(kDisplayHeight)
                                    + "x24");
    test_support::TemporaryFolder folder;
    // Before this process starts any thread: the child is forked.
    const std::vector<std::uint32_t> reference = SurfacelessFrame(folder.File("surfaceless"));
    ASSERT_EQ(reference.size(), std::size_t(kFrameWidth) * kFrameHeight);
    // The reference is the frame it should be: each quarter of the video in its colour
    // taken from video range to full range, the interface over the first quarter up to
    // its last column, the green wait cursor in the middle.
    const struct {
        int x, y;
        std::uint32_t colour;
    } quarters[] = {{20, 20, kQuarters[0]}, {620, 20, kQuarters[1]}, {20, 460, kQuarters[2]}, {620, 460, kQuarters[3]}};
    for (const auto& quarter : quarters)
        EXPECT_TRUE(d3d_test::Near(At(reference, quarter.x, quarter.y), FullRange(quarter.colour), 2))
            << quarter.x << "," << quarter.y << ": " << std::hex << At(reference, quarter.x, quarter.y);
    const std::uint32_t video = FullRange(kQuarters[0]);
    const float alpha = 128.0f / 255.0f;
    const std::uint32_t blended = std::uint32_t(255 * alpha + (1 - alpha) * d3d_test::Channel(video, 16) + 0.5f) << 16
        | std::uint32_t((1 - alpha) * d3d_test::Channel(video, 8) + 0.5f) << 8
        | std::uint32_t((1 - alpha) * d3d_test::Channel(video, 0) + 0.5f);
    for (int column : {40, 100, 200})
        EXPECT_TRUE(d3d_test::Near(At(reference, column, 20), blended, 2))
            << column << ": " << std::hex << At(reference, column, 20);
    EXPECT_TRUE(d3d_test::Near(At(reference, 39, 20), video, 2)) << std::hex << At(reference, 39, 20);
    EXPECT_TRUE(d3d_test::Near(At(reference, 201, 20), video, 2)) << std::hex << At(reference, 201, 20);
    EXPECT_EQ(At(reference, kFrameWidth / 2, kFrameHeight / 2), 0x00FF00u);

    folder_test::ScopedEnvironment video_driver("SDL_VIDEODRIVER", "x11");
    ScreenWindows windows(kFrameWidth, kFrameHeight);
    ASSERT_NE(windows.frame, nullptr);
    ASSERT_NE(GetTopLevelSdlWindow(windows.frame), nullptr) << "the host window is not on screen";
    int x = 0, y = 0;
    ASSERT_TRUE(windows.Origin(&x, &y));
    KnownFrame frame;
    ASSERT_EQ(frame.Draw(windows.frame, windows.host), S_OK);
    const std::vector<std::uint32_t> backBuffer = frame.ReadBack();
    const Difference inBuffer = Compare(backBuffer, reference);
    EXPECT_LE(inBuffer.largest, 2) << "the on-screen device's back buffer at " << inBuffer.x << "," << inBuffer.y;

    // The X server shows a presented frame a moment later: grab until the picture is
    // the frame, or a generous limit passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Difference shown;
    for (;;) {
        PumpMessages();
        const std::vector<std::uint32_t> screen = GrabScreen(x, y, kFrameWidth, kFrameHeight, folder.File("screen"));
        ASSERT_EQ(screen.size(), reference.size());
        shown = Compare(screen, reference);
        if (shown.largest <= 2 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(shown.largest, 2) << "the screen at " << shown.x << "," << shown.y;
}

TEST(PresenterOnScreenTest, AWindowedDeviceOnAWideDisplayTakesAtMost1024By768UnlessMaximised)
{
    LUMARO_RUN_TEST_ON_X_SERVER(std::chrono::seconds(240), "-screen 0 1920x1080x24");
    folder_test::ScopedEnvironment video_driver("SDL_VIDEODRIVER", "x11");
    ScreenWindows windows(kFrameWidth, kFrameHeight);
    ASSERT_NE(GetTopLevelSdlWindow(windows.frame), nullptr) << "the host window is not on screen";
    const struct {
        LONG windowed, maximized;
        UINT backWidth, backHeight;
        D3DSWAPEFFECT swapEffect;
    } cases[] = {
        {1, 0, 1024, 768, D3DSWAPEFFECT_COPY},
        {1, 1, 1920, 1080, D3DSWAPEFFECT_COPY},
        {0, 0, 1920, 1080, D3DSWAPEFFECT_FLIP},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "windowed " << row.windowed << " maximized " << row.maximized);
        ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
        client->clientWidth = kFrameWidth;
        client->clientHeight = kFrameHeight;
        client->windowed = row.windowed;
        client->maximized = row.maximized;
        ComPtr<VideoSource> source = MakeComObject<VideoSource>();
        source->SetClient(client.Get());
        ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
        ASSERT_EQ(presenter->Initialize(windows.frame, windows.host, 0, nullptr, source.Get()), S_OK);
        const D3DPRESENT_PARAMETERS parameters = presenter->PresentParameters();
        EXPECT_EQ(parameters.BackBufferWidth, row.backWidth);
        EXPECT_EQ(parameters.BackBufferHeight, row.backHeight);
        EXPECT_EQ(parameters.SwapEffect, row.swapEffect);
        EXPECT_EQ(presenter->WaitCursorSize(), 256);
        // A frame reaches the screen in each case.
        EXPECT_EQ(presenter->Compose(), S_OK);
        EXPECT_EQ(presenter->RenderIfDue(TRUE), S_OK);
        EXPECT_EQ(presenter->FrameCount(), 1u);
        presenter->Terminate();
        source->ReleaseClient();
    }
}

// Marks the run on the two monitors.
constexpr const char* kOnTwoMonitors = "LUMARO_TEST_ON_TWO_MONITORS";

// On the X server: weston shows two outputs of 1024 x 768 side by side as windows of
// this server, and the Xwayland it starts offers them as two monitors. The current
// test runs again on that Xwayland display; nothing when weston names no display.
std::optional<test_support::ProgramOutput> RunCurrentTestOnTwoMonitors()
{
    test_support::TemporaryFolder runtime;
    ChildProgram weston(FindOnPath("weston"),
                        {"--backend=x11-backend.so", "--output-count=2", "--width=1024", "--height=768", "--use-pixman",
                         "--xwayland", "--idle-time=0", "--socket=lumaro-test-outputs"},
                        {"XDG_RUNTIME_DIR=" + runtime.Path()}, STDIN_FILENO, STDERR_FILENO);
    if (!weston.Started())
        return std::nullopt;
    // Weston's log names the X display once it listens on it.
    const std::string listening = "xserver listening on display ";
    std::string log = weston.ReadUntil(listening, std::chrono::seconds(60));
    const std::size_t at = log.find(listening);
    if (at == std::string::npos) {
        std::fprintf(stderr, "weston: %s\n", log.c_str());
        return std::nullopt;
    }
    while (log.find('\n', at) == std::string::npos) {
        const std::string more = weston.ReadUntil("\n", std::chrono::seconds(10));
        if (more.empty())
            break;
        log += more;
    }
    const std::size_t start = at + listening.size();
    const std::string display = log.substr(start, log.find('\n', start) - start);

    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    test_support::ProgramOutput run =
        test_support::RunProgram("/usr/bin/env",
                                 {"DISPLAY=" + display, std::string(kOnTwoMonitors) + "=1",
                                  std::string(path, length > 0 ? std::size_t(length) : 0),
                                  std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                 std::chrono::seconds(180));
    weston.SendSignal(SIGTERM);
    weston.Wait(std::chrono::seconds(30));
    return run;
}

// The device is made on the adapter of the monitor the window lies on; once the user
// has moved the window onto the other monitor, CheckDevice asks for a new device.
void CheckDeviceOnTwoMonitors()
{
    folder_test::ScopedEnvironment video_driver("SDL_VIDEODRIVER", "x11");
    ScreenWindows windows(kFrameWidth, kFrameHeight);
    ASSERT_NE(GetTopLevelSdlWindow(windows.frame), nullptr) << "the host window is not on screen";
    ComPtr<IDirect3D9> direct3D;
    direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(direct3D);
    ASSERT_EQ(direct3D->GetAdapterCount(), 2u);
    const HMONITOR left = direct3D->GetAdapterMonitor(0);
    const HMONITOR right = direct3D->GetAdapterMonitor(1);
    ASSERT_NE(left, right);
    ASSERT_EQ(MonitorFromWindow(windows.frame, MONITOR_DEFAULTTONEAREST), left);

    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    client->clientWidth = kFrameWidth;
    client->clientHeight = kFrameHeight;
    ComPtr<VideoSource> source = MakeComObject<VideoSource>();
    source->SetClient(client.Get());
    ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
    ASSERT_EQ(presenter->Initialize(windows.frame, windows.host, 0, nullptr, source.Get()), S_OK);
    LONG needsRecovery = -1, recreate = 7;
    EXPECT_EQ(presenter->CheckDevice(&needsRecovery, &recreate), S_OK);
    EXPECT_EQ(needsRecovery, 0);
    EXPECT_EQ(recreate, 7);

    ASSERT_TRUE(SetWindowPos(windows.host, nullptr, 1024 + 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    PumpMessages();
    ASSERT_EQ(MonitorFromWindow(windows.frame, MONITOR_DEFAULTTONEAREST), right);
    EXPECT_EQ(presenter->CheckDevice(&needsRecovery, &recreate), S_OK);
    EXPECT_EQ(needsRecovery, 1);
    EXPECT_EQ(recreate, 1);

    // A new device on the right-hand monitor's adapter ends the request.
    EXPECT_EQ(presenter->ResetDevice(TRUE), S_OK);
    ComPtr<IDirect3DDevice9> device;
    HMONITOR monitor = nullptr;
    EXPECT_EQ(presenter->GetDeviceAndMonitor(&device, &monitor), S_OK);
    EXPECT_EQ(monitor, right);
    EXPECT_EQ(presenter->CheckDevice(&needsRecovery, &recreate), S_OK);
    EXPECT_EQ(needsRecovery, 0);
    device = nullptr;
    presenter->Terminate();
    source->ReleaseClient();
}

TEST(PresenterOnScreenTest, CheckDeviceAsksForANewDeviceOnceTheWindowLiesOnTheOtherMonitor)
{
    if (std::getenv(kOnTwoMonitors) != nullptr) {
        CheckDeviceOnTwoMonitors();
        return;
    }
    if (!test_support::OnXServer() && (FindOnPath("weston").empty() || FindOnPath("Xwayland").empty()))
        GTEST_SKIP() << "weston or Xwayland is not installed (Debian packages weston and xwayland)";
    LUMARO_RUN_TEST_ON_X_SERVER(std::chrono::seconds(270), "-screen 0 2048x768x24");
    const std::optional<test_support::ProgramOutput> run = RunCurrentTestOnTwoMonitors();
    ASSERT_TRUE(run) << "weston named no X display";
    test_support::ExpectTestRunPassed(*run);
}

}
