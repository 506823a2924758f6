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

void TextLine(benchmark::State& state)
{
    setenv("FONTCONFIG_FILE", LUMARO_SOURCE_DIR "/tests/fixtures/fonts/fonts.conf", 1);
    std::unique_ptr<Bitmap> target;
    std::unique_ptr<Graphics> graphics;
    LOGFONTW logfont;
    logfont.lfFaceName = L"Arial";
    logfont.lfHeight = -27;
    std::unique_ptr<Font> font;
    if (FAILED(Bitmap::Create(640, 64, PixelFormat32bppARGB, &target))
        || FAILED(Graphics::FromImage(target.get(), &graphics)) || FAILED(Font::FromLogfont(logfont, &font))) {
        state.SkipWithError("the picture or the font cannot be made");
        return;
    }
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    StringFormat format;
    format.flags = StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces;
    format.trimming = StringTrimmingEllipsisCharacter;
    const SolidBrush brush(0xFFFFFFFFu);
    const RectF box{0, 0, 640, 64};
    const wchar_t* line = L"Now playing: The Dark Side of the Moon 1";
    for (auto _ : state) {
        graphics->Clear(0);
        if (FAILED(graphics->DrawString(line, *font, box, &format, brush))) {
            state.SkipWithError("drawing failed");
            return;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void NewCaption(benchmark::State& state)
{
    setenv("FONTCONFIG_FILE", LUMARO_SOURCE_DIR "/tests/fixtures/fonts/fonts.conf", 1);
    std::unique_ptr<Bitmap> target;
    std::unique_ptr<Graphics> graphics;
    LOGFONTW logfont;
    logfont.lfFaceName = L"Arial";
    logfont.lfHeight = -21;
    std::unique_ptr<Font> font;
    if (FAILED(Bitmap::Create(300, 48, PixelFormat32bppARGB, &target))
        || FAILED(Graphics::FromImage(target.get(), &graphics)) || FAILED(Font::FromLogfont(logfont, &font))) {
        state.SkipWithError("the picture or the font cannot be made");
        return;
    }
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    StringFormat format;
    format.flags = StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces;
    format.trimming = StringTrimmingEllipsisCharacter;
    const SolidBrush shadow(0xFF000000u);
    const SolidBrush ink(0xFFFFFFFFu);
    constexpr float kUnlimited = 1e7f;
    long number = 0;
    for (auto _ : state) {
        // A new album's caption each time: nothing of it was laid out before.
        const std::wstring caption = L"Album number " + std::to_wstring(++number) + L" of the collection";
        RectF metrics, cell, box;
        graphics->Clear(0);
        if (FAILED(graphics->MeasureString(caption, *font, RectF{0, 0, kUnlimited, 48}, &format, &metrics))
            || FAILED(graphics->MeasureString(L"A", *font, RectF{0, 0, kUnlimited, kUnlimited}, &format, &cell))
            || FAILED(graphics->MeasureString(caption, *font, RectF{0, 0, 280, 48}, &format, &box))
            || FAILED(graphics->DrawString(caption, *font, RectF{1, 2, 280, 48}, &format, shadow))
            || FAILED(graphics->DrawString(caption, *font, RectF{0, 1, 280, 48}, &format, ink))) {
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
