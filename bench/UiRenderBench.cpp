// The page engine's frames as controls draw them, at 1280 x 720: a page of 200
// controls (a nine-slice frame from the atlas and a text layer each) drawn through the
// drawing service, in the Direct3D mode on the surfaceless EGL platform (llvmpipe) and
// in the overlay mode by software; the atlas packing of 500 pictures; text layouts
// measured and uploaded; and hits of the decoded picture cache. Fonts come from the
// test fonts so that figures compare across machines.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawingTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "idl/TextObject.h"
#include "platform/com/Stream.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LONG kWidth = 1280;
constexpr LONG kHeight = 720;
constexpr int kControls = 200;

// Call before the first font is made: fontconfig reads this variable when it loads its
// configuration.
void UseTestFonts()
{
    setenv("FONTCONFIG_FILE", LUMARO_SOURCE_DIR "/tests/fixtures/fonts/fonts.conf", 1);
}

// A width x height PNG with a distinct border, written into the folder.
std::wstring WriteFramePicture(const std::string& folder, int index, int width, int height)
{
    std::unique_ptr<Bitmap> picture;
    Bitmap::Create(width, height, PixelFormat32bppARGB, &picture);
    Graphics graphics(picture.get());
    // Only the blue byte varies, from A0 to DF, so the sum never carries into green; pictures 64
    // apart share a colour.
    graphics.Clear(0xFF2040A0u + static_cast<std::uint32_t>(index % 64));
    // Leaves a border two pixels wide: a 32 x 32 picture gets a 28 x 28 middle.
    graphics.FillRectangle(0xFFE0E0E0u, Rect{2, 2, width - 4, height - 4});
    const std::wstring name = Utf8ToWide(folder + "picture" + std::to_string(index) + ".png");
    picture->Save(name, CLSID_PngEncoder);
    return name;
}

// A font and the theme entry that points to it. The pointer leads into the same object, so a copy
// would still point to the original's font, and the style must outlive the layouts made from it.
struct TextStyle {
    TextStyle()
    {
        font.faceName = L"Arial";
        font.size = 20;
        font.baseFont = font.CreateFont(0);
        theme.style.colour = 0xFFFFFFFFu;
        theme.font = &font;
    }
    FontHandle font;
    ThemeFont theme;
};

// A control's text in the style, inside a 128 x 36 box inset by 8 and 4.
TextObjectLayout ControlText(const std::wstring& text, const TextStyle& style)
{
    // The layout borrows pointers to the text and the style's theme, so callers keep both in named
    // variables for as long as it is used.
    TextObjectLayout layout;
    layout.text = text.c_str();
    layout.font = &style.theme;
    layout.boxWidth = 128;
    layout.boxHeight = 36;
    layout.left = layout.right = 8;
    layout.top = layout.bottom = 4;
    return layout;
}

void PageFrame(benchmark::State& state)
{
    UseTestFonts();
    const LONG mode = static_cast<LONG>(state.range(0));
    d3d_test::TestDevice test;
    // Only the osmVMR9 mode makes a device; in the overlay mode it stays null and the steps that
    // need one are skipped.
    if (mode == osmVMR9 && !d3d_test::MakeTestDevice(kWidth, kHeight, &test)) {
        state.SkipWithError("no surfaceless device");
        return;
    }
    IDirect3DDevice9* device = test.device.Get();
    DrawingTestEngine frame(mode, kWidth, kHeight);
    OsdEngine& engine = *frame.engine;
    ImageResource* image = nullptr;
    // Acquired before SetDevice, whose set-up loads and packs the pictures known by then.
    engine.Frame().AcquireImage(WriteFramePicture(frame.root.Path(), 0, 32, 32).c_str(), kWidth, kHeight, &image);
    if (!frame.started || !image || FAILED(engine.Frame().SetDevice(device))) {
        state.SkipWithError("the engine cannot be set up");
        return;
    }
    ImageDefinition definition;
    definition.image = image;
    definition.drawMode = 4;
    std::fill(std::begin(definition.placement), std::end(definition.placement), 8);

    // Twenty rows of ten controls, each with its text laid out once.
    TextStyle style;
    std::vector<ComPtr<IOsdTextObject>> texts(kControls);
    for (int i = 0; i < kControls; ++i) {
        engine.Draw().CreateTextLayer(&texts[i]);
        const std::wstring text = L"Item " + std::to_wstring(i);
        TextObjectSize size;
        const TextObjectLayout layout = ControlText(text, style);
        // Done outside the timed loop, so an iteration pays for drawing the text and not for
        // setting it.
        texts[i]->SetText(&layout, &size);
    }
    for (auto _ : state) {
        if (device)
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        frame.BeginLayers(device);
        for (int i = 0; i < kControls; ++i) {
            // Ten columns of 128 and twenty rows of 36 fill 1280 x 720 exactly; control 57 lands
            // at x 896, y 180.
            const LONG x = (i % 10) * 128, y = (i / 10) * 36;
            engine.Draw().DrawImage(&definition, nullptr, x, y, 124, 34, 0, FALSE, nullptr);
            texts[i]->Draw(x, y, nullptr);
        }
        engine.Frame().DrawLayers(0, 0, kWidth, kHeight);
        // Reading the pixels back needs the finished picture, so the rendering counts in the
        // frame's time.
        if (device)
            benchmark::DoNotOptimize(d3d_test::ReadBackBuffer(device));
        // Both lists are emptied so that no frame starts with the entries of the one before.
        engine.Frame().Drawing().overlayList.entries.clear();
        engine.Frame().Drawing().overlayPrevious.entries.clear();
    }
    // The layers go while the engine that made them still exists.
    texts.clear();
}

BENCHMARK(PageFrame)->Arg(osmVMR9)->Arg(osmOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

void AtlasPacking(benchmark::State& state)
{
    // 500 pictures of 8 to 71 pixels a side, loaded and packed by a device set-up.
    DrawingTestEngine files(osmOverlay, kWidth, kHeight);
    std::vector<std::wstring> names;
    // The sides run through 8 to 71 and the pair repeats every 64 pictures; picture 10 is 14 x 10.
    for (int i = 0; i < 500; ++i)
        names.push_back(WriteFramePicture(files.root.Path(), i, 8 + (i * 7) % 64, 8 + (i * 13) % 64));
    for (auto _ : state) {
        state.PauseTiming();
        // A new engine each time, so SetDevice starts from pictures not yet packed; it alone is
        // timed, without the making and destruction of the engine.
        auto frame = std::make_unique<DrawingTestEngine>(osmOverlay, kWidth, kHeight);
        for (const std::wstring& name : names) {
            ImageResource* image = nullptr;
            frame->engine->Frame().AcquireImage(name.c_str(), kWidth, kHeight, &image);
        }
        state.ResumeTiming();
        frame->engine->Frame().SetDevice(nullptr);
        state.PauseTiming();
        frame.reset();
        // The timer has to be running again when the loop takes its next step.
        state.ResumeTiming();
    }
}

BENCHMARK(AtlasPacking)->Unit(benchmark::kMillisecond)->UseRealTime();

void TextUploads(benchmark::State& state)
{
    UseTestFonts();
    DrawingTestEngine frame(osmOverlay, kWidth, kHeight);
    TextStyle style;
    ComPtr<IOsdTextObject> layer;
    frame.engine->Draw().CreateTextLayer(&layer);
    int step = 0;
    for (auto _ : state) {
        // The number changes with each iteration, so the same text never comes twice in a row; it
        // repeats after 100.
        const std::wstring text = L"Now playing: track " + std::to_wstring(step++ % 100);
        TextObjectLayout layout = ControlText(text, style);
        layout.boxWidth = 400;
        layout.boxHeight = 40;
        layout.left = layout.right = layout.top = layout.bottom = 0;
        TextObjectSize size;
        layer->SetText(&layout, &size);
    }
    layer = nullptr;
    state.counters["layouts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(TextUploads)->UseRealTime();

void CachedImageHits(benchmark::State& state)
{
    DrawingTestEngine frame(osmOverlay, kWidth, kHeight);
    OsdEngine& engine = *frame.engine;
    std::vector<std::wstring> urls;
    const std::vector<BYTE> bytes(2048, 0x5A);
    for (int i = 0; i < 1000; ++i) {
        // A distinct key for each entry; the .invalid domain is reserved and never resolves.
        urls.push_back(L"http://pictures.invalid/" + std::to_wstring(i) + L".jpg");
        ComPtr<IStream> stream;
        // TRUE has the stream free its memory with its last reference.
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        engine.Resources().DecodedImages().CacheImage(urls.back(), stream.Get(), true, 0, 0, false, nullptr);
    }
    size_t index = 0;
    for (auto _ : state) {
        ComPtr<IStream> found;
        engine.Resources().FindCachedImage(urls[index], &found);
        benchmark::DoNotOptimize(found.Get());
        // 389 shares no factor with 1000, so the walk 0, 389, 778, 167 reaches every entry once
        // before repeating, out of the order they were added.
        index = (index + 389) % urls.size();
    }
    state.counters["hits/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(CachedImageHits)->UseRealTime();

} // namespace
