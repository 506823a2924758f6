// The page engine's drawing as it costs per call: a 40-character line of interface
// text laid out and drawn into a 32-bit picture. Fonts come from the test fonts so
// that figures compare across machines.
#include "platform/gfx/Graphics.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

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

BENCHMARK(TextLine);

} // namespace
