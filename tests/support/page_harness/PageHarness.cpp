/*
 * Drives a page engine from a test thread while the engine lives on an interface thread with its
 * own message loop. Run and Post put tasks in a queue under lock_ and post one message for each;
 * the task window's procedure takes them out in order. Start must have made the engine before
 * input, ticks, resizes or renders are sent. Render then yields pixels, either from the engine's
 * software frame or through a Direct3D device made on demand, and MatchesReference compares such
 * pixels with a stored PNG.
 */
#include "support/page_harness/PageHarness.h"

#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "idl/ControlSite.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/gfx/Surface.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace page_harness {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kTaskWindowClass[] = L"LumaroPageHarnessTasks";
constexpr UINT kRunTasks = WM_USER + 1;

// A cairo surface holding the pixels (top row first).
SurfacePtr SurfaceOf(const std::vector<std::uint32_t>& pixels, LONG width, LONG height)
{
    SurfacePtr surface;
    if (FAILED(CreateSurface(width, height, true, &surface)))
        return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Copied row by row because cairo may pad its rows: in a picture 64 pixels wide, row 2 is read
    // from pixel 128 but written at byte 2 * stride.
    for (LONG row = 0; row < height; ++row)
        std::memcpy(data + row * stride, pixels.data() + row * width, width * sizeof(std::uint32_t));
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace

// The clock is made current before the thread starts, so nothing on that thread sees another one.
// The wait holds the constructor until the task window exists, because Post needs its handle.
// installDir_ reads program_.Path(), so program_ has to stay declared before it.
PageHarness::PageHarness(LONG width, LONG height)
        : width_(width),
          height_(height),
          installDir_("LUMARO_INSTALL_DIR", program_.Path())
{
    SetCurrentClock(&clock_);
    thread_ = std::thread([this] { ThreadMain(); });
    std::unique_lock hold(lock_);
    ready_.wait(hold, [this] { return threadReady_; });
}

PageHarness::~PageHarness()
{
    // The teardown runs as a task because a window can be destroyed only by the thread that
    // created it. The engine goes first, its worker threads stopped before it is released, then
    // the device, and the windows last. The quit message ends the loop in ThreadMain, without
    // which the join below would wait for ever.
    Run([this] {
        if (engine_) {
            engine_->StopWorkerThreads(false);
            engine_.reset();
        }
        device_ = nullptr;
        direct3D_ = nullptr;
        if (frame_.window)
            DestroyWindow(frame_.window);
        DestroyWindow(taskWindow_);
        PostQuitMessage(0);
    });
    thread_.join();
    // Withdrawn only after the join, since the interface thread may read the clock until it ends,
    // and before the member clock_ is destroyed.
    SetCurrentClock(nullptr);
}

void PageHarness::ThreadMain()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TaskWindowProc;
    windowClass.lpszClassName = kTaskWindowClass;
    RegisterClassW(&windowClass);
    // The harness travels as the creation parameter, from which TaskWindowProc stores it in the
    // window. The frame window below shares the class but passes null, so it would ignore a task
    // message.
    const HWND window = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    frame_.window =
        CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, width_, height_, nullptr, nullptr, nullptr, nullptr);
    {
        // The handle and the flag change under the same lock that the constructor's wait and Post
        // take, so whoever sees threadReady_ set also sees the window.
        std::lock_guard hold(lock_);
        taskWindow_ = window;
        threadReady_ = true;
    }
    ready_.notify_all();
    MSG message{};
    // GetMessageW gives 0 for the quit message and -1 for an error; the comparison ends the loop
    // on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT PageHarness::TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stores the harness and then falls through to DefWindowProcW, whose answer lets the creation
    // go on; returning 0 here would make CreateWindowExW fail.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kRunTasks) {
        if (auto* harness = reinterpret_cast<PageHarness*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            harness->RunNextTask();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// One task a message: a task runs where its message stands among the thread's other
// messages (a wait window's reports, a modal loop's), never earlier.
void PageHarness::RunNextTask()
{
    std::function<void()> task;
    {
        // The lock covers only the removal. The task runs after it is released, so it may itself
        // call Post, which takes the same lock.
        std::lock_guard hold(lock_);
        if (tasks_.empty())
            return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
}

void PageHarness::Post(std::function<void()> task)
{
    HWND window = nullptr;
    {
        std::lock_guard hold(lock_);
        // The task is queued before its message is posted, so the message finds it there. Messages
        // and tasks match in number, not in identity: each message takes the oldest task.
        tasks_.push_back(std::move(task));
        window = taskWindow_;
    }
    PostMessageW(window, kRunTasks, 0, 0);
}

// Must not be called on the interface thread: it would block the very thread that has to run the
// task. The lambda may capture locals by reference, as this call does not return until the task
// has finished.
void PageHarness::Run(const std::function<void()>& task)
{
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        task();
        // Signalled while doneLock is held, so the waiting caller cannot return and destroy the
        // condition variable before notify_all is done with it.
        std::lock_guard hold(doneLock);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
}

void PageHarness::WriteSkinFile(const std::string& relativePath, const std::string& text)
{
    const fs::path path = fs::path(program_.Path()) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Everything happens in one task on the interface thread, and each step after the engine's Start
// is skipped once hr holds a failure, so the caller gets the first one. A second call replaces the
// engine of the first.
HRESULT PageHarness::Start(LONG displayMode, const std::wstring& theme,
                           const std::function<void(OsdEngine&, OsdEngineStartValues&)>& configure)
{
    HRESULT hr = E_FAIL;
    displayMode_ = displayMode;
    Run([&] {
        OsdEngineLinks links;
        links.frame = &frame_;
        links.displayMode = displayMode;
        engine_ = std::make_unique<OsdEngine>(std::move(links));
        OsdEngineStartValues values;
        values.programFolder = Utf8ToWide(program_.Path());
        values.pluginFolder = Utf8ToWide(program_.Path());
        values.imageCachePath = Utf8ToWide(program_.Path() + "imagecache.db");
        // As the host gives them: the skin is laid out in raster pixels (image slices
        // scale by layout / design size), and the atlas pages are 1024 x 1024.
        const LONG layoutSizes[4] = {width_, height_, 1024, 1024};
        std::copy(std::begin(layoutSizes), std::end(layoutSizes), values.layoutSizes);
        // Called after the defaults are filled in, so that it can override any of them, and before
        // the engine reads them in Start.
        if (configure)
            configure(*engine_, values);
        engine_->Frame().SetRasterSize(width_, height_, width_, height_);
        hr = engine_->Start(values);
        if (SUCCEEDED(hr))
            hr = engine_->LoadTheme(theme);
        if (SUCCEEDED(hr))
            engine_->ApplyScreenAspect();
        // The software methods compose into surfaces of the viewport's output size; a
        // Direct3D render takes its rectangle as the output.
        if (SUCCEEDED(hr) && displayMode != osmVMR9) {
            engine_->Frame().SetViewport(false, 0, 4.0f / 3, width_, height_, width_, height_, width_, height_);
            hr = engine_->Frame().CreateGdiSurfaces();
            if (SUCCEEDED(hr))
                hr = engine_->Frame().SetDevice(nullptr);
        }
    });
    return hr;
}

HRESULT PageHarness::StartInstalledSkin(LONG displayMode, LONG layoutWidth, LONG layoutHeight)
{
    // The lambda replaces only the two folders and, if both layout sizes are positive, the first
    // two layout values: 1920 x 0 keeps the raster size. The image cache stays in the harness's
    // own folder, and the atlas size stays 1024 x 1024.
    return Start(displayMode, L"default", [&](OsdEngine&, OsdEngineStartValues& values) {
        values.programFolder = Utf8ToWide(GetDefaultInstallFolder());
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
        if (layoutWidth > 0 && layoutHeight > 0) {
            values.layoutSizes[0] = layoutWidth;
            values.layoutSizes[1] = layoutHeight;
        }
    });
}

void PageHarness::Resize(LONG width, LONG height, bool fullScreen)
{
    Run([&] {
        // The ratio is computed in floating point, as an integer division would turn 1280 / 720
        // into 1 instead of about 1.78. The height must not be zero.
        engine_->Frame().SetViewport(fullScreen, fullScreen ? 0 : 1,
                                     static_cast<float>(width) / static_cast<float>(height), width, height, width,
                                     height, width, height);
    });
    // Render checks the software frame against these sizes, so they have to follow the viewport. A
    // device that Device has already made is not made anew.
    width_ = width;
    height_ = height;
}

LONG PageHarness::Command(LONG vmsg)
{
    // handled starts at 0, so a command that the engine leaves alone reads as not handled. The
    // code it may give is dropped.
    LONG handled = 0, code = 0;
    Run([&] { engine_->Input().OnCommand(vmsg, &handled, &code); });
    return handled;
}

LONG PageHarness::Key(LONG key)
{
    LONG handled = 0;
    Run([&] { engine_->Input().OnKey(key, &handled); });
    return handled;
}

LONG PageHarness::PointerMove(float x, float y)
{
    // The pointer calls use the opposite sense to Command and Key: 0 means handled, so the
    // starting value stands for not handled.
    LONG result = 1;
    Run([&] { result = engine_->Input().OnPointerMove(x, y); });
    return result;
}

LONG PageHarness::PointerDown(float x, float y, bool right)
{
    LONG result = 1;
    Run([&] { result = engine_->Input().OnPointerDown(x, y, right); });
    return result;
}

LONG PageHarness::PointerUp(float x, float y, bool right)
{
    LONG result = 1;
    Run([&] { result = engine_->Input().OnPointerUp(x, y, right); });
    return result;
}

LONG PageHarness::Tick(DWORD elapsed)
{
    // The clock moves first, so that whatever the engine reads from it during the tick already
    // includes the elapsed time. The device passed is null until Device, or a Direct3D Render, has
    // made one.
    clock_.Advance(elapsed);
    LONG code = 0;
    Run([&] { engine_->Tick(device_.Get(), elapsed, &code); });
    return code;
}

IDirect3DDevice9* PageHarness::Device()
{
    // Made on the interface thread, where it is also used and released. If making it fails,
    // device_ stays null and the next call tries again. The pointer returned is borrowed: the
    // harness keeps the reference until its destructor.
    Run([this] {
        d3d_test::TestDevice test;
        if (!device_ && d3d_test::MakeTestDevice(width_, height_, &test)) {
            direct3D_ = test.direct3D;
            device_ = test.device;
        }
    });
    return device_.Get();
}

std::vector<std::uint32_t> PageHarness::Render()
{
    std::vector<std::uint32_t> pixels;
    if (displayMode_ != osmVMR9) {
        Run([&] {
            std::uint32_t* bits = nullptr;
            LONG width = 0, height = 0;
            engine_->Frame().RenderGdiLayer(&bits, &width, &height, 0, true);
            // The bits belong to the engine, so they are copied inside the task, before another
            // can draw over them. A frame of another size than the harness expects leaves the
            // result empty.
            if (bits && width == width_ && height == height_)
                pixels.assign(bits, bits + static_cast<size_t>(width) * height);
        });
        return pixels;
    }
    // Device does a Run of its own, so it has to be called here and not inside the task below,
    // where it would wait for itself.
    IDirect3DDevice9* device = Device();
    if (!device)
        return pixels;
    Run([&] { pixels = RenderInterface(*engine_, device, width_, height_); });
    return pixels;
}

std::vector<std::uint32_t> RenderInterface(OsdEngine& engine, IDirect3DDevice9* device, LONG width, LONG height)
{
    std::vector<std::uint32_t> pixels;
    // As the frame does: output pixels to clip space in the world transform.
    D3DXMATRIX scaling, translation, world, identity;
    // Scales first and then shifts, with y turned over because clip space points up. On 64 x 48
    // pixels, x = 48 gives 48 * 2 / 64 - 1 = 0.5 and y = 12 gives 12 * -2 / 48 + 1 = 0.5; the
    // pixel origin lands on (-1, 1).
    D3DXMatrixScaling(&scaling, 2.0f / width, -2.0f / height, 1);
    D3DXMatrixTranslation(&translation, -1, 1, 0);
    D3DXMatrixMultiply(&world, &scaling, &translation);
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    // The frame's interface pass states: pictures and texts blend over what lies
    // below them (their transparent parts show it), the three texture stages clamp
    // and the first two filter linearly.
    for (DWORD sampler = 0; sampler < 3; ++sampler) {
        for (const D3DSAMPLERSTATETYPE address : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
            device->SetSamplerState(sampler, address, D3DTADDRESS_CLAMP);
        if (sampler < 2) {
            for (const D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER})
                device->SetSamplerState(sampler, filter, D3DTEXF_LINEAR);
        }
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha is blended apart from colour so that the target stays opaque: a source alpha of 0.5
    // over 1 gives 0.5 + 1 * (1 - 0.5) = 1, where the colour factors would give 0.75.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // The result is kept until after EndScene, so the scene is closed even when drawing fails; the
    // pixels then stay empty.
    const HRESULT hr = engine.Frame().Redraw(device, 0, 0, width, height);
    device->EndScene();
    if (SUCCEEDED(hr))
        pixels = d3d_test::ReadBackBuffer(device);
    return pixels;
}

HRESULT MakeSwatch(IDirect3DDevice9* device, std::uint32_t colour, Swatch& swatch)
{
    // Fills just one half of the swatch. DrawSwatchInSite chooses by whether the texture is set,
    // so a swatch that already holds a texture would still be drawn with it after a call without a
    // device.
    if (device) {
        swatch.texture = d3d_test::SolidTexture(device, colour);
        return swatch.texture ? S_OK : E_FAIL;
    }
    const HRESULT hr = swatch.surface.Create(nullptr, 1, 1);
    if (SUCCEEDED(hr))
        swatch.surface.Bits[0] = colour;
    return hr;
}

HRESULT DrawSwatchInSite(OsdEngine& engine, IControlSite* site, IEffectStack* effects, Swatch& swatch)
{
    LONG x = 0, y = 0, width = 0, height = 0;
    HRESULT hr = site->GetX(&x);
    if (SUCCEEDED(hr))
        hr = site->GetY(&y);
    if (SUCCEEDED(hr))
        hr = site->GetWidth(&width);
    if (SUCCEEDED(hr))
        hr = site->GetHeight(&height);
    if (FAILED(hr))
        return hr;
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = left + width, bottom = top + height;
    if (IDirect3DTexture9* texture = swatch.texture.Get()) {
        // Texture coordinates run from 0 to 1 whatever the texture's size, so the whole of it
        // covers the rectangle. A site at x = 10 with width 20 gets its corners at 10 and 30.
        const DrawVertex quad[] = {{left, top, 0, 0, 0, 0, 0, 0},
                                   {right, top, 0, 0, 1, 0, 1, 0},
                                   {left, bottom, 0, 0, 0, 1, 0, 1},
                                   {right, bottom, 0, 0, 1, 1, 1, 1}};
        return engine.Frame().DrawImage(effects, nullptr, quad, 4, texture, texture, nullptr, nullptr, 1, 1, nullptr);
    }
    DibSurface& surface = swatch.surface;
    const auto sourceWidth = static_cast<float>(surface.Width), sourceHeight = static_cast<float>(surface.Height);
    // Surfaces take source positions in pixels, not fractions: for the one-pixel swatch the far
    // corner is (1, 1), stretched over the whole site.
    const DrawVertex corners[] = {{left, top, 0, 0, 0, 0, 0, 0},
                                  {right, bottom, 0, 0, sourceWidth, sourceHeight, sourceWidth, sourceHeight}};
    return engine.Frame().DrawImage(effects, nullptr, corners, 2, nullptr, nullptr, &surface, &surface, 1, 1, nullptr);
}

::testing::AssertionResult MatchesReference(const std::vector<std::uint32_t>& pixels, LONG width, LONG height,
                                            const std::string& name, int tolerance)
{
    // Also catches the empty vector of a failed render, and guards the indexing in the loop below.
    if (pixels.size() != static_cast<std::size_t>(width) * height)
        return ::testing::AssertionFailure() << "no picture of " << width << " x " << height << " to compare";
    const fs::path path = fs::path(LUMARO_FIXTURE_DIR) / "page_harness" / (name + ".png");
    // Only the exact value 1 writes. The new file is then read back and compared like any other,
    // so a picture that does not survive encoding and decoding still fails.
    if (const char* write = std::getenv("LUMARO_WRITE_REFERENCES"); write && std::strcmp(write, "1") == 0) {
        std::vector<std::uint8_t> bytes;
        const SurfacePtr surface = SurfaceOf(pixels, width, height);
        if (!surface || FAILED(EncodePng(surface.get(), &bytes)))
            return ::testing::AssertionFailure() << "cannot encode " << path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Null when no test is running, as in a child process that runs a child body instead of
        // the tests; the message then shows a placeholder for the suite.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return ::testing::AssertionFailure()
            << "no reference " << path << "; write it in the build tree with: LUMARO_WRITE_REFERENCES=1 ctest -R '^"
            << (test ? test->test_suite_name() : "<suite>") << "$'";
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    SurfacePtr reference;
    // The size is asked only once decoding has succeeded, and it must match exactly, since the
    // loop reads width x height pixels from the reference.
    if (FAILED(DecodePng(bytes, &reference)) || cairo_image_surface_get_width(reference.get()) != width
        || cairo_image_surface_get_height(reference.get()) != height)
        return ::testing::AssertionFailure()
            << "reference " << path << " unreadable or not " << width << " x " << height;
    cairo_surface_flush(reference.get());
    const unsigned char* data = cairo_image_surface_get_data(reference.get());
    const int stride = cairo_image_surface_get_stride(reference.get());
    for (LONG row = 0; row < height; ++row) {
        for (LONG column = 0; column < width; ++column) {
            std::uint32_t expected = 0;
            // The two sides are addressed differently: at width 64, row 2, column 5 is element 133
            // of the vector but byte 2 * stride + 20 of the surface. The first pixel beyond the
            // tolerance ends the comparison.
            std::memcpy(&expected, data + row * stride + column * sizeof(std::uint32_t), sizeof expected);
            const std::uint32_t actual = pixels[row * width + column];
            if (!d3d_test::Near(actual, expected, tolerance))
                return ::testing::AssertionFailure() << "pixel (" << column << ", " << row << ") is " << std::hex
                                                     << actual << ", the reference " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

bool ChildMatchesReference(const std::vector<std::uint32_t>& pixels, LONG width, LONG height, const std::string& name,
                           int tolerance)
{
    const ::testing::AssertionResult matches = MatchesReference(pixels, width, height, name, tolerance);
    if (!matches)
        std::fprintf(stderr, "%s\n", matches.message());
    // The conversion is written out because AssertionResult turns into bool only explicitly; the
    // child can base its exit code on the value.
    return static_cast<bool>(matches);
}

} // namespace page_harness
