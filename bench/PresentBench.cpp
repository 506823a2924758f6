// The Direct3D output on the surfaceless EGL platform (llvmpipe): frames per second of
// Compose plus a forced frame (the interface pass, then video, interface and wait
// cursor onto the back buffer) at two screen sizes, and how many frames the render
// thread draws while a renderless VMR-9 presents 100 video frames.
#include <benchmark/benchmark.h>

#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/display/TestVideoRenderer.h"
#include "Lumaro/display/VideoSource.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/window/Window.h"

#include <cstdlib>

namespace {

// Both benchmarks call this before they make a window or a device, because the change reaches only
// what reads the environment afterwards. With a display still named there, EGL could pick an X11
// or Wayland platform.
void UseSurfaceless()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
}

void ComposeAndRender(benchmark::State& state)
{
    UseSurfaceless();
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    HWND window = MakeHiddenWindow(width, height);
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    client->clientWidth = width;
    client->clientHeight = height;
    client->maximized = 1;
    client->interfaceColour = 0x80FF8000;
    // The interface covers the middle half of the width: 320 to 960 on a 1280-pixel screen.
    client->interfaceLeft = width / 4;
    client->interfaceRight = width * 3 / 4;
    client->waitCursorColour = 0xFF00FF00;
    ComPtr<VideoSource> source = MakeComObject<VideoSource>();
    source->SetClient(client.Get());
    ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
    if (FAILED(presenter->Initialize(window, window, 0, nullptr, source.Get()))) {
        state.SkipWithError("no device");
        return;
    }
    // The first frame builds the device's programs.
    presenter->Compose();
    // This frame is drawn ahead of the loop so that its one-time cost stays out of the timing.
    presenter->RenderIfDue(TRUE);
    for (auto _ : state) {
        presenter->Compose();
        presenter->RenderIfDue(TRUE);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The presenter was given both the window and the source, so it ends before the source loses
    // its client and the window is destroyed.
    presenter->Terminate();
    source->ReleaseClient();
    DestroyWindow(window);
}
// Real time matters here because llvmpipe rasterizes on threads of its own, whose processor time
// the benchmark thread's clock would miss; the frame rate is taken over the same clock.
BENCHMARK(ComposeAndRender)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

void RenderThreadFramesPerHundredVideoFrames(benchmark::State& state)
{
    UseSurfaceless();
    HWND window = MakeHiddenWindow(1280, 720);
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    client->clientWidth = 1280;
    client->clientHeight = 720;
    client->maximized = 1;
    PresentationChain chain;
    chain.SetRenderClient(client.Get());
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<TestVmr9> renderer = MakeComObject<TestVmr9>();
    ComPtr<IRenderLoop> loop;
    ComPtr<ID3DPresenter> presenter;
    StreamHandle handle = 0;
    DWORD count = 2;
    // The order counts, as later calls use what earlier ones deliver: the chain yields the loop,
    // and the loop yields the stream handle that SetStreamOutput needs. The first failure skips
    // the rest.
    if (FAILED(chain.Create(window, window)) || FAILED(chain.GetRenderLoop(&loop))
        || FAILED(chain.GetPresenter(&presenter)) || FAILED(graph->AddFilter(renderer.Get(), L"Video Renderer"))
        || FAILED(loop->AddVideoFilter(renderer.Get(), &handle))
        || FAILED(renderer->Allocate(1280, 720, D3DFMT_X8R8G8B8, &count))
        || FAILED(loop->SetStreamOutput(handle, 0, 0, 1280, 720, 1.0f))) {
        state.SkipWithError("no chain");
        return;
    }
    // The frame count is read through the concrete class, so the unchecked cast holds only while
    // the chain's presenter is a D3DPresenter.
    auto* drawing = static_cast<D3DPresenter*>(presenter.Get());
    DWORD drawn = 0;
    for (auto _ : state) {
        const DWORD before = drawing->FrameCount();
        // The colours run from 0xFF000000 to 0xFF000063, so consecutive frames differ.
        for (int frame = 0; frame < 100; ++frame)
            renderer->PresentColour(0xFF000000 | DWORD(frame));
        drawn += drawing->FrameCount() - before;
    }
    // An average over the iterations: 250 frames drawn in 5 iterations give 50, one drawn frame
    // for two presented.
    state.counters["frames drawn per 100"] = double(drawn) / double(state.iterations());
    loop->RemoveVideoFilter(handle);
    chain.Release();
    DestroyWindow(window);
}
BENCHMARK(RenderThreadFramesPerHundredVideoFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}
