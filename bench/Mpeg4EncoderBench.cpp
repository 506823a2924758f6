// Pictures per second through the Xcard's MPEG-4 encoder at 720 x 576 (the Xcard needs
// 25 or 30): a picture with detail and gradients, RGB32 and YV12, each coded as the
// owners do (output buffer set, one VOP, the last byte padded).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Lumaro/graph/xcard/VideoEncoder.h"

namespace {
constexpr int kWidth = 720;
constexpr int kHeight = 576;

std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> picture(size);
    for (std::size_t i = 0; i < size; ++i)
        picture[i] = static_cast<std::uint8_t>((i * 7 + (i / 720) * 3 + ((i / 13) % 5) * 40) & 0xFF);
    return picture;
}

void EncodePictures(benchmark::State& state, int layout, std::size_t pictureSize)
{
    const std::vector<std::uint8_t> picture = Pattern(pictureSize);
    std::vector<std::uint8_t> output(static_cast<std::size_t>(kWidth) * kHeight * 6 + 2048);
    VideoEncoder encoder;
    encoder.SetOutputBuffer(output.data(), output.size());
    if (encoder.Init(layout, kWidth, kHeight, 25, 1, true) != S_OK) {
        state.SkipWithError("Init failed");
        return;
    }
    encoder.BeginStream();
    std::size_t bytes = 0;
    for (auto _ : state) {
        encoder.SetOutputBuffer(output.data(), output.size());
        encoder.EncodeFrame(picture.data(), false);
        bytes += encoder.FinishOutput();
    }
    encoder.Release();
    state.counters["pictures/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/picture"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void EncodeRgb32(benchmark::State& state)
{
    EncodePictures(state, 5, static_cast<std::size_t>(kWidth) * kHeight * 4);
}

void EncodeYv12(benchmark::State& state)
{
    EncodePictures(state, 0, static_cast<std::size_t>(kWidth) * kHeight * 3 / 2);
}
} // namespace

BENCHMARK(EncodeRgb32)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeYv12)->Unit(benchmark::kMillisecond);
