// The Direct3D display method for real: the engine plays a film whose VMR-9 renderer
// joins the frame's render loop (the presentation chain on the surfaceless platform),
// the picture is placed by the picture geometry, read back from the presenter's back
// buffer and grabbed through the frame, and the renderer leaves the loop when the
// engine stops. The case runs in a child process, as the device cases do.
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/FrameVideoStreams.h"
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/display/StubFrame.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using d3d_test::Failed;

// The Direct3D frame as the engine reaches it: the presentation chain on a hidden
// 720 x 480 window, with the frame's numbers for the render loop's streams, a 4:3
// screen and no overscan. Every other call is the stub's.
class ChainFrame final : public frame_test::StubFrame {
public:
    HRESULT Start()
    {
        window = MakeHiddenWindow(kWidth, kHeight);
        client->clientWidth = kWidth;
        client->clientHeight = kHeight;
        chain.SetRenderClient(client.Get());
        HRESULT hr = chain.Create(window, window);
        if (SUCCEEDED(hr))
            hr = chain.GetRenderLoop(&loop);
        return hr;
    }
    ~ChainFrame() override
    {
        chain.Release();
        if (window)
            DestroyWindow(window);
    }

    HRESULT AddVideoFilter(IBaseFilter* filter, DWORD* handle) override
    {
        const HRESULT hr = streams.Add(loop.Get(), filter, handle);
        std::lock_guard hold(lock);
        if (SUCCEEDED(hr))
            attached.push_back(*handle);
        return hr;
    }
    HRESULT RemoveVideoFilter(DWORD handle) override
    {
        const HRESULT hr = streams.Remove(loop.Get(), handle);
        std::lock_guard hold(lock);
        removals.push_back(hr);
        return hr;
    }
    HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect) override
    {
        StreamHandle stream = 0;
        const HRESULT hr = streams.Find(handle, &stream);
        return FAILED(hr) ? hr : loop->SetStreamVideoSize(stream, width, height, aspect);
    }
    HRESULT GetStreamAspect(DWORD handle, float* aspect) override
    {
        StreamHandle stream = 0;
        const HRESULT hr = streams.Find(handle, &stream);
        return FAILED(hr) ? hr : loop->GetStreamAspect(stream, aspect);
    }
    HRESULT SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom) override
    {
        StreamHandle stream = 0;
        const HRESULT hr = streams.Find(handle, &stream);
        return FAILED(hr) ? hr : loop->SetStreamOutput(stream, LONG(x), LONG(y), LONG(width), LONG(height), zoom);
    }
    HRESULT GetStreamVideoSize(DWORD handle, LONG* width, LONG* height) override
    {
        StreamHandle stream = 0;
        const HRESULT hr = streams.Find(handle, &stream);
        return FAILED(hr) ? hr : loop->GetStreamVideoSize(stream, width, height);
    }
    HRESULT CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data) override
    {
        StreamHandle stream = 0;
        const HRESULT hr = streams.Find(handle, &stream);
        return FAILED(hr) ? hr : loop->CaptureStreamFrame(stream, size, data);
    }
    HRESULT GetScaledAspectRatio(float* aspect) override
    {
        *aspect = 4.0f / 3.0f;
        return S_OK;
    }
    HRESULT GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom) override
    {
        *left = *top = *right = *bottom = 0;
        return S_OK;
    }

    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    PresentationChain chain;
    HWND window = nullptr;
    ComPtr<IRenderLoop> loop;
    FrameVideoStreams streams;
    std::mutex lock;
    std::vector<DWORD> attached;
    std::vector<HRESULT> removals;
};

// The colour (0xRRGGBB) at the centre of a bitmap file image or a picture file.
DWORD CentreOfBitmapFile(const BYTE* data, DWORD size)
{
    if (size < 54)
        return 0xFFFFFFFF;
    DWORD offset = 0;
    LONG width = 0;
    LONG height = 0;
    std::memcpy(&offset, data + 10, 4);
    std::memcpy(&width, data + 18, 4);
    std::memcpy(&height, data + 22, 4);
    const size_t stride = size_t(std::abs(width)) * 4;
    const size_t at = offset + size_t(std::abs(height) / 2) * stride + size_t(std::abs(width) / 2) * 4;
    return at + 3 <= size ? DWORD(data[at + 2]) << 16 | DWORD(data[at + 1]) << 8 | data[at] : 0xFFFFFFFF;
}

DWORD CentreOfPicture(const std::wstring& path)
{
    std::unique_ptr<Bitmap> picture;
    if (FAILED(Bitmap::FromFile(path, &picture)) || !picture)
        return 0xFFFFFFFF;
    const Rect centre{int(picture->GetWidth()) / 2, int(picture->GetHeight()) / 2, 1, 1};
    BitmapData data{};
    if (FAILED(picture->LockBits(&centre, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return 0xFFFFFFFF;
    const DWORD pixel = *static_cast<const DWORD*>(data.Scan0) & 0xFFFFFF;
    picture->UnlockBits(&data);
    return pixel;
}

// The colour the presenter draws for a video colour with neutral picture settings: the
// studio range expanded to the full range.
DWORD Expanded(DWORD colour)
{
    DWORD result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float value = (float((colour >> shift) & 0xFF) / 255 - 0.0625f) * 2 * 0.582192f;
        result |= DWORD(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)) << shift;
    }
    return result;
}

// Waits for the presenter's frames until the back buffer's centre shows the film (not
// black), then answers the back buffer; empty when no such frame comes.
std::vector<std::uint32_t> FilmOnBackBuffer(D3DPresenter* presenter, UINT* width)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const DWORD before = presenter->FrameCount();
        while (presenter->FrameCount() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        presenter->Lock();
        std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter, width);
        presenter->Unlock();
        const size_t centre = size_t(ChainFrame::kHeight / 2) * *width + ChainFrame::kWidth / 2;
        if (centre < pixels.size() && (pixels[centre] & 0xFFFFFF) != 0)
            return pixels;
    }
    return {};
}

int PlayWideFilmOnTheRenderLoop(const std::wstring& clip, const std::wstring& captureBase)
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.vmrSaturation = 10000;
    settings.vmrContrast = 10000;
    settings.vmrBrightness = 0;
    settings.autoZoomLimit = 0;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    if (FAILED(RegisterGraphLibrary()))
        return Failed(9, "graph library");
    ChainFrame frame;
    if (FAILED(frame.Start()))
        return Failed(10, "presentation chain");
    engine_test::StubEnginePlayer player;
    PlaybackEngine engine(&player);
    engine.Attach(&frame, frame.window);
    if (FAILED(engine.Start(osmVMR9, L"", L"")))
        return Failed(11, "engine");
    PlayRequest request;
    request.type = prtItem;
    request.path = clip;
    if (FAILED(engine.StartPlay(&request, &frame)))
        return Failed(12, "play");
    DWORD stream = 0;
    {
        std::lock_guard hold(frame.lock);
        if (frame.attached.size() != 1 || !frame.removals.empty())
            return Failed(13, "one renderer attached, none removed");
        stream = frame.attached.front();
    }

    ComPtr<ID3DPresenter> held;
    frame.chain.GetPresenter(&held);
    auto* presenter = static_cast<D3DPresenter*>(held.Get());
    UINT width = 0;
    const std::vector<std::uint32_t> pixels = FilmOnBackBuffer(presenter, &width);
    if (pixels.empty())
        return Failed(14, "the film never reached the back buffer");

    // The frame's grab of the stream is the film's colour.
    DWORD size = 0;
    BYTE* data = nullptr;
    if (FAILED(frame.CaptureStreamFrame(stream, &size, &data)) || data == nullptr)
        return Failed(15, "grab");
    const DWORD film = CentreOfBitmapFile(data, size);
    CoTaskMemFree(data);
    if (!d3d_test::Near(film, 0x806040, 12)) {
        std::fprintf(stderr, "grabbed colour %06X\n", film);
        return Failed(16, "grabbed colour");
    }

    // 16:9 on the 4:3 area of 720 x 480: 720 x 360 at y 60, black bars of 60 lines.
    const auto pixel = [&](int x, int y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    const DWORD drawn = Expanded(film);
    for (int y : {0, 30, 59, 420, 450, 479}) {
        for (int x : {0, 360, 719}) {
            if (pixel(x, y) != 0) {
                std::fprintf(stderr, "bar pixel (%d, %d) is %06X\n", x, y, pixel(x, y));
                return Failed(17, "black bars");
            }
        }
    }
    for (int y : {60, 120, 240, 360, 419}) {
        for (int x : {0, 360, 719}) {
            if (!d3d_test::Near(pixel(x, y), drawn, 6)) {
                std::fprintf(stderr, "picture pixel (%d, %d) is %06X, expected %06X\n", x, y, pixel(x, y), drawn);
                return Failed(18, "picture between the bars");
            }
        }
    }

    // Command 1 on display method 1 saves the frame's grab.
    BSTR written = nullptr;
    engine.SendCommand(ecCaptureVideo, reinterpret_cast<LONG_PTR>(captureBase.c_str()),
                       reinterpret_cast<LONG_PTR>(&written));
    if (written == nullptr)
        return Failed(19, "capture command");
    const std::wstring saved(BstrView(written));
    SysFreeString(written);
    const DWORD captured = CentreOfPicture(saved);
    if (!d3d_test::Near(captured, film, 12)) {
        std::fprintf(stderr, "captured colour %06X\n", captured);
        return Failed(20, "captured picture");
    }

    // The engine's end closes the graph, stopped, and the renderer leaves the loop.
    engine.StopThreads();
    std::lock_guard hold(frame.lock);
    StreamHandle gone = 0;
    if (frame.removals != std::vector<HRESULT>{S_OK} || frame.streams.Find(stream, &gone) != VFW_E_NOT_FOUND)
        return Failed(21, "renderer detached at the end");
    return 0;
}

TEST(Vmr9PlaybackTest, AWideFilmIsLetterboxedOnTheRenderLoopAndGrabbedThroughTheFrame)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-vmr9-playback");
    const std::string clip = fixtures.File("wide.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x806040:s=320x180:r=10:d=8 -c:v libx264 "
                                        "-pix_fmt yuv420p '"
                                        + clip + "'"));
    const std::wstring base = Utf8ToWide(fixtures.File("Film"));
    EXPECT_EQ(RunChild([&] { return PlayWideFilmOnTheRenderLoop(Utf8ToWide(clip), base); }), 0);
}

} // namespace
