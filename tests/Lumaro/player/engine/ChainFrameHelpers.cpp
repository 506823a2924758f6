/*
 * Runs a presentation chain on a hidden window and lets the playback engine use it as its frame.
 * Adding a renderer yields a number, and later calls with that number look up the render loop's
 * stream and forward to it. Pictures come back two ways, from the presenter's back buffer and from
 * a bitmap grab of the stream, so that their centres can be checked against colours.
 * ChainFrame::Start must succeed before streams are used, because it fetches the loop they go to.
 * One mutex guards the recorded renderers, removal results and events.
 */
#include "Lumaro/player/engine/ChainFrameHelpers.h"

#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/TaskMem.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace engine_test {

HRESULT ChainFrame::Start()
{
    window = MakeHiddenWindow(kWidth, kHeight);
    client->clientWidth = kWidth;
    client->clientHeight = kHeight;
    chain.SetRenderClient(client.Get());
    // The client has its size and is already set on the chain before creation begins. If creation
    // fails, loop stays null.
    HRESULT hr = chain.Create(window, window);
    if (SUCCEEDED(hr))
        hr = chain.GetRenderLoop(&loop);
    return hr;
}

// The chain goes before the window it was created on.
ChainFrame::~ChainFrame()
{
    chain.Release();
    if (window)
        DestroyWindow(window);
}

HRESULT ChainFrame::AddVideoFilter(IBaseFilter* filter, DWORD* handle)
{
    // The lock is taken after the loop has answered, so it is not held during that call. A failed
    // add is returned without recording a number.
    const HRESULT hr = streams.Add(loop.Get(), filter, handle);
    std::lock_guard hold(lock);
    if (SUCCEEDED(hr))
        attached.push_back(*handle);
    return hr;
}

HRESULT ChainFrame::RemoveVideoFilter(DWORD handle)
{
    const HRESULT hr = streams.Remove(loop.Get(), handle);
    std::lock_guard hold(lock);
    // Failed removals are recorded too, which lets RendererLeft tell a clean removal from a
    // refused one.
    removals.push_back(hr);
    return hr;
}

HRESULT ChainFrame::SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect)
{
    StreamHandle stream = 0;
    // A number that is not found returns the lookup's own failure, and the loop is not called. The
    // other stream calls below work the same way.
    const HRESULT hr = streams.Find(handle, &stream);
    return FAILED(hr) ? hr : loop->SetStreamVideoSize(stream, width, height, aspect);
}

HRESULT ChainFrame::GetStreamAspect(DWORD handle, float* aspect)
{
    StreamHandle stream = 0;
    const HRESULT hr = streams.Find(handle, &stream);
    return FAILED(hr) ? hr : loop->GetStreamAspect(stream, aspect);
}

HRESULT ChainFrame::SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom)
{
    StreamHandle stream = 0;
    const HRESULT hr = streams.Find(handle, &stream);
    // The casts drop fractions towards zero, so an x of 10.9 becomes 10.
    return FAILED(hr) ? hr : loop->SetStreamOutput(stream, LONG(x), LONG(y), LONG(width), LONG(height), zoom);
}

HRESULT ChainFrame::GetStreamVideoSize(DWORD handle, LONG* width, LONG* height)
{
    StreamHandle stream = 0;
    const HRESULT hr = streams.Find(handle, &stream);
    return FAILED(hr) ? hr : loop->GetStreamVideoSize(stream, width, height);
}

HRESULT ChainFrame::CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data)
{
    StreamHandle stream = 0;
    const HRESULT hr = streams.Find(handle, &stream);
    return FAILED(hr) ? hr : loop->CaptureStreamFrame(stream, size, data);
}

HRESULT ChainFrame::GetScaledAspectRatio(float* aspect)
{
    *aspect = 4.0f / 3.0f;
    return S_OK;
}

HRESULT ChainFrame::GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom)
{
    *left = *top = *right = *bottom = 0;
    return S_OK;
}

HRESULT ChainFrame::FireEvent(const wchar_t* name)
{
    std::lock_guard hold(lock);
    // A null name is stored as an empty string, since a wstring cannot be built from null.
    events.emplace_back(name != nullptr ? name : L"");
    return S_OK;
}

int ChainFrame::EventCount(const std::wstring& name)
{
    std::lock_guard hold(lock);
    return static_cast<int>(std::count(events.begin(), events.end(), name));
}

D3DPresenter* ChainFrame::Presenter()
{
    ComPtr<ID3DPresenter> held;
    chain.GetPresenter(&held);
    // The chain keeps its presenter for as long as it lives.
    return static_cast<D3DPresenter*>(held.Get());
}

bool ChainFrame::GrabbedCentre(DWORD stream, DWORD* colour)
{
    DWORD size = 0;
    BYTE* data = nullptr;
    if (FAILED(CaptureStreamFrame(stream, &size, &data)) || data == nullptr)
        return false;
    *colour = CentreOfBitmapFile(data, size);
    // The grab's memory belongs to the caller. A grab too short to read still answers true, with
    // 0xFFFFFFFF as its colour.
    CoTaskMemFree(data);
    return true;
}

bool ChainFrame::OnlyRenderer(DWORD* stream)
{
    std::lock_guard hold(lock);
    // Any recorded removal, even a failed one, makes this false.
    if (attached.size() != 1 || !removals.empty())
        return false;
    *stream = attached.front();
    return true;
}

bool ChainFrame::RendererLeft(DWORD stream)
{
    std::lock_guard hold(lock);
    StreamHandle gone = 0;
    // Exactly one removal must have been made, with S_OK, and the number must no longer be found.
    // A second attempt on the same stream would make this false.
    return removals == std::vector<HRESULT>{S_OK} && streams.Find(stream, &gone) == VFW_E_NOT_FOUND;
}

void UseNeutralSurfacelessPicture()
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.vmrSaturation = 10000;
    settings.vmrContrast = 10000;
    settings.vmrBrightness = 0;
    settings.autoZoomLimit = 0;
    // The environment belongs to the process, so these removals last beyond the call.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
}

DWORD CentreOfBitmapFile(const BYTE* data, DWORD size)
{
    // The two headers of a plain bitmap file take 14 + 40 = 54 bytes, and the fields read below
    // lie inside them.
    if (size < 54)
        return 0xFFFFFFFF;
    DWORD offset = 0;
    LONG width = 0;
    LONG height = 0;
    std::memcpy(&offset, data + 10, 4);
    std::memcpy(&width, data + 18, 4);
    std::memcpy(&height, data + 22, 4);
    // Pixels are taken as four bytes each, so rows need no padding. The height may be negative for
    // a picture stored top row first, hence abs. With 720 x 480 and an offset of 54, the centre is
    // at 54 + 240 * 2880 + 360 * 4 = 692694.
    const size_t stride = size_t(std::abs(width)) * 4;
    const size_t at = offset + size_t(std::abs(height) / 2) * stride + size_t(std::abs(width) / 2) * 4;
    // The bytes are stored blue, green, red, and three of them must fit in the file.
    return at + 3 <= size ? DWORD(data[at + 2]) << 16 | DWORD(data[at + 1]) << 8 | data[at] : 0xFFFFFFFF;
}

DWORD Expanded(DWORD colour)
{
    DWORD result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // A channel of 16 comes out as 0, 128 as 130, and 235 slightly above 1, which the clamp
        // brings down to 255.
        const float value = (float((colour >> shift) & 0xFF) / 255 - 0.0625f) * 2 * 0.582192f;
        result |= DWORD(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)) << shift;
    }
    return result;
}

std::vector<std::uint32_t> BackBufferShowing(D3DPresenter* presenter, const std::function<bool(DWORD)>& shows,
                                             UINT* width)
{
    return BackBufferWhere(
        presenter,
        [&](const std::vector<std::uint32_t>& pixels, UINT stride) {
            const size_t centre = size_t(ChainFrame::kHeight / 2) * stride + ChainFrame::kWidth / 2;
            // The size check also covers an empty read-back, which counts as not showing. The top
            // byte is masked off before the colour is judged.
            return centre < pixels.size() && shows(pixels[centre] & 0xFFFFFF);
        },
        width);
}

std::vector<std::uint32_t> BackBufferWhere(D3DPresenter* presenter,
                                           const std::function<bool(const std::vector<std::uint32_t>&, UINT)>& shows,
                                           UINT* width)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting for the count to change means a new frame has been presented since the last
        // look. If time runs out in the inner wait, the buffer is still read and judged once more.
        const DWORD before = presenter->FrameCount();
        while (presenter->FrameCount() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The presenter stays locked while its back buffer is copied, and the copy is judged after
        // the unlock.
        presenter->Lock();
        std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter, width);
        presenter->Unlock();
        if (shows(pixels, *width))
            return pixels;
    }
    return {};
}

int WaitShownAndGrabbed(ChainFrame& frame, DWORD stream, const std::function<bool(DWORD)>& shows, DWORD expected,
                        int firstCode, ShownPicture* shown)
{
    using d3d_test::Failed;
    shown->pixels = BackBufferShowing(frame.Presenter(), shows, &shown->width);
    // An empty result means the wait ran out of time. With a firstCode of 40, the failures here
    // are 40, 41 and 42.
    if (shown->pixels.empty())
        return Failed(firstCode, "the picture never reached the back buffer");
    if (!frame.GrabbedCentre(stream, &shown->grabbed))
        return Failed(firstCode + 1, "grab");
    if (!d3d_test::Near(shown->grabbed, expected, 12)) {
        std::fprintf(stderr, "grabbed colour %06X, expected %06X\n", shown->grabbed, expected);
        return Failed(firstCode + 2, "grabbed colour");
    }
    return 0;
}

int ChainEngine::Start(HWND noticeWindow)
{
    using d3d_test::Failed;
    // The display variables must be gone before the frame creates its window and chain.
    UseNeutralSurfacelessPicture();
    if (FAILED(RegisterGraphLibrary()))
        return Failed(9, "graph library");
    if (FAILED(frame.Start()))
        return Failed(10, "presentation chain");
    // The engine gets its frame and notice window before it starts, and the frame must already
    // have its window to serve as the default.
    engine.Attach(&frame, noticeWindow != nullptr ? noticeWindow : frame.window);
    if (FAILED(engine.Start(osmVMR9, L"", L"")))
        return Failed(11, "engine");
    return 0;
}

} // namespace engine_test
