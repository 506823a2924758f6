// The page engine's memory over 1,000 navigations between two picture-heavy pages of a
// skin of the program's own (each page 24 generated pictures of 320 x 240, acquired by its
// controls as a control acquires its skin's pictures): the second page made on the
// page-creation worker and gone back from, again and again, on an engine of the software
// display method that draws a frame after every tick as the frame's timer does. The
// controls are a minimal control of a namespace of this program, made through the
// engine's control-creation hook. Prints the process's resident memory every 100
// navigations and whether it stays within 5 % of the figure after the first 100.
#include "BenchPageHost.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "ProcessMemory.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "platform/window/Window.h"
#include "uibase/ControlElementObject.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kNavigations = 1000;
constexpr int kReportEvery = 100;
constexpr int kPicturesPerPage = 24;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr LONG kWidth = 1280;
constexpr LONG kHeight = 720;
constexpr DWORD kTick = 66;
constexpr double kFlatWithin = 0.05;
constexpr wchar_t kBenchNamespace[] = L"urn:lumaro-bench:pictures";

// A picture of one colour with a band of another, as a PNG file.
bool WritePicture(const std::string& path, std::uint32_t colour, std::uint32_t band)
{
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::Create(kPictureWidth, kPictureHeight, PixelFormat32bppARGB, &bitmap)))
        return false;
    Graphics paint(bitmap.get());
    paint.Clear(colour);
    paint.FillRectangle(band, Rect{0, kPictureHeight / 3, kPictureWidth, kPictureHeight / 3});
    std::vector<std::uint8_t> bytes;
    if (FAILED(EncodePng(bitmap->Surface(), &bytes)))
        return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// A page of picture controls in a grid, each of a picture of its own named by its id.
std::string PicturePage(const std::string& prefix)
{
    std::string controls, members;
    for (int index = 0; index < kPicturesPerPage; ++index) {
        const std::string id = prefix + std::to_string(index);
        const int x = (index % 6) * 210, y = (index / 6) * 170;
        controls +=
            "<p:picture id='" + id + "' pos='" + std::to_string(x) + "," + std::to_string(y) + "' size='200,160'/>";
        members += "<control id='" + id + "'/>";
    }
    return "<page xmlns:p='urn:lumaro-bench:pictures'><controls>" + controls
        + "</controls><layout><group id='root' root='yes' size='1280,720'><controlgroup id='grid' size='1280,720'>"
        + members + "</controlgroup></group></layout></page>\n";
}

// The skin: a style without classes, a chrome page of its root group alone, and the two
// picture pages (the theme's start shows "main.page") with their pictures.
bool WriteSkin(const std::string& program)
{
    const std::string theme = program + "themes/default/";
    std::filesystem::create_directories(theme);
    std::ofstream(theme + "classes.style") << "<style/>\n";
    std::ofstream(theme + "status.page") << "<page><layout><group id='root' root='yes'/></layout></page>\n";
    std::ofstream(theme + "main.page") << PicturePage("first");
    std::ofstream(theme + "second.page") << PicturePage("second");
    for (int index = 0; index < kPicturesPerPage; ++index) {
        const auto shade = static_cast<std::uint32_t>(index * 10);
        if (!WritePicture(theme + "first" + std::to_string(index) + ".png", 0xFF000080u | shade << 16, 0xFFFFFF00u)
            || !WritePicture(theme + "second" + std::to_string(index) + ".png", 0xFF008000u | shade, 0xFFFF00FFu))
            return false;
    }
    return true;
}

class PageEngine {
public:
    explicit PageEngine(const std::string& program)
    {
        OsdEngineLinks links;
        links.frame = &frame_;
        links.displayMode = osmOverlay;
        engine_ = std::make_unique<OsdEngine>(std::move(links));
        // Each control acquires its picture while its page loads, on either thread.
        const std::wstring pictures = Utf8ToWide(program) + L"themes/default/";
        engine_->Hooks().createControl = [this, pictures](const std::wstring&, const std::wstring& nameSpace,
                                                          Page& page, PageObjectEntry& entry) -> HRESULT {
            if (nameSpace != kBenchNamespace || !entry.id)
                return E_FAIL;
            ImageResource* picture = nullptr;
            engine_->Frame().AcquireImage((pictures + *entry.id + L".png").c_str(), kPictureWidth, kPictureHeight,
                                          &picture);
            ComPtr<BenchControl> control = MakeComObject<BenchControl>(L"picture");
            control->SetSite(MakeComObject<ControlSite>(engine_.get(), &page).Get());
            entry.object = control.Get();
            return S_OK;
        };
        OsdEngineStartValues values;
        values.programFolder = Utf8ToWide(program);
        values.pluginFolder = Utf8ToWide(program);
        values.imageCachePath = Utf8ToWide(program + "imagecache.db");
        const LONG layoutSizes[4] = {kWidth, kHeight, 1024, 1024};
        std::copy(std::begin(layoutSizes), std::end(layoutSizes), values.layoutSizes);
        engine_->Frame().SetRasterSize(kWidth, kHeight, kWidth, kHeight);
        HRESULT hr = engine_->Start(values);
        if (SUCCEEDED(hr))
            hr = engine_->LoadTheme(L"default");
        if (SUCCEEDED(hr)) {
            engine_->ApplyScreenAspect();
            engine_->Frame().SetViewport(false, 0, 16.0f / 9, kWidth, kHeight, kWidth, kHeight, kWidth, kHeight);
            hr = engine_->Frame().CreateGdiSurfaces();
        }
        if (SUCCEEDED(hr))
            hr = engine_->Frame().SetDevice(nullptr);
        if (SUCCEEDED(hr))
            engine_->ShowOSD(VARIANT_TRUE);
        else
            std::printf("page_memory_bench: the engine did not start on the skin (0x%08X)\n",
                        static_cast<unsigned>(hr));
        ready_ = SUCCEEDED(hr) && Settle(1);
    }
    ~PageEngine()
    {
        if (engine_)
            engine_->StopWorkerThreads(false);
    }

    bool Ready() const { return ready_; }
    // The pictures the engine holds and the atlas pages they are packed into.
    std::pair<std::size_t, LONG> Pictures() const
    {
        const ResourceCheckpoint held = engine_->Resources().TakeCheckpoint();
        return {held.imageCount, held.atlas.pageCount};
    }

    // The second page made on the worker, then shown once the exchange has ended.
    bool Forward() { return SUCCEEDED(Navigate(L"second.page", VARIANT_TRUE)) && Settle(2); }
    bool Back() { return SUCCEEDED(engine_->Back(1)) && Settle(1); }

private:
    HRESULT Navigate(const wchar_t* page, VARIANT_BOOL async = VARIANT_FALSE)
    {
        return engine_->Navigate(Bstr(page).Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, async);
    }
    std::size_t StackSize() const { return engine_->Pages().StackSize(); }
    // Ticks and draws, as the frame's software tick does, until the stack holds that many
    // pages, no page is being made and the exchange is over; false after 30 s.
    bool Settle(std::size_t stackSize)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            LONG code = 0;
            engine_->Tick(nullptr, kTick, &code);
            std::uint32_t* pixels = nullptr;
            LONG width = 0, height = 0;
            engine_->Frame().RenderGdiLayer(&pixels, &width, &height, 0, false);
            if (engine_->Pages().StackSize() == stackSize && !engine_->IsCreatingPage()
                && !engine_->Input().InputBlocked() && !engine_->Pages().PendingPage())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    HiddenFrame frame_{L"PageMemoryBenchFrame", kWidth, kHeight};
    std::unique_ptr<OsdEngine> engine_;
    bool ready_ = false;
};

long ResidentKilobytes()
{
    const std::vector<bench::ProcessRss> processes = bench::TreeRss(getpid());
    return processes.empty() ? 0 : processes.front().rss;
}

} // namespace

int main()
{
    PrepareHeadlessInterface();
    folder_test::IsolatedFolders folders;
    const std::string program = folders.DataFolder() + "program/";
    if (!WriteSkin(program)) {
        std::printf("page_memory_bench: the skin's pictures cannot be written\n");
        return 1;
    }
    PageEngine pages(program);
    if (!pages.Ready()) {
        std::printf("page_memory_bench: the first page does not show\n");
        return 1;
    }
    std::printf("page_memory_bench: %d navigations between two pages of %d pictures of %d x %d\n", kNavigations,
                kPicturesPerPage, kPictureWidth, kPictureHeight);
    const auto [pictures, atlasPages] = pages.Pictures();
    std::printf("  first page shown: %ld kB resident (%zu pictures in %ld atlas pages held)\n", ResidentKilobytes(),
                pictures, static_cast<long>(atlasPages));
    long reference = 0, highest = 0, lowest = 0;
    for (int navigation = 1; navigation <= kNavigations; ++navigation) {
        const bool forward = navigation % 2 == 1;
        if (!(forward ? pages.Forward() : pages.Back())) {
            std::printf("page_memory_bench: navigation %d (%s) did not end\n", navigation,
                        forward ? "forward" : "back");
            return 1;
        }
        if (navigation % kReportEvery != 0)
            continue;
        const long resident = ResidentKilobytes();
        const auto [pictures, atlasPages] = pages.Pictures();
        std::printf("  after %4d navigations: %ld kB resident (%zu pictures in %ld atlas pages held)\n", navigation,
                    resident, pictures, static_cast<long>(atlasPages));
        if (reference == 0)
            reference = highest = lowest = resident;
        highest = std::max(highest, resident);
        lowest = std::min(lowest, resident);
    }
    const double spread = reference > 0 ? static_cast<double>(highest - lowest) / static_cast<double>(reference) : 1;
    const bool flat = highest <= reference * (1 + kFlatWithin) && lowest >= reference * (1 - kFlatWithin);
    std::printf("  memory from %d navigations on: %ld to %ld kB (%.1f %% of %ld kB): %s (goal: within %.0f %%)\n",
                kReportEvery, lowest, highest, spread * 100, reference, flat ? "flat" : "NOT flat", kFlatWithin * 100);
    return flat ? 0 : 2;
}
