// The chain on the surfaceless platform with a renderless VMR-9 in a graph (the test's
// own, or the installed one fed by a picture source or the FFmpeg decoder), each case in
// a child process.
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/FrameVideoStreams.h"
#include "Lumaro/display/RenderLoop.h"
#include "Lumaro/settings/MainSettings.h"
#include "PresenterTestHelpers.h"
#include "TestVideoRenderer.h"
#include "platform/com/TaskMem.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/d3d/Direct3DDevice.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/Vmr9Interfaces.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/Vmr9Renderer.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
using d3d_test::Failed;

// The chain on a hidden 64 x 64 window with the manual clock, and a graph holding a
// test renderer.
struct ChainRig {
    // Declared before the chain and the graph, so it is destroyed after them; SetCurrentClock is
    // given its address.
    ManualClock clock;
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    PresentationChain chain;
    HWND window = nullptr;
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<TestVmr9> renderer = MakeComObject<TestVmr9>();
    ComPtr<IRenderLoop> loop;

    // The chain goes first, while the window it was created on and the installed clock still
    // exist. The clock is uninstalled before its member is destroyed. The window may be null when
    // Start was not reached, hence the test.
    ~ChainRig()
    {
        chain.Release();
        SetCurrentClock(nullptr);
        if (window)
            DestroyWindow(window);
    }

    HRESULT Start()
    {
        // Done before the window and the chain are made, so that a desktop session on the machine
        // running the tests cannot be picked up through these variables. The change stays inside
        // the child process.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        SetCurrentClock(&clock);
        window = MakeHiddenWindow(64, 64);
        chain.SetRenderClient(client.Get());
        // From here each step runs only if the one before succeeded, so the first error is what
        // the caller gets. After a failure loop may still be null, and tests must return without
        // using it.
        HRESULT hr = chain.Create(window, window);
        if (SUCCEEDED(hr))
            hr = chain.GetRenderLoop(&loop);
        // The renderer must be in a graph before it is attached: AddVideoFilter answers E_FAIL for
        // one that is in none, as StreamsComeAndGoByTheRules checks.
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(renderer.Get(), L"Video Renderer");
        return hr;
    }

    // The test renderer attached to the loop with `count` 64 x 64 surfaces, as a decoder's
    // connection would leave it.
    HRESULT AttachRenderer(StreamHandle* handle, DWORD count = 1)
    {
        // Attaching comes first, because the surfaces are allocated for the stream that this call
        // creates. The count is a copy, so the number of surfaces actually granted does not reach
        // the caller.
        HRESULT hr = loop->AddVideoFilter(renderer.Get(), handle);
        if (SUCCEEDED(hr))
            hr = renderer->Allocate(64, 64, D3DFMT_X8R8G8B8, &count);
        return hr;
    }

    // Returns a counted reference. Tests that cast it to a raw D3DPresenter pointer drop that
    // reference at the end of the statement and rely on the chain to keep the presenter alive.
    ComPtr<ID3DPresenter> Presenter()
    {
        ComPtr<ID3DPresenter> presenter;
        chain.GetPresenter(&presenter);
        return presenter;
    }
};

// Takes one renderer through its whole life in order: refused and accepted attachment, surfaces,
// refused Terminate, refused and accepted removal, then Terminate. Each check has its own failure
// number and 0 is the passing result, so the number tells which step broke. Later steps depend on
// the state the earlier ones leave.
TEST(PresentationChainTest, StreamsComeAndGoByTheRules)
{
    EXPECT_EQ(RunChild([] {
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  IRenderLoop* loop = rig.loop.Get();
                  // A second Create must be refused and must also leave the first loop in place,
                  // which is why the pointer is compared afterwards.
                  if (rig.chain.Create(rig.window, rig.window) != VFW_E_WRONG_STATE)
                      return Failed(11, "second Create");
                  ComPtr<IRenderLoop> same;
                  if (FAILED(rig.chain.GetRenderLoop(&same)) || same.Get() != loop)
                      return Failed(12, "second Create changed the loop");

                  StreamHandle handle = 0;
                  // The mode is the only thing wrong here, as the renderer is already in the
                  // graph. It is put back to renderless before the next check, which would
                  // otherwise fail for the wrong reason.
                  rig.renderer->mode = VMR9Mode_Windowless;
                  if (loop->AddVideoFilter(rig.renderer.Get(), &handle) != VFW_E_WRONG_STATE)
                      return Failed(13, "renderer not renderless");
                  rig.renderer->mode = VMR9Mode_Renderless;
                  ComPtr<TestVmr9> outside = MakeComObject<TestVmr9>();
                  if (loop->AddVideoFilter(outside.Get(), &handle) != E_FAIL)
                      return Failed(14, "renderer in no graph");
                  // A valid handle differs from 0, since 0 is used further down as the null handle
                  // that the loop must refuse.
                  if (FAILED(loop->AddVideoFilter(rig.renderer.Get(), &handle)) || handle == 0)
                      return Failed(15, "attach");

                  DWORD count = 0;
                  // The format is a four-character code and the count starts at 0. Allocation must
                  // still succeed, raise the count to 1, and give the stream an X8R8G8B8 texture,
                  // which the description read below confirms.
                  if (FAILED(rig.renderer->Allocate(64, 64, static_cast<D3DFORMAT>(0x32595559), &count)) || count != 1)
                      return Failed(16, "count 0 allocates one surface");
                  ComPtr<IDirect3DSurface9> second;
                  // Only index 0 exists after an allocation of one surface, so index 1 is the
                  // first one out of range.
                  if (rig.renderer->allocator->GetSurface(handle, 1, 0, &second) != E_INVALIDARG)
                      return Failed(17, "second surface");
                  ComPtr<IDirect3DTexture9> texture;
                  D3DSURFACE_DESC desc{};
                  if (FAILED(loop->GetStreamTexture(handle, &texture)) || !texture
                      || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_X8R8G8B8)
                      return Failed(18, "four-character code gives the display format");

                  // A refused Terminate must have no side effect: the thread state is read as
                  // well, because a loop that returned the error but stopped its thread would
                  // leave the stream without a renderer.
                  if (loop->Terminate() != VFW_E_WRONG_STATE
                      || static_cast<RenderLoop*>(loop)->ThreadStateNow() != RenderLoop::Running)
                      return Failed(19, "Terminate with a stream attached");

                  IMediaControl* control = nullptr;
                  // This is a raw pointer carrying its own reference, so it is released by hand
                  // once the graph has stopped.
                  rig.graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(&control));
                  control->Run();
                  // The result is kept and judged only after Stop and Release, so the graph is
                  // stopped whichever way the check goes. The refused removal must leave the
                  // stream valid.
                  const HRESULT whileRunning = loop->RemoveVideoFilter(handle);
                  control->Stop();
                  control->Release();
                  if (whileRunning != VFW_E_NOT_STOPPED || loop->ValidateStream(handle) != S_OK)
                      return Failed(20, "removal while running");
                  // The variable keeps its old value after the removal; the loop below uses it as
                  // the example of a handle that was once good.
                  if (FAILED(loop->RemoveVideoFilter(handle)))
                      return Failed(21, "removal");

                  // Every stream operation refuses a null and a removed handle.
                  for (StreamHandle bad : {StreamHandle(0), handle}) {
                      // Fresh output variables for each handle. Their values are not examined,
                      // only the result codes are.
                      LONG width = 0, height = 0;
                      float aspect = 0;
                      ComPtr<IFilterGraph> graph;
                      ComPtr<IDirect3DTexture9> none;
                      DWORD size = 0;
                      BYTE* data = nullptr;
                      RECT rect{};
                      VMR9PresentationInfo info{};
                      // This is the address of a RECT, not of a surface. It makes lpSurf non-null,
                      // so the refusal has to come from the handle, and PresentImage must look the
                      // handle up before it touches the surface.
                      info.lpSurf = reinterpret_cast<IDirect3DSurface9*>(&rect);
                      VMR9AllocationInfo allocation{};
                      DWORD buffers = 1;
                      auto* vmr = static_cast<RenderLoop*>(loop);
                      const HRESULT results[] = {
                          loop->RemoveVideoFilter(bad),
                          loop->SetStreamVideoSize(bad, 1, 1, 1),
                          loop->GetStreamAspect(bad, &aspect),
                          loop->SetStreamOutput(bad, 0, 0, 1, 1, 1),
                          loop->GetStreamVideoSize(bad, &width, &height),
                          loop->ValidateStream(bad),
                          loop->GetStreamGraph(bad, &graph),
                          loop->GetStreamTexture(bad, &none),
                          loop->PeekStreamVideoSize(bad, &width, &height),
                          loop->CaptureStreamFrame(bad, &size, &data),
                          vmr->InitializeDevice(bad, &allocation, &buffers),
                          vmr->TerminateDevice(bad),
                          vmr->StartPresenting(bad),
                          vmr->PresentImage(bad, &info),
                      };
                      for (HRESULT result : results) {
                          // The exact code is required: another error would mean that the call
                          // failed over some other argument before it noticed the handle.
                          if (result != VFW_E_NOT_FOUND)
                              return Failed(22, "bad handle accepted");
                      }
                  }
                  // With the last stream gone Terminate succeeds. The state is read straight after
                  // it returns, without waiting, so the thread must have stopped by then.
                  if (FAILED(loop->Terminate())
                      || static_cast<RenderLoop*>(loop)->ThreadStateNow() != RenderLoop::Stopped)
                      return Failed(23, "Terminate");
                  // The loop object is still held by the rig after Terminate, so calls on it are
                  // possible, and attaching must fail with E_UNEXPECTED.
                  if (loop->AddVideoFilter(rig.renderer.Get(), &handle) != E_UNEXPECTED)
                      return Failed(24, "attach after Terminate");
                  return 0;
              }),
              0);
}

// The frame's interface names streams by 32-bit numbers, which the stream addresses do
// not fit: the frame keeps its own numbers for them.
TEST(PresentationChainTest, TheFramesNumbersNameItsStreamsUntilTheyAreRemoved)
{
    EXPECT_EQ(RunChild([] {
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  ComPtr<TestVmr9> second = MakeComObject<TestVmr9>();
                  // Each renderer can be attached only once it is in a graph, so the second one
                  // joins the rig's graph before Add is called.
                  if (FAILED(rig.graph->AddFilter(second.Get(), L"Second")))
                      return Failed(11, "second renderer");
                  FrameVideoStreams streams;
                  DWORD first = 0, next = 0;
                  StreamHandle handle = 0;
                  // The operands run from left to right, so first and next are compared only after
                  // both Add calls have filled them. Numbering starts at 1, and a number must lead
                  // to a handle that the loop itself accepts.
                  if (FAILED(streams.Add(rig.loop.Get(), rig.renderer.Get(), &first))
                      || FAILED(streams.Add(rig.loop.Get(), second.Get(), &next)) || first != 1 || next != 2
                      || FAILED(streams.Find(first, &handle)) || rig.loop->ValidateStream(handle) != S_OK)
                      return Failed(12, "numbers 1 and 2 name their streams");
                  StreamHandle unknown = 0;
                  // With 1 and 2 in use, 0 and 3 are the neighbours on either side. A failed Find
                  // must not write its output, so unknown keeps its 0.
                  if (streams.Find(0, &unknown) != VFW_E_NOT_FOUND || streams.Find(3, &unknown) != VFW_E_NOT_FOUND
                      || unknown != 0 || streams.Remove(rig.loop.Get(), 3) != VFW_E_NOT_FOUND)
                      return Failed(13, "unknown numbers");

                  // A removal the render loop refuses keeps the number.
                  ComPtr<IMediaControl> control;
                  rig.graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()));
                  control->Run();
                  const HRESULT whileRunning = streams.Remove(rig.loop.Get(), first);
                  control->Stop();
                  if (whileRunning != VFW_E_NOT_STOPPED || streams.Find(first, &handle) != S_OK)
                      return Failed(14, "refused removal");
                  // The order matters: the first removal succeeds, after which Find and a second
                  // Remove must both miss the number. Removing next afterwards shows that the
                  // other stream kept its number 2 when number 1 went away.
                  if (streams.Remove(rig.loop.Get(), first) != S_OK || streams.Find(first, &handle) != VFW_E_NOT_FOUND
                      || streams.Remove(rig.loop.Get(), first) != VFW_E_NOT_FOUND
                      || streams.Remove(rig.loop.Get(), next) != S_OK)
                      return Failed(15, "removal forgets the number");
                  // Terminate refuses while a stream is attached, so its success proves that
                  // Remove detached the streams from the loop and did not merely forget their
                  // numbers.
                  if (FAILED(rig.loop->Terminate()))
                      return Failed(16, "every stream left the loop");
                  return 0;
              }),
              0);
}

// Presents 40 frames, each in its own shade, and compares the centre of the back buffer with the
// computed shade after each one. A frame that is skipped or drawn late shows up as the wrong
// level.
TEST(PresentationChainTest, EveryPresentedFrameIsDrawn)
{
    EXPECT_EQ(RunChild([] {
                  Settings::MainRecord& settings = Settings::MainProcessRecord();
                  // Neutral values: in the formula of PictureSettingsAdjustTheVideo they make all
                  // three adjustment terms 0, since (1 - 10000 / 10000)^3 and (0 / 10000)^3 are
                  // both 0. Only the fixed offset and gain are left.
                  settings.vmrSaturation = 10000;
                  settings.vmrContrast = 10000;
                  settings.vmrBrightness = 0;
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  StreamHandle handle = 0;
                  // Two surfaces are asked for, and the output covers the whole 64 x 64 window, so
                  // the centre pixel belongs to the video.
                  if (FAILED(rig.AttachRenderer(&handle, 2))
                      || FAILED(rig.loop->SetStreamOutput(handle, 0, 0, 64, 64, 1.0f)))
                      return Failed(11, "attach");
                  // The temporary reference ends with this statement; the pointer stays usable
                  // because the rig's chain is released only when the test ends.
                  auto* presenter = static_cast<D3DPresenter*>(rig.Presenter().Get());

                  // The streaming thread presents frame i in blue level 32 + 4i and
                  // waits for a frame drawn after it before it reads the picture back.
                  int result = 0;
                  // The result is shared without a lock: only this thread touches it until join
                  // returns, and the main thread reads it after that.
                  std::thread streaming([&] {
                      for (int frame = 0; frame < 40 && result == 0; ++frame) {
                          // Read before presenting, so that a frame drawn immediately afterwards
                          // still shows as a change. Read after PresentColour, the count could
                          // already include that frame and the wait would run on.
                          const DWORD before = presenter->FrameCount();
                          // Runs from 32 for frame 0 to 32 + 4 * 39 = 188 for the last frame, so
                          // it stays within the blue byte.
                          const DWORD blue = 32 + 4 * DWORD(frame);
                          if (FAILED(rig.renderer->PresentColour(0xFF000000 | blue))) {
                              result = Failed(12, "present");
                              break;
                          }
                          // The limit keeps a stuck render thread from hanging the test. When it
                          // runs out there is no separate failure; the pixel comparison below then
                          // decides.
                          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                          while (presenter->FrameCount() == before && std::chrono::steady_clock::now() < deadline)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          // Held across the read-back so that the render thread cannot draw into
                          // the back buffer while it is being copied.
                          presenter->Lock();
                          UINT width = 0;
                          const std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter, &width);
                          presenter->Unlock();
                          // Blue 32 gives (0.1255 - 0.0625) * 1.164384 = 0.0733, which is level
                          // 19; blue 188 gives level 200. Neighbouring frames lie about 4.7 levels
                          // apart, more than the tolerance of 2, so the previous frame's picture
                          // cannot pass for this one.
                          const long expected =
                              std::lround(std::clamp((float(blue) / 255 - 0.0625f) * 2 * 0.582192f, 0.0f, 1.0f) * 255);
                          // Row 32, column 32 is the middle of the picture. An empty read-back
                          // becomes -1, which is outside the tolerance of each expected level and
                          // so fails the check.
                          const int drawn = pixels.empty() ? -1 : d3d_test::Channel(pixels[32 * width + 32], 0);
                          if (std::abs(drawn - expected) > 2) {
                              std::fprintf(stderr, "frame %d: blue %d, expected %ld\n", frame, drawn, expected);
                              result = Failed(13, "frame not drawn");
                          }
                      }
                  });
                  // The thread uses the presenter, the renderer and the result, so it has to end
                  // before the stream is removed and the result returned.
                  streaming.join();
                  rig.loop->RemoveVideoFilter(handle);
                  return result;
              }),
              0);
}

// Simulates a device loss and resets the presenter, then checks three parties: the stream has
// dropped its texture, the renderer was told of a new device once, and the client was notified.
// Frames must flow again only after the renderer has allocated anew.
TEST(PresentationChainTest, ResetAfterALossRebindsTheStreams)
{
    EXPECT_EQ(RunChild([] {
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  ComPtr<ID3DPresenter> presenter = rig.Presenter();
                  StreamHandle handle = 0;
                  if (FAILED(rig.AttachRenderer(&handle)))
                      return Failed(11, "attach");
                  // The starting values are ones CheckDevice would not write. A healthy device
                  // must set needsRecovery to 0 and leave recreate alone, so it still holds 7; the
                  // lost device below must set them to 1 and 0.
                  LONG needsRecovery = -1, recreate = 7;
                  if (FAILED(presenter->CheckDevice(&needsRecovery, &recreate)) || needsRecovery != 0 || recreate != 7)
                      return Failed(12, "healthy device");

                  ComPtr<IDirect3DDevice9> device;
                  presenter->GetDevice(&device);
                  SimulateDeviceLossForTests(device.Get());
                  if (FAILED(presenter->CheckDevice(&needsRecovery, &recreate)) || needsRecovery != 1 || recreate != 0)
                      return Failed(13, "lost device");

                  if (FAILED(presenter->ResetDevice(FALSE)))
                      return Failed(14, "reset");
                  ComPtr<IDirect3DTexture9> texture;
                  // The result code is not examined: what counts is that no texture remains, since
                  // the old one belonged to the device before the reset. The client's
                  // devicesCreated must be 1 over the whole run, Start included.
                  rig.loop->GetStreamTexture(handle, &texture);
                  if (texture || rig.renderer->deviceChanges != 1 || rig.client->devicesLost < 1
                      || rig.client->devicesCreated != 1)
                      return Failed(15, "stream textures and the renderer's device");
                  // The renderer allocates again on the new device, and frames come.
                  DWORD count = 1;
                  if (FAILED(rig.renderer->Allocate(64, 64, D3DFMT_X8R8G8B8, &count))
                      || FAILED(rig.renderer->PresentColour(0xFF0000FF)))
                      return Failed(16, "frames after the reset");
                  if (FAILED(presenter->CheckDevice(&needsRecovery, &recreate)) || needsRecovery != 0)
                      return Failed(17, "device after the reset");
                  rig.loop->RemoveVideoFilter(handle);
                  return 0;
              }),
              0);
}

// Between the release of the stream textures and the new device a renderer still holds
// the old device: surfaces it made then would meet the new device's texture.
TEST(PresentationChainTest, NoSurfacesAreMadeWhileThePresenterIsBetweenDevices)
{
    EXPECT_EQ(RunChild([] {
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  StreamHandle handle = 0;
                  if (FAILED(rig.AttachRenderer(&handle)))
                      return Failed(11, "attach");
                  ComPtr<IDirect3DDevice9> device;
                  rig.Presenter()->GetDevice(&device);
                  // This and ChangeDevice below are called directly on the loop, which holds it in
                  // the state between the two calls long enough to try an allocation there.
                  rig.loop->ReleaseStreamTextures();
                  DWORD count = 1;
                  // The renderer is still attached and its request is a normal one; only the
                  // missing device makes it fail, and with the code for a lost device.
                  if (rig.renderer->Allocate(64, 64, D3DFMT_X8R8G8B8, &count) != D3DERR_DEVICELOST)
                      return Failed(12, "surfaces made between the devices");
                  ComPtr<IDirect3DTexture9> texture;
                  // Both a failed call and a successful one with a null texture are accepted here;
                  // only an actual texture is wrong.
                  if (SUCCEEDED(rig.loop->GetStreamTexture(handle, &texture)) && texture)
                      return Failed(13, "a texture between the devices");
                  // The same device is passed back in. The call itself ends the state between
                  // devices, so the identical allocation that was refused above now has to
                  // succeed.
                  rig.loop->ChangeDevice(device.Get(), nullptr);
                  if (FAILED(rig.renderer->Allocate(64, 64, D3DFMT_X8R8G8B8, &count))
                      || FAILED(rig.renderer->PresentColour(0xFF0000FF)))
                      return Failed(14, "frames on the new device");
                  rig.loop->RemoveVideoFilter(handle);
                  return 0;
              }),
              0);
}

// The video goes through the colour-adjustment shader with the picture settings.
TEST(PresentationChainTest, PictureSettingsAdjustTheVideo)
{
    // The first three rows drive one adjustment to its extreme with the others neutral: grey only,
    // contrast flattened to the middle, and brightness at full. The last row mixes all three, so
    // it also tests the order in which they are applied.
    const struct {
        DWORD saturation, contrast, brightness;
    } cases[] = {{0, 10000, 0}, {10000, 0, 0}, {10000, 10000, 10000}, {5000, 8000, 1000}};
    for (const auto& row : cases) {
        // Each row has its own child, because the settings record and the current clock are shared
        // by the whole process and a row must not inherit them from the one before.
        EXPECT_EQ(RunChild([&row] {
                      Settings::MainRecord& settings = Settings::MainProcessRecord();
                      // Written before the rig starts, so the chain is created with the row's
                      // values already in place.
                      settings.vmrSaturation = row.saturation;
                      settings.vmrContrast = row.contrast;
                      settings.vmrBrightness = row.brightness;
                      ChainRig rig;
                      if (FAILED(rig.Start()))
                          return Failed(10, "start");
                      StreamHandle handle = 0;
                      DWORD count = 1;
                      if (FAILED(rig.loop->AddVideoFilter(rig.renderer.Get(), &handle))
                          || FAILED(rig.renderer->Allocate(64, 64, D3DFMT_X8R8G8B8, &count))
                          || FAILED(rig.loop->SetStreamOutput(handle, 0, 0, 64, 64, 1.0f)))
                          return Failed(11, "attach");
                      auto* presenter = static_cast<D3DPresenter*>(rig.Presenter().Get());
                      // Red 192, green 96 and blue 32 all differ, so swapped channels or missing
                      // desaturation change the result.
                      const D3DCOLOR colour = 0xFFC06020;
                      // Taken before the frame is presented, so that a draw right after it counts
                      // as a change; the wait below ends at the first such draw or after 20
                      // seconds.
                      const DWORD before = presenter->FrameCount();
                      if (FAILED(rig.renderer->PresentColour(colour)))
                          return Failed(12, "present");
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                      while (presenter->FrameCount() == before && std::chrono::steady_clock::now() < deadline)
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      presenter->Lock();
                      UINT width = 0;
                      const std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter, &width);
                      presenter->Unlock();
                      if (pixels.empty())
                          return Failed(13, "read back");
                      // The weights are cubes, so they grow slowly near the neutral end. The last
                      // row gives 0.5^3 = 0.125 for saturation, 0.2^3 = 0.008 for contrast and
                      // 0.1^3 = 0.001 for brightness.
                      const float cube[3] = {std::pow(1 - float(row.saturation) / 10000, 3.0f),
                                             std::pow(1 - float(row.contrast) / 10000, 3.0f),
                                             std::pow(float(row.brightness) / 10000, 3.0f)};
                      // Positions of red, green and blue in a D3DCOLOR; the same shifts pick the
                      // channel from the source colour and from the drawn pixel.
                      const int shifts[3] = {16, 8, 0};
                      float t[3];
                      for (int i = 0; i < 3; ++i)
                          t[i] = float(colour >> shifts[i] & 0xFF) / 255;
                      // For the test colour this is 0.30 * 0.7529 + 0.59 * 0.3765 + 0.11 * 0.1255
                      // = 0.4618.
                      const float grey = 0.30f * t[0] + 0.59f * t[1] + 0.11f * t[2];
                      int drawn[3];
                      for (int i = 0; i < 3; ++i) {
                          // Blends towards grey, then towards 0.5, then adds brightness before the
                          // fixed offset and gain; another order gives other values. In the last
                          // row red goes 0.7529, 0.7165, 0.7148, then (0.7148 + 0.001 - 0.0625) *
                          // 1.164384 = 0.7607, which is level 194. In the first row all channels
                          // become 0.4618 and end at level 119.
                          float r = cube[0] * grey + (1 - cube[0]) * t[i];
                          r = cube[1] * 0.5f + (1 - cube[1]) * r;
                          r = (r + cube[2] - 0.0625f) * 2 * 0.582192f;
                          // The clamp matters in the row with full brightness, where even blue
                          // reaches 1.1255 before the offset and still exceeds 1 after the gain,
                          // so all channels end at 255.
                          const long expected = std::lround(std::clamp(r, 0.0f, 1.0f) * 255);
                          drawn[i] = d3d_test::Channel(pixels[32 * width + 32], shifts[i]);
                          if (std::abs(drawn[i] - expected) > 2) {
                              std::fprintf(stderr, "channel %d: %d, expected %ld\n", i, drawn[i], expected);
                              return Failed(14, "adjusted video");
                          }
                      }
                      // Compared without a tolerance: at saturation 0 the blend leaves the same
                      // grey in each channel, so any difference at all means that some colour got
                      // through.
                      if (row.saturation == 0 && (drawn[0] != drawn[1] || drawn[1] != drawn[2]))
                          return Failed(15, "saturation 0 is not grey");
                      rig.loop->RemoveVideoFilter(handle);
                      return 0;
                  }),
                  0)
            << row.saturation << " " << row.contrast << " " << row.brightness;
    }
}

// The render loop behind the installed VMR-9, counting what the filter asks of it.
class Vmr9PresentCounter final : public ComObject<IVMRSurfaceAllocator9, IVMRImagePresenter9> {
public:
    // Keeps a plain pointer and takes no reference, so the loop has to outlive the counter. In the
    // tests the rig holds the loop until the end.
    explicit Vmr9PresentCounter(RenderLoop* loop) : loop_(loop) {}

    HRESULT InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* info, DWORD* count) override
    {
        // Counted before forwarding, so a request that the loop refuses is included too. The tests
        // use the count to see that surfaces are made once for each connection or device change.
        ++initializations;
        return loop_->InitializeDevice(userId, info, count);
    }
    HRESULT TerminateDevice(DWORD_PTR userId) override { return loop_->TerminateDevice(userId); }
    HRESULT GetSurface(DWORD_PTR userId, DWORD index, DWORD flags, IDirect3DSurface9** surface) override
    {
        return loop_->GetSurface(userId, index, flags, surface);
    }
    HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override { return loop_->AdviseNotify(notify); }
    HRESULT StartPresenting(DWORD_PTR userId) override { return loop_->StartPresenting(userId); }
    HRESULT StopPresenting(DWORD_PTR userId) override { return loop_->StopPresenting(userId); }
    HRESULT PresentImage(DWORD_PTR userId, VMR9PresentationInfo* info) override
    {
        // The loop is called before the lock is taken, so a thread asking for the count does not
        // wait for a presentation to finish. Failed frames are not counted, though the waiter is
        // woken and tests its condition again.
        const HRESULT hr = loop_->PresentImage(userId, info);
        std::lock_guard<std::mutex> hold(lock_);
        if (SUCCEEDED(hr))
            ++presented_;
        changed_.notify_all();
        return hr;
    }

    int Presented()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return presented_;
    }

    // Waits (at most 20 s) until `count` frames were presented; the count then.
    int WaitForPresented(int count)
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The condition is tested before sleeping, so a count already reached returns at once.
        // After a timeout the smaller count is returned, and the caller detects the failure by
        // comparing it.
        changed_.wait_for(hold, std::chrono::seconds(20), [&] { return presented_ >= count; });
        return presented_;
    }

    // Atomic because the test reads it directly, without the lock that guards the count of
    // presented frames.
    std::atomic<int> initializations{0};

private:
    RenderLoop* loop_;
    std::mutex lock_;
    std::condition_variable changed_;
    int presented_ = 0;
};

// The first pixel of the stream's captured BMP as 0xRRGGBB.
DWORD CapturedColour(IRenderLoop* loop, StreamHandle handle)
{
    DWORD size = 0;
    BYTE* data = nullptr;
    // 54 bytes are the 14-byte BMP file header plus the 40-byte info header. The error value
    // 0xFFFFFFFF has its top byte set, so it cannot be mistaken for a colour in 0xRRGGBB form.
    if (FAILED(loop->CaptureStreamFrame(handle, &size, &data)) || size < 54)
        return 0xFFFFFFFF;
    DWORD offset = 0;
    // Bytes 10 to 13 of the file header hold the offset of the pixel data. They are not aligned
    // for a DWORD, hence the copy.
    std::memcpy(&offset, data + 10, sizeof(offset));
    // BMP stores blue, green, red, so the bytes 20 40 90 become 0x904020. The bound makes sure
    // that all three bytes lie inside the buffer.
    const DWORD colour =
        offset + 3 <= size ? DWORD(data[offset + 2]) << 16 | DWORD(data[offset + 1]) << 8 | data[offset] : 0xFFFFFFFF;
    // CaptureStreamFrame hands over a buffer from the COM task allocator, and the caller has to
    // free it.
    CoTaskMemFree(data);
    return colour;
}

// Connects a source of five pictures to the installed renderer and runs the graph twice, with a
// device change between the runs. The counter sits between the filter and the loop, so it sees
// both the frames and the requests for surfaces.
TEST(PresentationChainTest, InstalledVmr9PresentsEveryFrameAndReallocatesOnANewDevice)
{
    EXPECT_EQ(RunChild([] {
                  ChainRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "start");
                  constexpr int kFrames = 5;
                  std::vector<std::vector<BYTE>> pictures;
                  for (int i = 0; i < kFrames; ++i) {
                      std::vector<BYTE> picture(16 * 16 * 4);
                      for (size_t p = 0; p < picture.size(); p += 4) {
                          // Bytes are in the order blue, green, red, unused. Blue takes 0x20,
                          // 0x50, 0x80, 0xB0 and 0xE0, so each picture can be told apart and the
                          // largest value still fits a byte.
                          picture[p] = BYTE(0x20 + 0x30 * i);
                          picture[p + 1] = 0x40;
                          picture[p + 2] = 0x90;
                      }
                      pictures.push_back(std::move(picture));
                  }
                  ComPtr<graph_test::Rgb32PictureSource> source =
                      MakeComObject<graph_test::Rgb32PictureSource>(16, 16, std::move(pictures));
                  ComPtr<Vmr9Renderer> vmr = MakeComObject<Vmr9Renderer>();
                  // Both the renderless mode and the place in the graph must be settled before
                  // AddVideoFilter, which refuses a renderer lacking either.
                  if (FAILED(vmr->SetRenderingMode(VMR9Mode_Renderless))
                      || FAILED(rig.graph->AddFilter(vmr.Get(), L"VMR9 Renderer"))
                      || FAILED(rig.graph->AddFilter(source.Get(), L"Source")))
                      return Failed(11, "graph");
                  StreamHandle handle = 0;
                  if (FAILED(rig.loop->AddVideoFilter(vmr.Get(), &handle)))
                      return Failed(12, "attach");
                  auto* loop = static_cast<RenderLoop*>(rig.loop.Get());
                  ComPtr<Vmr9PresentCounter> counter = MakeComObject<Vmr9PresentCounter>(loop);
                  // Done after AddVideoFilter, since it needs the handle. The counter takes over
                  // as the filter's allocator under the same handle, so the calls it forwards
                  // still name the right stream in the loop.
                  if (FAILED(vmr->AdviseSurfaceAllocator(handle, counter.Get())))
                      return Failed(13, "advise");
                  ComPtr<IPin> out, in;
                  source->FindPin(L"1", out.GetAddressOf());
                  vmr->FindPin(L"In", in.GetAddressOf());
                  // Connecting the pins is what makes the filter ask for surfaces, so the count
                  // must be 1 before the graph has run at all.
                  if (FAILED(rig.graph->ConnectDirect(out.Get(), in.Get(), nullptr)) || counter->initializations != 1)
                      return Failed(14, "surfaces on connection");

                  ComPtr<IMediaControl> control;
                  rig.graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()));
                  control->Run();
                  // The graph is stopped before the count is judged and the picture captured, so
                  // the last frame stays in place.
                  const int first = counter->WaitForPresented(kFrames);
                  control->Stop();
                  if (first != kFrames)
                      return Failed(15, "every frame presented");
                  // The last picture has blue 0x20 + 0x30 * 4 = 0xE0, giving 0x9040E0. The match
                  // is exact, because the capture is expected to hold the source's pixels without
                  // the offset and gain seen in the back buffer.
                  if (CapturedColour(loop, handle) != 0x904000 + 0x20 + 0x30 * (kFrames - 1))
                      return Failed(16, "last frame's pixels");

                  ComPtr<IDirect3DDevice9> device;
                  rig.Presenter()->GetDevice(&device);
                  // The device is the one already in use; the announcement alone must make the
                  // renderer allocate again, which the second count of initializations shows.
                  if (FAILED(rig.loop->ChangeDevice(device.Get(), nullptr)))
                      return Failed(17, "change device");
                  control->Run();
                  // The counter is not reset between the runs, so the second run has to bring the
                  // total to 10.
                  const int second = counter->WaitForPresented(2 * kFrames);
                  control->Stop();
                  if (second != 2 * kFrames || counter->initializations != 2)
                      return Failed(18, "surfaces again after the device change");
                  source->FindPin(L"1", out.GetAddressOf());
                  // Each pin clears only its own side of a connection, so both are called, and
                  // this happens before the stream is removed.
                  out->Disconnect();
                  in->Disconnect();
                  rig.loop->RemoveVideoFilter(handle);
                  return 0;
              }),
              0);
}

// The first output pin of the filter that offers the major type.
ComPtr<IPin> OutputOf(IBaseFilter* filter, const GUID& majorType)
{
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.GetAddressOf());
    ComPtr<IPin> pin;
    // One pin at a time; ReleaseAndGetAddressOf drops the pin of the previous round. When the
    // enumeration ends without a match, the function returns null.
    while (pins && pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* type = nullptr;
        // Only the first type that a pin offers is looked at. Input pins and pins that offer
        // nothing yet are passed over.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT
            || FAILED(pin->EnumMediaTypes(types.GetAddressOf())) || types->Next(1, &type, nullptr) != S_OK)
            continue;
        // The comparison is stored first because DeleteMediaType frees the type that it reads.
        const bool wanted = type->majortype == majorType;
        DeleteMediaType(type);
        if (wanted)
            return pin;
    }
    return nullptr;
}

// The film's source and FFmpeg's demultiplexer in the graph, feeding the decoder (added too).
HRESULT AddDecodedFilm(IGraphBuilder* graph, const std::string& film, FfmpegVideoDecoder* decoder)
{
    ComPtr<IBaseFilter> source;
    ComPtr<FfmpegDemultiplexer> demux = MakeComObject<FfmpegDemultiplexer>();
    // Widens byte by byte, which is right for a path in plain ASCII such as the tests use.
    const std::wstring path(film.begin(), film.end());
    HRESULT hr = graph->AddSourceFilter(path.c_str(), L"Source", source.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(demux.Get(), L"Splitter");
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(decoder, L"Decoder");
    ComPtr<IPin> splitterIn, decoderIn;
    demux->FindPin(L"Input", splitterIn.GetAddressOf());
    decoder->FindPin(L"XForm In", decoderIn.GetAddressOf());
    // The pins are looked up whatever happened before, so an earlier error keeps its code and only
    // a missing pin turns into E_FAIL.
    if (SUCCEEDED(hr) && (!splitterIn || !decoderIn))
        hr = E_FAIL;
    // The source is joined to the splitter before the splitter's video output is looked for,
    // because a demultiplexer learns which streams it has from its input. The decoder's output is
    // left open for the caller.
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(OutputOf(source.Get(), MEDIATYPE_Stream).Get(), splitterIn.Get(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(OutputOf(demux.Get(), MEDIATYPE_Video).Get(), decoderIn.Get(), nullptr);
    return hr;
}

// A decoded film through the installed VMR-9 in each of the decoder's planar layouts,
// converted to RGB on the GPU: the picture's colour comes back from the render loop,
// U and V where they belong.
TEST(PresentationChainTest, DecodedPlanarPicturesReachTheScreenInTheirColour)
{
    // The folder belongs to the parent and is removed when the test ends, after the child has
    // finished with the film.
    test_support::TemporaryFolder folder{"lumaro-vmr9-film"};
    const std::string film = folder.Path() + "/film.mp4";
    // 0.4 seconds at 25 frames a second make 10 pictures, all of one colour, so it does not matter
    // which frame or pixel is captured.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x2060C0:size=64x48:rate=25:duration=0.4 "
                                        "-c:v libx264 -pix_fmt yuv420p '"
                                        + film + "'"));
    EXPECT_EQ(RunChild([&] {
                  ChainRig rig;
                  if (FAILED(rig.Start()) || FAILED(RegisterGraphLayer()))
                      return Failed(10, "start");
                  ComPtr<FfmpegVideoDecoder> decoder = MakeComObject<FfmpegVideoDecoder>();
                  ComPtr<Vmr9Renderer> vmr = MakeComObject<Vmr9Renderer>();
                  // The decoder gets its input here, so it knows the picture format before its
                  // output types are asked for below.
                  if (FAILED(AddDecodedFilm(rig.graph.Get(), film, decoder.Get()))
                      || FAILED(vmr->SetRenderingMode(VMR9Mode_Renderless))
                      || FAILED(rig.graph->AddFilter(vmr.Get(), L"VMR9 Renderer")))
                      return Failed(11, "graph");
                  ComPtr<IPin> decoderOut, vmrIn;
                  decoder->FindPin(L"XForm Out", decoderOut.GetAddressOf());
                  vmr->FindPin(L"In", vmrIn.GetAddressOf());
                  if (!decoderOut || !vmrIn)
                      return Failed(12, "pins");
                  StreamHandle handle = 0;
                  if (FAILED(rig.loop->AddVideoFilter(vmr.Get(), &handle)))
                      return Failed(13, "attach");
                  auto* loop = static_cast<RenderLoop*>(rig.loop.Get());
                  ComPtr<Vmr9PresentCounter> counter = MakeComObject<Vmr9PresentCounter>(loop);
                  if (FAILED(vmr->AdviseSurfaceAllocator(handle, counter.Get())))
                      return Failed(14, "advise");
                  ComPtr<IMediaControl> control;
                  ComPtr<IMediaSeeking> seeking;
                  rig.graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()));
                  rig.graph->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf()));
                  // Left to itself the decoder connects with its first type; then each other planar one.
                  const struct {
                      // The position in the decoder's list of output types; -1 means that no type
                      // is passed and the pins agree on one themselves.
                      int position;
                      GUID subtype;
                  } layouts[] = {{-1, MEDIASUBTYPE_YV12}, {1, MEDIASUBTYPE_NV12}, {2, MEDIASUBTYPE_IYUV}};
                  for (const auto& layout : layouts) {
                      CMediaType chosen;
                      // Compared with S_OK and not tested with FAILED, because the end of a type
                      // list is reported by a success code.
                      if (layout.position >= 0 && decoder->GetMediaType(layout.position, &chosen) != S_OK)
                          return Failed(15, "type");
                      if (FAILED(rig.graph->ConnectDirect(decoderOut.Get(), vmrIn.Get(),
                                                          layout.position >= 0 ? &chosen : nullptr)))
                          return Failed(16, "decoder to renderer");
                      AM_MEDIA_TYPE connected{};
                      // The returned type owns a format block, so it is freed on both outcomes,
                      // after the subtype has been compared. Without this check a fallback to an
                      // RGB type could pass the colour test unnoticed.
                      vmrIn->ConnectionMediaType(&connected);
                      const bool planar = connected.subtype == layout.subtype;
                      FreeMediaType(connected);
                      if (!planar)
                          return Failed(17, "planar connection");
                      // The previous layout has already played part of the film, so each run is
                      // sent back to the start; the stop position is left alone.
                      LONGLONG start = 0;
                      seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                      // The counter keeps adding over the three layouts, so only an increase over
                      // this value shows a frame of the present one.
                      const int before = counter->Presented();
                      control->Run();
                      // The graph runs on the rig's manual clock.
                      for (int step = 0; step < 200 && counter->Presented() == before; ++step) {
                          rig.clock.Advance(40);
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      control->Stop();
                      const DWORD colour = CapturedColour(loop, handle);
                      // The tolerance of 8 allows for the lossy encoding and the conversion to YUV
                      // and back. Swapped U and V planes go far beyond it, as they would make red
                      // the strongest channel in place of blue.
                      if (counter->Presented() == before || !d3d_test::Near(colour, 0x2060C0, 8)) {
                          std::fprintf(stderr, "colour %06X\n", static_cast<unsigned>(colour));
                          return Failed(18, "the film's colour");
                      }
                      // A connected pin cannot be connected again, so both ends are freed before
                      // the next layout is tried.
                      decoderOut->Disconnect();
                      vmrIn->Disconnect();
                  }
                  rig.loop->RemoveVideoFilter(handle);
                  return 0;
              }),
              0);
}

// A renderless VMR-9's allocator and presenter of its own on test devices: the surface
// comes from the filter's helper on the filter's device, and at the frame's GetSurface
// named the filter is moved to the second device, as the render thread's device change
// can land while a frame is on its way. Each presented picture's centre is read back.
class DeviceChangingPresenter final : public ComObject<IVMRSurfaceAllocator9, IVMRImagePresenter9> {
public:
    // The filter is kept as a plain pointer and must outlive this object, while the two devices
    // are held by reference.
    DeviceChangingPresenter(Vmr9Renderer* vmr, IDirect3DDevice9* first, IDirect3DDevice9* second, int changeAt)
            : vmr_(vmr),
              first_(first),
              second_(second),
              changeAt_(changeAt)
    {}

    HRESULT InitializeDevice(DWORD_PTR, VMR9AllocationInfo* info, DWORD* count) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        IDirect3DSurface9* made = nullptr;
        *count = 1;
        // Exactly one surface is requested, whatever count came in. Attach takes over the
        // reference from the helper without adding another and drops the earlier surface.
        const HRESULT hr = vmr_->AllocateSurfaceHelper(info, count, &made);
        surface_.Attach(made);
        // Remembered together with the surface, because PresentImage has to read the pixels back
        // through the device the surface was made on.
        surfaceDevice_ = changed_ ? second_ : first_;
        return hr;
    }
    // The surface is not dropped here; it stays until the next InitializeDevice replaces it.
    HRESULT TerminateDevice(DWORD_PTR) override { return S_OK; }
    HRESULT GetSurface(DWORD_PTR, DWORD, DWORD, IDirect3DSurface9** surface) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Requests are counted from 1, so a changeAt_ of 2 lets the first one pass on the old
        // device. The caller still receives the old device's surface below, which is the situation
        // under test. The lock is held and is not recursive, so ChangeD3DDevice must not call back
        // into this object on the same thread.
        if (++asked_ == changeAt_) {
            changed_ = true;
            vmr_->ChangeD3DDevice(second_.Get(), nullptr);
        }
        return surface_.CopyTo(surface);
    }
    HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify9*) override { return S_OK; }
    HRESULT StartPresenting(DWORD_PTR) override { return S_OK; }
    HRESULT StopPresenting(DWORD_PTR) override { return S_OK; }
    HRESULT PresentImage(DWORD_PTR, VMR9PresentationInfo* info) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        const std::vector<std::uint32_t> pixels = d3d_test::ReadBack(surfaceDevice_.Get(), info->lpSurf);
        // Index 24 * 64 + 32 = 1568 is row 24, column 32, the centre of a 64 x 48 picture. A frame
        // already on its way when the device changed is counted too, since changed_ is set by
        // then.
        if (changed_ && pixels.size() > 24 * 64 + 32) {
            ++presentedAfterChange_;
            // The mask drops the top byte, so the value can be compared with a colour written as
            // 0xRRGGBB.
            lastColour_ = pixels[24 * 64 + 32] & 0xFFFFFF;
        }
        return S_OK;
    }

    int PresentedAfterChange()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return presentedAfterChange_;
    }
    std::uint32_t LastColour()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lastColour_;
    }

private:
    Vmr9Renderer* vmr_;
    ComPtr<IDirect3DDevice9> first_;
    ComPtr<IDirect3DDevice9> second_;
    const int changeAt_;
    // Guards the surface, its device, the counters and the colour, which the filter's calls write
    // and the test's thread reads.
    std::mutex lock_;
    ComPtr<IDirect3DSurface9> surface_;
    ComPtr<IDirect3DDevice9> surfaceDevice_;
    int asked_ = 0;
    bool changed_ = false;
    int presentedAfterChange_ = 0;
    std::uint32_t lastColour_ = 0;
};

// A device change that lands between the frame's look at the filter's device and its
// staging surface: that frame goes on the old device, and the frames after it are
// converted on the new device through a staging surface of the new device's own (the
// old one's plane textures mean nothing in the new device's context).
TEST(PresentationChainTest, PlanarFramesAfterADeviceChangeMidFrameUseTheNewDevice)
{
    // 0.8 seconds at 25 frames a second give 20 pictures, enough for a change at the second
    // request and four presented frames afterwards.
    test_support::TemporaryFolder folder{"lumaro-vmr9-change"};
    const std::string film = folder.Path() + "/film.mp4";
    // Every picture a key frame: a slow run whose frames come late skips none but the late one.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x2060C0:size=64x48:rate=25:duration=0.8 "
                                        "-c:v libx264 -g 1 -pix_fmt yuv420p '"
                                        + film + "'"));
    EXPECT_EQ(RunChild([&] {
                  // No presenter draws meanwhile: the devices' shaders are made one after the other.
                  ManualClock clock;
                  SetCurrentClock(&clock);
                  ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
                  // Two independent devices replace the chain's presenter here, and the filter is
                  // given the first one directly.
                  d3d_test::TestDevice first, second;
                  if (FAILED(RegisterGraphLayer()) || !d3d_test::MakeTestDevice(64, 64, &first)
                      || !d3d_test::MakeTestDevice(64, 64, &second))
                      return Failed(10, "start");
                  ComPtr<FfmpegVideoDecoder> decoder = MakeComObject<FfmpegVideoDecoder>();
                  ComPtr<Vmr9Renderer> vmr = MakeComObject<Vmr9Renderer>();
                  if (FAILED(AddDecodedFilm(graph.Get(), film, decoder.Get()))
                      || FAILED(vmr->SetRenderingMode(VMR9Mode_Renderless))
                      || FAILED(graph->AddFilter(vmr.Get(), L"VMR9 Renderer")))
                      return Failed(11, "graph");
                  // With 2 as the last argument, the first request is served wholly on the first
                  // device and the change lands on the second.
                  ComPtr<DeviceChangingPresenter> presenter =
                      MakeComObject<DeviceChangingPresenter>(vmr.Get(), first.device.Get(), second.device.Get(), 2);
                  // The filter has its device before the connection is made, as the surface is
                  // then allocated through the filter's helper. The user id 1 has no meaning to
                  // the presenter, which ignores it.
                  if (FAILED(vmr->SetD3DDevice(first.device.Get(), nullptr))
                      || FAILED(vmr->AdviseSurfaceAllocator(1, presenter.Get())))
                      return Failed(12, "advise");
                  ComPtr<IPin> decoderOut, vmrIn;
                  decoder->FindPin(L"XForm Out", decoderOut.GetAddressOf());
                  vmr->FindPin(L"In", vmrIn.GetAddressOf());
                  if (!decoderOut || !vmrIn || FAILED(graph->ConnectDirect(decoderOut.Get(), vmrIn.Get(), nullptr)))
                      return Failed(13, "decoder to renderer");
                  ComPtr<IMediaControl> control;
                  graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()));
                  control->Run();
                  // The graph runs on the manual clock.
                  for (int step = 0; step < 200 && presenter->PresentedAfterChange() < 4; ++step) {
                      clock.Advance(40);
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
                  control->Stop();
                  const std::uint32_t colour = presenter->LastColour();
                  // Both conditions are needed: the count shows that frames kept coming after the
                  // change, and the colour of the last one shows that its planes were converted
                  // properly.
                  if (presenter->PresentedAfterChange() < 4 || !d3d_test::Near(colour, 0x2060C0, 8)) {
                      std::fprintf(stderr, "%d frames after the change, colour %06X\n",
                                   presenter->PresentedAfterChange(), static_cast<unsigned>(colour));
                      return Failed(14, "frames on the new device");
                  }
                  decoderOut->Disconnect();
                  vmrIn->Disconnect();
                  // The clock is a local variable of this lambda, so it is uninstalled before it
                  // goes out of scope.
                  SetCurrentClock(nullptr);
                  return 0;
              }),
              0);
}

} // namespace
