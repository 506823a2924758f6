// A device on an on-screen window: the test runs itself again under xvfb-run, which
// gives that run an X server of its own, and reads what Present showed back from
// the X server's screen.
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/ProgramRun.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// Marks the run on the X server.
constexpr const char* kOnDisplay = "LUMARO_TEST_ON_XVFB";
constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kBlue = 0xFF0000FF;

std::string FindProgram(const std::string& name)
{
    const test_support::ProgramOutput found = test_support::RunProgram("/bin/sh", {"-c", "command -v " + name});
    return found.exitStatus == 0 ? found.output.substr(0, found.output.find('\n')) : std::string();
}

std::string OwnProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// Reads the screen where the window lies, so that an unmapped window gives a wrong
// colour rather than an X error.
class ScreenReader {
public:
    explicit ScreenReader(HWND window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(GetTopLevelSdlWindow(window), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            display_ = info.info.x11.display;
            window_ = info.info.x11.window;
        }
    }

    bool Valid() const { return display_ != nullptr; }

    // The colour (0xRRGGBB) at the client point.
    unsigned long PixelAt(int x, int y) const
    {
        const Window root = DefaultRootWindow(display_);
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, root, x, y, &rootX, &rootY, &child);
        XImage* image = XGetImage(display_, root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xFFFFFFFF;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Pumps the window's messages until every point shows its colour, or a generous
    // deadline passes (the X server shows a frame a moment after Present).
    bool Shows(const std::vector<std::pair<POINT, D3DCOLOR>>& expected) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Pump();
            XSync(display_, False);
            bool all = true;
            for (const auto& [point, colour] : expected)
                all = all && PixelAt(point.x, point.y) == (colour & 0xFFFFFF);
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline) {
                for (const auto& [point, colour] : expected) {
                    const unsigned long shown = PixelAt(point.x, point.y);
                    if (shown != (colour & 0xFFFFFF))
                        ADD_FAILURE() << "at " << point.x << "," << point.y << " " << std::hex << shown
                                      << " instead of " << (colour & 0xFFFFFF);
                }
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

void ClearTo(IDirect3DDevice9* device, D3DCOLOR colour, const D3DRECT* rect = nullptr)
{
    device->Clear(rect != nullptr ? 1 : 0, rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
}

// On the X server: a 320 x 240 window on a 1280 x 1024 screen (a framed style puts
// a window on screen; its popup frame has no border).
void DeviceOnTheDisplay()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = L"LumaroDeviceTestWindow";
    RegisterClassW(&windowClass);
    InstallScreenWindows();
    const HWND window = CreateWindowExW(0, L"LumaroDeviceTestWindow", L"Device", WS_POPUP | WS_THICKFRAME | WS_VISIBLE,
                                        100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Pump();
    const ScreenReader screen(window);
    ASSERT_TRUE(screen.Valid());

    ComPtr<IDirect3D9> direct3D;
    direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(direct3D);
    EXPECT_EQ(direct3D->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Height, 1024u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    D3DDISPLAYMODE none{};
    EXPECT_EQ(direct3D->GetAdapterDisplayMode(1, &none), D3DERR_INVALIDCALL);
    EXPECT_NE(direct3D->GetAdapterMonitor(0), nullptr);
    EXPECT_EQ(direct3D->GetAdapterMonitor(0), MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    EXPECT_EQ(direct3D->GetAdapterMonitor(1), nullptr);

    // Windowed with the copy swap effect; a size of 0 takes the window's.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    ComPtr<IDirect3DDevice9> device;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device), D3D_OK);
    EXPECT_EQ(parameters.BackBufferWidth, 320u);
    EXPECT_EQ(parameters.BackBufferHeight, 240u);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The top of the back buffer is the top of the window.
    ClearTo(device.Get(), kRed);
    const D3DRECT topStrip{0, 0, 320, 60};
    ClearTo(device.Get(), kBlue, &topStrip);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(screen.Shows({{{10, 10}, kBlue}, {{300, 50}, kBlue}, {{10, 200}, kRed}, {{300, 230}, kRed}}));

    // A source rectangle into a destination rectangle, unscaled and scaled.
    ClearTo(device.Get(), kRed);
    const D3DRECT topLeft{0, 0, 160, 120};
    ClearTo(device.Get(), kGreen, &topLeft);
    const RECT source{0, 0, 160, 120};
    const RECT bottomRight{160, 120, 320, 240};
    ASSERT_EQ(device->Present(&source, &bottomRight, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(screen.Shows({{{165, 125}, kGreen}, {{315, 235}, kGreen}}));
    const RECT whole{0, 0, 320, 240};
    ASSERT_EQ(device->Present(&source, &whole, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(screen.Shows({{{5, 5}, kGreen}, {{315, 235}, kGreen}, {{5, 235}, kGreen}}));
    const RECT outside{200, 200, 400, 300};
    EXPECT_EQ(device->Present(&outside, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);

    // The back buffer through GetBackBuffer, and a Reset to another size.
    ComPtr<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    backBuffer.Reset();
    // Full screen: the display's size and the flip swap effect.
    parameters.Windowed = FALSE;
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    ClearTo(device.Get(), kBlue);
    // Rectangles need the copy swap effect; the whole buffer fills the window.
    EXPECT_EQ(device->Present(&source, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(screen.Shows({{{5, 5}, kBlue}, {{315, 235}, kBlue}}));

    device.Reset();
    direct3D.Reset();
    DestroyWindow(window);
}

TEST(WindowDeviceTest, PresentsOntoAWindowOfAnXServer)
{
    if (std::getenv(kOnDisplay) != nullptr) {
        DeviceOnTheDisplay();
        return;
    }
    const std::string xvfbRun = FindProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): no X server to present on";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const test_support::ProgramOutput run =
        test_support::RunProgram(xvfbRun,
                                 {"-a", "-s", "-screen 0 1280x1024x24", "env", "-u", "WAYLAND_DISPLAY", "-u",
                                  "EGL_PLATFORM", std::string(kOnDisplay) + "=1", OwnProgram(),
                                  std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
}

}
