// One tick of the full-screen frame on the default skin's main page at 1280 x 720, as its
// window timers run it: the Direct3D tick (the engine's tick, then Compose into the
// interface texture) on the surfaceless EGL platform (llvmpipe), and the software tick of
// display method 0 (the engine's tick, then the GDI frame painted into the window), once
// on the unchanged page and once with every layer redrawn. The page runs on the frame's
// start-up engine slot: the main engine would need the application object, whose library
// and network services are not what a tick costs. Fonts come from the test fonts so
// that figures compare across machines.
#include "BenchPageHost.h"
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/player/PlayerObject.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr LONG kWidth = 1280;
constexpr LONG kHeight = 720;

// A frame in the display method over a hidden host window, showing the default theme
// of the build's program folder with the build's control plug-in.
class DefaultPageFrame {
public:
    explicit DefaultPageFrame(DWORD method)
    {
        host_ = MakeHiddenWindow(kWidth, kHeight);
        IFullScreenFrame* created = nullptr;
        if (!host_ || FAILED(FullScreenFrame::CreateInstance(&created, host_)))
            return;
        frame_ = static_cast<FullScreenFrame*>(created);
        if (FAILED(Player::Create(created, &player_)))
            return;
        const std::wstring program = Utf8ToWide(GetDefaultInstallFolder());
        FrameCreateParams params;
        params.programFolder = program;
        params.dataFolder = Utf8ToWide(folders_.DataFolder());
        params.extensionsFolder = Utf8ToWide(GetDefaultPluginFolder());
        params.skinFolder = program;
        params.startupFolder = program;
        params.theme = L"default";
        params.language = L"English";
        params.mode = method;
        params.width = kWidth;
        params.height = kHeight;
        params.monitorWidth = kWidth;
        params.monitorHeight = kHeight;
        params.player = player_;
        if (FAILED(frame_->Create(params)) || FAILED(frame_->InitStartupEngine()))
            return;
        // The viewport keeps the sizes given here: without a display there is no monitor
        // for the frame's layout pass to measure. As the start-up screen does: no video,
        // the pages over the whole picture.
        frame_->StartupEngine()->Frame().SetVideoLayout(0, 0);
        player_->Resume(0);
        frame_->EnableRendering();
        ready_ = true;
    }
    ~DefaultPageFrame()
    {
        if (frame_) {
            frame_->Destroy();
            if (player_)
                Player::Destroy(player_);
            static_cast<IFullScreenFrame*>(frame_)->Release();
        }
        if (host_)
            DestroyWindow(host_);
    }
    DefaultPageFrame(const DefaultPageFrame&) = delete;
    DefaultPageFrame& operator=(const DefaultPageFrame&) = delete;

    bool Ready() const { return ready_; }
    FullScreenFrame& Frame() { return *frame_; }

private:
    folder_test::IsolatedFolders folders_;
    HWND host_ = nullptr;
    FullScreenFrame* frame_ = nullptr;
    PlayerObject* player_ = nullptr;
    bool ready_ = false;
};

void PrepareProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    PrepareHeadlessInterface();
}

// Runs the thread's waiting messages, as the program's loop does between ticks: the
// page exchanges of the engine finish there.
void DeliverMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

bool AnyLit(const std::uint32_t* pixels, std::size_t count)
{
    return pixels && std::any_of(pixels, pixels + count, [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; });
}

// Whether the picture of the display method has anything but black in it: the software
// picture of the page, or the device's back buffer that the render thread presents.
bool DrawsThePage(FullScreenFrame& frame, DWORD method)
{
    if (method == osmVMR9) {
        ComPtr<IDirect3DDevice9> device;
        frame.GetDevice(device.GetAddressOf());
        const std::vector<std::uint32_t> pixels =
            device ? d3d_test::ReadBackBuffer(device.Get()) : std::vector<std::uint32_t>();
        return AnyLit(pixels.data(), pixels.size());
    }
    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    frame.StartupEngine()->Frame().RenderGdiLayer(&pixels, &width, &height, 0, true);
    return AnyLit(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

// Ticks the frame with the timer until the page's fade-in is over, then measures it.
void RunTicks(benchmark::State& state, DWORD method, UINT_PTR timer, bool redrawEveryLayer)
{
    PrepareProcess();
    DefaultPageFrame page(method);
    if (!page.Ready()) {
        state.SkipWithError("the frame cannot show the default theme");
        return;
    }
    FullScreenFrame& frame = page.Frame();
    for (int tick = 0; tick < 40; ++tick) {
        DeliverMessages();
        frame.OnTimer(timer);
        std::this_thread::sleep_for(std::chrono::milliseconds(66));
    }
    if (!DrawsThePage(frame, method)) {
        state.SkipWithError("the page draws nothing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DeliverMessages();
        state.ResumeTiming();
        if (redrawEveryLayer)
            frame.InvalidateLayers();
        frame.OnTimer(timer);
    }
}

void Direct3DTick(benchmark::State& state)
{
    RunTicks(state, osmVMR9, FullScreenFrame::kDirect3DTickTimer, false);
}
BENCHMARK(Direct3DTick)->Unit(benchmark::kMillisecond)->UseRealTime();

void GdiTickUnchangedPage(benchmark::State& state)
{
    RunTicks(state, osmOverlay, FullScreenFrame::kOverlayTickTimer, false);
}
BENCHMARK(GdiTickUnchangedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void GdiTickRedrawn(benchmark::State& state)
{
    RunTicks(state, osmOverlay, FullScreenFrame::kOverlayTickTimer, true);
}
BENCHMARK(GdiTickRedrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
