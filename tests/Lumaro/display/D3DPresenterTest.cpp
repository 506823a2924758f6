// The presenter on the surfaceless platform, each case in a child process: a hidden
// frame window stands for the display, the manual clock paces the frames and the back
// buffer is read back.
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/VideoMixer.h"
#include "Lumaro/display/VideoSource.h"
#include "PresenterTestHelpers.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
using d3d_test::Failed;
using d3d_test::Near;

// A presenter on a hidden window of the size, fed by the client.
struct PresenterRig {
    // Members are destroyed in reverse order, so the clock outlives the client, the source and the
    // presenter.
    ManualClock clock;
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    ComPtr<VideoSource> source = MakeComObject<VideoSource>();
    ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
    HWND window = nullptr;

    // The presenter is terminated while its source, client and window still exist. The current
    // clock is reset here because it points at a member that is about to go.
    ~PresenterRig()
    {
        presenter->Terminate();
        source->ReleaseClient();
        SetCurrentClock(nullptr);
        if (window)
            DestroyWindow(window);
    }

    // Puts the clock and the client in place before Initialize, so the presenter finds both from
    // its first call, and returns what Initialize returns.
    HRESULT Start(int width, int height)
    {
        // Takes away the settings that would lead to a desktop session. The change stays inside
        // the child process that runs the case.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("EGL_PLATFORM");
        SetCurrentClock(&clock);
        window = MakeHiddenWindow(width, height);
        // The client reports the same size as the window, so both agree on the client area.
        client->clientWidth = width;
        client->clientHeight = height;
        source->SetClient(client.Get());
        return presenter->Initialize(window, window, 0, nullptr, source.Get());
    }

    std::uint32_t PixelAt(int x, int y)
    {
        UINT width = 0;
        const std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter.Get(), &width);
        // Pixels lie row by row: in a buffer 64 wide, (10, 10) is index 650. A position past the
        // end gives a fixed colour that no test expects, so the probe fails instead of reading out
        // of bounds.
        const size_t index = size_t(y) * width + size_t(x);
        return index < pixels.size() ? pixels[index] : 0xDEADBEEF;
    }
};

TEST(D3DPresenterTest, FrameRateAndPacing)
{
    // Each failed check returns a code of its own, so the result tells which step went wrong; 0
    // means that all held.
    EXPECT_EQ(RunChild([] {
                  PresenterRig rig;
                  if (FAILED(rig.Start(64, 64)))
                      return Failed(10, "initialize");
                  D3DPresenter& presenter = *rig.presenter.Get();
                  // Starts at -1, so that the 0 expected below must have been written by the call.
                  LONG rate = -1;
                  if (presenter.GetCurrentFrameRate(&rate) != S_OK || rate != 0)
                      return Failed(11, "current rate before any frame");
                  // Rates are in hundredths of a frame per second, so the interval in milliseconds
                  // is 100000 / rate: 1 for 100000, and 66 for 1515. The two refused rates come
                  // first and must leave the interval at its initial 33.
                  const struct {
                      LONG rate;
                      HRESULT result;
                      DWORD interval;
                  } rates[] = {{0, E_INVALIDARG, 33}, {100001, E_INVALIDARG, 33}, {100000, S_OK, 1}, {1515, S_OK, 66}};
                  for (const auto& row : rates) {
                      if (presenter.SetFrameRate(row.rate) != row.result || presenter.Interval() != row.interval)
                          return Failed(12, "frame rate table");
                  }
                  // Before any frame is drawn, the average reports the rate just set.
                  if (presenter.GetAverageFrameRate(&rate) != S_OK || rate != 1515)
                      return Failed(13, "average after SetFrameRate");

                  // The first call sets the base time; the interval then runs from it.
                  presenter.RenderIfDue(FALSE);
                  if (presenter.FrameCount() != 0)
                      return Failed(14, "drawn before the interval");
                  // 65 ms is one short of the interval, and the next step lands exactly on 66, so
                  // both sides of the limit are checked.
                  rig.clock.Advance(65);
                  presenter.RenderIfDue(FALSE);
                  if (presenter.FrameCount() != 0)
                      return Failed(15, "drawn at 65 ms");
                  rig.clock.Advance(1);
                  presenter.RenderIfDue(FALSE);
                  if (presenter.FrameCount() != 1)
                      return Failed(16, "not drawn at 66 ms");
                  // Only 1 ms after the last frame, so nothing but the TRUE argument can cause
                  // this one.
                  rig.clock.Advance(1);
                  presenter.RenderIfDue(TRUE);
                  if (presenter.FrameCount() != 2)
                      return Failed(17, "forced frame not drawn");
                  // The current rate follows from the time between the last two frames: 100000 / 1
                  // ms, not the 1515 that was set.
                  if (presenter.GetCurrentFrameRate(&rate) != S_OK || rate != 100000)
                      return Failed(18, "current rate after a 1 ms frame");

                  // While a slideshow picture is shown, frames come every 33 ms.
                  ComPtr<IDirect3DDevice9> device;
                  presenter.GetDevice(&device);
                  ComPtr<IDirect3DTexture9> red = d3d_test::SolidTexture(device.Get(), 0xFFFF0000);
                  rig.client->pictureA = red.Get();
                  // More than the frames below need, so the pictures do not run out while the
                  // pacing is measured.
                  rig.client->picturesLeft = 100;
                  rig.clock.Advance(1);
                  // Forced, to bring the picture on screen as frame 3; the picture interval is
                  // counted from here.
                  presenter.RenderIfDue(TRUE);
                  rig.clock.Advance(32);
                  presenter.RenderIfDue(FALSE);
                  // 32 ms is one short of the picture interval. The next millisecond must draw,
                  // although the interval set above is still 66 ms.
                  if (presenter.FrameCount() != 3)
                      return Failed(19, "picture pacing drew at 32 ms");
                  rig.clock.Advance(1);
                  presenter.RenderIfDue(FALSE);
                  if (presenter.FrameCount() != 4)
                      return Failed(20, "picture pacing did not draw at 33 ms");
                  rig.client->picturesLeft = 0;
                  return 0;
              }),
              0);
}

// Nothing is composed or presented while nothing changes; what changes is presented at
// the next frame, an exposed window at once.
TEST(D3DPresenterTest, OnlyAChangedFrameIsComposedAndPresented)
{
    EXPECT_EQ(RunChild([] {
                  PresenterRig rig;
                  if (FAILED(rig.Start(64, 64)))
                      return Failed(10, "initialize");
                  D3DPresenter& presenter = *rig.presenter.Get();
                  RecordingClient& client = *rig.client.Get();
                  client.interfaceColour = 0xFFFF0000;
                  client.interfaceRight = 32;
                  // From here on the client reports no change, so any later composing has another
                  // cause.
                  client.interfaceChanges = false;
                  // Only sets the base time; no frame is drawn, so the counts below start from
                  // zero.
                  presenter.RenderIfDue(FALSE);
                  // One tick of the frame, then the render thread's look once the interval passed.
                  const auto tick = [&](ULONGLONG wait) {
                      presenter.Compose();
                      rig.clock.Advance(wait);
                      presenter.RenderIfDue(FALSE);
                  };
                  // The new interface texture is drawn whole whatever the pages say.
                  tick(33);
                  if (presenter.InterfaceComposeCount() != 1 || presenter.FrameCount() != 1
                      || !Near(rig.PixelAt(10, 10), 0xFFFF0000, 2))
                      return Failed(11, "the first frame");
                  // Each of these ticks passes the full interval, so it is the lack of change, not
                  // the pacing, that holds the frames back.
                  for (int unchanged = 0; unchanged < 5; ++unchanged)
                      tick(33);
                  if (presenter.InterfaceComposeCount() != 1 || presenter.FrameCount() != 1)
                      return Failed(12, "an unchanged frame was composed or presented");

                  // The colour changes along with the flag, so the pixel probe shows that the new
                  // content was really drawn and not just counted.
                  client.interfaceChanges = true;
                  client.interfaceColour = 0xFF00FF00;
                  tick(33);
                  if (presenter.InterfaceComposeCount() != 2 || presenter.FrameCount() != 2
                      || !Near(rig.PixelAt(10, 10), 0xFF00FF00, 2))
                      return Failed(13, "a changed interface");
                  client.interfaceChanges = false;

                  // An exposed window: presented within the interval, not composed.
                  presenter.Repaint();
                  rig.clock.Advance(1);
                  presenter.RenderIfDue(FALSE);
                  tick(33);
                  // One more frame over both looks: the exposure is presented once, and the
                  // following tick adds nothing. The compose count stays at 2 because the
                  // interface itself did not change.
                  if (presenter.InterfaceComposeCount() != 2 || presenter.FrameCount() != 3)
                      return Failed(14, "the exposed window");

                  // The wait cursor: each tick while it shows, and once more when it goes.
                  const struct {
                      D3DCOLOR cursor;
                      BOOL playerShowing;
                      DWORD frames;
                  } steps[] = {{0xFF0000FF, FALSE, 4}, {0xFF0000FF, FALSE, 5}, {0, FALSE, 6}, {0, FALSE, 6},
                               {0, TRUE, 7},           {0, TRUE, 8},           {0, FALSE, 8}};
                  for (const auto& step : steps) {
                      client.waitCursorColour = step.cursor;
                      presenter.SetPlayerShowing(step.playerShowing);
                      tick(33);
                      if (presenter.FrameCount() != step.frames) {
                          std::fprintf(stderr, "cursor %08x, player showing %d: %lu frames, not %lu\n", step.cursor,
                                       step.playerShowing, static_cast<unsigned long>(presenter.FrameCount()),
                                       static_cast<unsigned long>(step.frames));
                          return Failed(15, "wait cursor and player");
                      }
                  }
                  // Still 2 after all seven steps: cursor and player cause presenting, not a new
                  // drawing of the interface.
                  return presenter.InterfaceComposeCount() == 2 ? 0 : Failed(16, "composed for the cursor");
              }),
              0);
}

TEST(D3DPresenterTest, BackBufferAndWaitCursorSizes)
{
    // A window that is not maximized gets a back buffer of at most 1024 x 768, and 64 x 8 stays as
    // it is; maximized or full screen uses the whole client size. The cursor sizes fit the largest
    // power of two within a quarter of the window height: 1080 / 4 = 270 gives 256, 768 / 4 = 192
    // gives 128, and 8 / 4 gives 2.
    const struct {
        int width, height;
        LONG windowed, maximized;
        UINT backWidth, backHeight;
        LONG waitCursor;
    } cases[] = {
        {1920, 1080, 1, 0, 1024, 768, 256},
        {1920, 1080, 1, 1, 1920, 1080, 256},
        {1920, 1080, 0, 0, 1920, 1080, 256},
        {1366, 768, 1, 1, 1366, 768, 128},
        {64, 8, 1, 0, 64, 8, 2},
    };
    for (const auto& row : cases) {
        // The row is added to the failure message, since the child's code alone would not tell
        // which case failed.
        EXPECT_EQ(RunChild([&] {
                      PresenterRig rig;
                      // Set before Start, because the present parameters checked below are the
                      // ones left by Initialize.
                      rig.client->windowed = row.windowed;
                      rig.client->maximized = row.maximized;
                      if (FAILED(rig.Start(row.width, row.height)))
                          return Failed(10, "initialize");
                      const D3DPRESENT_PARAMETERS parameters = rig.presenter->PresentParameters();
                      if (parameters.BackBufferWidth != row.backWidth || parameters.BackBufferHeight != row.backHeight)
                          return Failed(11, "back buffer size");
                      if (rig.presenter->WaitCursorSize() != row.waitCursor)
                          return Failed(12, "wait-cursor size");
                      return 0;
                  }),
                  0)
            << row.width << "x" << row.height << " windowed " << row.windowed << " maximized " << row.maximized;
    }
}

TEST(D3DPresenterTest, InterfaceAndWaitCursorLieOverThePicture)
{
    EXPECT_EQ(RunChild([] {
                  PresenterRig rig;
                  if (FAILED(rig.Start(64, 64)))
                      return Failed(10, "initialize");
                  ComPtr<IDirect3DDevice9> device;
                  rig.presenter->GetDevice(&device);
                  ComPtr<IDirect3DTexture9> blue = d3d_test::SolidTexture(device.Get(), 0xFF0000FF);
                  rig.client->pictureA = blue.Get();
                  rig.client->picturesLeft = 1;
                  // Half-transparent red over columns 0..31 and a one-pixel line at 40.
                  rig.client->interfaceColour = 0x80FF0000;
                  rig.client->interfaceLeft = 0;
                  rig.client->interfaceRight = 32;
                  if (FAILED(rig.presenter->Compose()) || FAILED(rig.presenter->RenderIfDue(TRUE)))
                      return Failed(11, "frame");
                  // An alpha of 0x80 is 128 / 255, about 0.502. Red comes to 128 and the blue left
                  // from the picture to 127, so 0xFF80007F is expected, within 2 per channel.
                  const float a = 128.0f / 255.0f;
                  const std::uint32_t blended =
                      0xFF000000 | std::uint32_t(255 * a + 0.5f) << 16 | std::uint32_t(255 * (1 - a) + 0.5f);
                  if (!Near(rig.PixelAt(10, 10), blended, 2))
                      return Failed(12, "interface over video");
                  // Columns 31 and 32 lie on either side of the interface's right edge, so a shift
                  // of a single pixel shows up. The neighbouring columns are printed to tell in
                  // which direction it moved.
                  if (!Near(rig.PixelAt(31, 40), blended, 2) || !Near(rig.PixelAt(32, 40), 0xFF0000FF, 2)) {
                      for (int x = 29; x < 35; ++x)
                          std::fprintf(stderr, "%d: %08x\n", x, rig.PixelAt(x, 40));
                      return Failed(13, "interface edge off its column");
                  }
                  // Column 50 is outside the interface and must show the picture unblended.
                  if (!Near(rig.PixelAt(50, 10), 0xFF0000FF, 2))
                      return Failed(14, "video alone");

                  // The wait cursor: an opaque green square centred on the client area.
                  rig.client->waitCursorColour = 0xFF00FF00;
                  // Set again, because the frame before used up the one picture.
                  rig.client->picturesLeft = 1;
                  if (FAILED(rig.presenter->Compose()) || FAILED(rig.presenter->RenderIfDue(TRUE)))
                      return Failed(15, "frame with wait cursor");
                  const LONG side = rig.presenter->WaitCursorSize();
                  if (!Near(rig.PixelAt(32, 32), 0xFF00FF00, 2))
                      return Failed(16, "wait cursor centre");
                  // With a side of 16 the square starts at column 24 and the probe is column 22.
                  // Both probes lie under the interface on the same row, so they must have the
                  // same blended colour.
                  if (!Near(rig.PixelAt(32 - side / 2 - 2, 32), rig.PixelAt(10, 32), 2))
                      return Failed(17, "wait cursor spills");
                  // The rig was declared first and is destroyed last, so the client lets go of the
                  // picture while the local texture still exists.
                  rig.client->pictureA = nullptr;
                  return 0;
              }),
              0);
}

TEST(D3DPresenterTest, SlideshowCrossFadesAndFadesOut)
{
    EXPECT_EQ(RunChild([] {
                  PresenterRig rig;
                  if (FAILED(rig.Start(32, 32)))
                      return Failed(10, "initialize");
                  ComPtr<IDirect3DDevice9> device;
                  rig.presenter->GetDevice(&device);
                  ComPtr<IDirect3DTexture9> red = d3d_test::SolidTexture(device.Get(), 0xFFFF0000);
                  ComPtr<IDirect3DTexture9> green = d3d_test::SolidTexture(device.Get(), 0xFF00FF00);
                  rig.client->pictureA = red.Get();
                  rig.client->pictureB = green.Get();
                  // A quarter of red is 63 and three quarters of green are 191, which gives
                  // 0xFF3FBF00.
                  rig.client->progress = 0.25f;
                  rig.client->picturesLeft = 1;
                  rig.presenter->RenderIfDue(TRUE);
                  // B × 0.75 + A × 0.25.
                  if (!Near(rig.PixelAt(16, 16), 0xFF000000 | 63u << 16 | 191u << 8, 2))
                      return Failed(11, "cross-fade");

                  // The last picture, once pictures stop, fades over four frames.
                  rig.client->progress = 1.0f;
                  rig.client->picturesLeft = 1;
                  rig.presenter->RenderIfDue(TRUE);
                  if (!Near(rig.PixelAt(16, 16), 0xFFFF0000, 2))
                      return Failed(12, "picture");
                  // Each frame takes off 51, a fifth of 255, starting from the full picture. The
                  // second 0 checks that the picture stays gone instead of coming back or wrapping
                  // round.
                  const int levels[] = {204, 153, 102, 51, 0, 0};
                  for (int level : levels) {
                      // No picture is left now, so these forced frames draw the last one fading;
                      // the clock does not move, and the fade goes by frames, not by time.
                      rig.presenter->RenderIfDue(TRUE);
                      const int red = d3d_test::Channel(rig.PixelAt(16, 16), 16);
                      // The level goes into the code to tell the steps apart: 204 gives 17, 153
                      // gives 66, 102 gives 15 and 51 gives 64.
                      if (red < level - 2 || red > level + 2)
                          return Failed(13 + level % 100, "fade level");
                  }
                  // Cleared before the local textures are released, as the rig outlives them.
                  rig.client->pictureA = nullptr;
                  rig.client->pictureB = nullptr;
                  return 0;
              }),
              0);
}

TEST(D3DPresenterTest, RotatedPictureKeepsItsAspect)
{
    EXPECT_EQ(RunChild([] {
                  PresenterRig rig;
                  if (FAILED(rig.Start(64, 64)))
                      return Failed(10, "initialize");
                  ComPtr<IDirect3DDevice9> device;
                  rig.presenter->GetDevice(&device);
                  ComPtr<IDirect3DTexture9> red = d3d_test::SolidTexture(device.Get(), 0xFFFF0000);
                  rig.client->pictureA = red.Get();
                  // 40 x 20 about the centre, turned a quarter: 20 wide and 40 high.
                  rig.client->pictureWidth = 40;
                  rig.client->pictureHeight = 20;
                  rig.client->angle = 3.14159265f / 2;
                  rig.client->picturesLeft = 1;
                  rig.presenter->RenderIfDue(TRUE);
                  // Turned, the picture covers columns 22 to 42 and rows 12 to 52. The first four
                  // probes lie 2 pixels inside its edges; the last two, at columns 14 and 50,
                  // would be red only if the picture were unturned or stretched.
                  const struct {
                      int x, y;
                      bool red;
                  } probes[] = {{32, 14, true}, {32, 50, true},  {24, 32, true},
                                {40, 32, true}, {14, 32, false}, {50, 32, false}};
                  for (const auto& probe : probes) {
                      // Compares two truth values, so a probe fails both when red is missing and
                      // when it appears where it should not.
                      if (Near(rig.PixelAt(probe.x, probe.y), 0xFFFF0000, 2) != probe.red)
                          return Failed(11, "rotated picture");
                  }
                  rig.client->pictureA = nullptr;
                  return 0;
              }),
              0);
}
}
