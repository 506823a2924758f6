#pragma once
// The page engine without a window, for the tests of pages, controls and plug-ins: an
// engine started on a skin of the test's own, living on an interface thread that runs the
// window layer's message loop; input handed to it as the frame hands it; a tick that
// advances a manual clock (the current clock meanwhile, so window timers inside modal
// loops run on test time); and the composed interface read back: rendered into a
// surfaceless device in the Direct3D display method, composed by software into the
// engine's back surface in the overlay and Xcard methods. A device reads its EGL platform
// once per process: a test that renders runs in a child process of its own
// (support/ChildProcess.h).
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DibSurface.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace page_harness {

// A page with nothing but its root group: the status page of a skin that needs none.
inline constexpr char kRootOnlyPage[] = "<page><layout><group id='root' root='yes'/></layout></page>\n";

// The frame as the engine sees it: a host window of the window layer (made on the
// interface thread), the player's host face a test gives it (none by default) and counts
// of what the engine asked of it.
class HarnessFrame final : public IOsdFrameLink {
public:
    void Redraw() override { ++redraws; }
    HWND GetHostWindow() override { return window; }
    void EnableHostWindow(BOOL enable) override { enabled = enable; }
    void HideCursor() override { ++cursorHides; }
    void ShowContextMenu() override { ++contextMenus; }
    HRESULT PlayFiles(const wchar_t*) override { return S_OK; }
    HRESULT StartScreenSaver(BOOL) override { return S_OK; }
    HostCallbacks* GetHostCallbacks() override { return nullptr; }
    PlayerHostInterface* GetPlayerHost() override { return playerHost; }

    HWND window = nullptr;
    PlayerHostInterface* playerHost = nullptr;
    int redraws = 0;
    int cursorHides = 0;
    int contextMenus = 0;
    BOOL enabled = TRUE;
};

class PageHarness {
public:
    // The interface thread starts at once; the raster is width x height pixels.
    PageHarness(LONG width = 64, LONG height = 48);
    // Stops the engine and the interface thread.
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // Writes a file of the skin below the harness's program folder (the folders made).
    void WriteSkinFile(const std::string& relativePath, const std::string& text);
    const std::string& ProgramFolder() const { return program_.Path(); }

    // Makes the engine of the display mode on the interface thread; configure may set its
    // hooks and the start values (the plug-in folder, the layout sizes) before it is
    // started and the theme loaded; in the software methods the viewport then becomes a
    // window of the raster size and they get their drawing surfaces, as the frame does.
    // The first failure.
    HRESULT Start(LONG displayMode, const std::wstring& theme = L"default",
                  const std::function<void(OsdEngine&, OsdEngineStartValues&)>& configure = {});
    // Start on the built program's own skin and plug-ins (its default theme), laid out on
    // layoutWidth x layoutHeight as the program lays out its design size; 0 keeps the
    // raster size.
    HRESULT StartInstalledSkin(LONG displayMode, LONG layoutWidth = 0, LONG layoutHeight = 0);

    // Gives the engine a new viewport as the frame does after a size change: a window
    // whose client area is width x height pixels, or full screen on a monitor of that
    // size (the aspect ratio the monitor's). In the software display methods Render then
    // reads the interface at that size.
    void Resize(LONG width, LONG height, bool fullScreen);

    // Runs the task on the interface thread and waits for it.
    void Run(const std::function<void()>& task);
    // Queues the task for the interface thread without waiting: a modal loop that a Run
    // is blocked in takes it.
    void Post(std::function<void()> task);
    // The engine; touch it only inside Run or Post.
    OsdEngine& Engine() { return *engine_; }
    HarnessFrame& Frame() { return frame_; }

    // Input as the frame delivers it. Command and Key answer handled (1 or 0), the pointer
    // calls 0 when handled.
    LONG Command(LONG vmsg);
    LONG Key(LONG key);
    LONG PointerMove(float x, float y);
    LONG PointerDown(float x, float y, bool right = false);
    LONG PointerUp(float x, float y, bool right = false);
    // Advances the manual clock and the engine by elapsed milliseconds; the tick's code.
    LONG Tick(DWORD elapsed);
    // The interface as 0xAARRGGBB words, top row first; empty when it fails. In the
    // Direct3D method rendered into the back buffer of a surfaceless device of the raster
    // size, with the frame's blending and sampler states over opaque black; in the overlay
    // and Xcard methods the engine's software frame (only what changed since the last one
    // is drawn again) in the surface the method draws its pages into.
    std::vector<std::uint32_t> Render();
    // The device Render draws with in the Direct3D method (made at the first call), for a
    // test's own textures.
    IDirect3DDevice9* Device();
    LONG Width() const { return width_; }
    LONG Height() const { return height_; }

private:
    void ThreadMain();
    void RunNextTask();
    static LRESULT TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    LONG width_;
    LONG height_;
    LONG displayMode_ = osmVMR9;
    folder_test::IsolatedFolders folders_;
    folder_test::TemporaryFolder program_;
    folder_test::ScopedEnvironment installDir_;
    ManualClock clock_;
    HarnessFrame frame_;
    std::unique_ptr<OsdEngine> engine_;
    ComPtr<IDirect3D9> direct3D_;
    ComPtr<IDirect3DDevice9> device_;

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    HWND taskWindow_ = nullptr;
    bool threadReady_ = false;
    std::thread thread_;
};

// What Render does, for an engine that runs elsewhere: draws its interface into the
// device's back buffer over opaque black and reads it back. Call it on the engine's
// thread, with the device that the engine's last tick had.
std::vector<std::uint32_t> RenderInterface(OsdEngine& engine, IDirect3DDevice9* device, LONG width, LONG height);

// Compares the pixels channel by channel, within the tolerance, with the reference
// picture "<name>.png" of tests/fixtures/page_harness/. A missing reference fails with
// the command that writes it (LUMARO_WRITE_REFERENCES=1 writes every reference a test
// compares with).
::testing::AssertionResult MatchesReference(const std::vector<std::uint32_t>& pixels, LONG width, LONG height,
                                            const std::string& name, int tolerance);
// The same for a child process, which makes no assertions: says the difference on
// standard error.
bool ChildMatchesReference(const std::vector<std::uint32_t>& pixels, LONG width, LONG height, const std::string& name,
                           int tolerance);

// One colour as the display method draws it: a texture of the device in the Direct3D
// method, a one-pixel surface (premultiplied 0xAARRGGBB) in the software methods; made
// on the interface thread.
struct Swatch {
    ComPtr<IDirect3DTexture9> texture;
    DibSurface surface;
};
// The swatch of the colour: a texture of the device when one is given, else a surface.
HRESULT MakeSwatch(IDirect3DDevice9* device, std::uint32_t colour, Swatch& swatch);
// Fills the site's rectangle with the swatch as a control draws a layer (through the
// effects when given): the texture over four vertices, or the surface stretched over the
// rectangle's two corners.
HRESULT DrawSwatchInSite(OsdEngine& engine, IControlSite* site, IEffectStack* effects, Swatch& swatch);

} // namespace page_harness
