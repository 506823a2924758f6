// The page engine's drawing as it costs per call: a 40-character line of interface
// text drawn again into a 32-bit picture (its layout kept from the first draw), and a
// caption shown for the first time as a text layer shows it (measured for its metrics,
// its character cell and its box, then drawn with its shadow). Fonts come from the test
// fonts so that figures compare across machines.
#include "platform/gfx/Graphics.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A 32-bit picture of the size to draw into, its graphics with antialiased text, an
// Arial font of the height (in pixels) from the test fonts, and the single-line format
// of interface text, trimmed with an ellipsis; null graphics when either cannot be made.
struct TextTarget {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Graphics> graphics;
    std::unique_ptr<Font> font;
    StringFormat format;
};

TextTarget MakeTextTarget(int width, int height, LONG fontHeight)
{
    setenv("FONTCONFIG_FILE", LUMARO_SOURCE_DIR "/tests/fixtures/fonts/fonts.conf", 1);
    TextTarget target;
    LOGFONTW logfont;
    logfont.lfFaceName = L"Arial";
    logfont.lfHeight = -fontHeight;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &target.bitmap))
        || FAILED(Graphics::FromImage(target.bitmap.get(), &target.graphics))
        || FAILED(Font::FromLogfont(logfont, &target.font))) {
        target.graphics.reset();
        return target;
    }
    target.graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    target.format.flags = StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces;
    target.format.trimming = StringTrimmingEllipsisCharacter;
    return target;
}

void TextLine(benchmark::State& state)
{
    const TextTarget target = MakeTextTarget(640, 64, 27);
    if (!target.graphics) {
        state.SkipWithError("the picture or the font cannot be made");
        return;
    }
    const SolidBrush brush(0xFFFFFFFFu);
    const RectF box{0, 0, 640, 64};
    const wchar_t* line = L"Now playing: The Dark Side of the Moon 1";
    for (auto _ : state) {
        target.graphics->Clear(0);
        if (FAILED(target.graphics->DrawString(line, *target.font, box, &target.format, brush))) {
            state.SkipWithError("drawing failed");
            return;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void NewCaption(benchmark::State& state)
{
    const TextTarget target = MakeTextTarget(300, 48, 21);
    if (!target.graphics) {
        state.SkipWithError("the picture or the font cannot be made");
        return;
    }
    const SolidBrush shadow(0xFF000000u);
    const SolidBrush ink(0xFFFFFFFFu);
    constexpr float kUnlimited = 1e7f;
    long number = 0;
    for (auto _ : state) {
        // A new album's caption each time: nothing of it was laid out before.
        const std::wstring caption = L"Album number " + std::to_wstring(++number) + L" of the collection";
        RectF metrics, cell, box;
        target.graphics->Clear(0);
        if (FAILED(target.graphics->MeasureString(caption, *target.font, RectF{0, 0, kUnlimited, 48}, &target.format,
                                                  &metrics))
            || FAILED(target.graphics->MeasureString(L"A", *target.font, RectF{0, 0, kUnlimited, kUnlimited},
                                                     &target.format, &cell))
            || FAILED(target.graphics->MeasureString(caption, *target.font, RectF{0, 0, 280, 48}, &target.format, &box))
            || FAILED(target.graphics->DrawString(caption, *target.font, RectF{1, 2, 280, 48}, &target.format, shadow))
            || FAILED(target.graphics->DrawString(caption, *target.font, RectF{0, 1, 280, 48}, &target.format, ink))) {
            state.SkipWithError("measuring or drawing failed");
            return;
        }
    }
    state.counters["captions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(TextLine);
BENCHMARK(NewCaption);

} // namespace
