// The image resampler on the two reductions skins meet most: a camera picture to a
// 640 × 480 screen and a 1600 × 1200 picture to 1280 × 960. MPixel/s counts source
// pixels.
#include "Lumaro/ui/drawing/ImageResampler.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The arguments are source width and height, then target width and height. Both buffers are
// allocated before the loop, so only the resampling is timed.
void ResamplerScale(benchmark::State& state)
{
    const int sourceWidth = static_cast<int>(state.range(0));
    const int sourceHeight = static_cast<int>(state.range(1));
    const int width = static_cast<int>(state.range(2));
    const int height = static_cast<int>(state.range(3));
    std::vector<std::uint32_t> source(static_cast<std::size_t>(sourceWidth) * sourceHeight);
    // The fixed seed gives the same pixels in every run, which keeps results comparable; the loop
    // below forces the top byte of each to 0xFF.
    std::mt19937 random(1);
    for (std::uint32_t& pixel : source)
        pixel = random() | 0xFF000000u;
    std::vector<std::uint32_t> destination(static_cast<std::size_t>(width) * height);
    for (auto _ : state) {
        ImageResampler::Instance().Resample(source.data(), sourceWidth, sourceHeight, sourceWidth * 4,
                                            destination.data(), width, height, width * 4);
        benchmark::DoNotOptimize(destination.data());
    }
    // A 4000 × 3000 source adds 12 megapixels per iteration, whatever the target size.
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(source.size()) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(ResamplerScale)->Args({4000, 3000, 640, 480})->Args({1600, 1200, 1280, 960})->Unit(benchmark::kMillisecond);

} // namespace
