// The Xcard OSD on the simulated board: milliseconds of one Update of a 720 x 480
// interface picture, and of a video-window picture with the frame buffer.
#include <benchmark/benchmark.h>

#include "Lumaro/display/XcardOsd.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Gradients with a translucent band, as an interface page with a panel looks.
std::vector<std::uint32_t> Picture()
{
    std::vector<std::uint32_t> pixels(720 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint32_t alpha = y > 300 && y < 360 ? 0xA0 : 0xFF;
            pixels[size_t(y) * 720 + size_t(x)] = alpha << 24 | std::uint32_t(x * 255 / 719) << 16
                | std::uint32_t(y * 255 / 479) << 8 | std::uint32_t((x + y) % 256);
        }
    }
    return pixels;
}

XcardOsd* SizedOsd()
{
    static XcardOsd* osd = [] {
        setenv("LUMARO_XCARD_SIMULATION", "1", 1);
        RegisterXcardBoardSimulation();
        auto* made = new XcardOsd;
        if (FAILED(made->SetFrameSize(720, 480)))
            std::abort();
        return made;
    }();
    return osd;
}

void InterfaceUpdate(benchmark::State& state)
{
    XcardOsd* osd = SizedOsd();
    const std::vector<std::uint32_t> picture = Picture();
    for (auto _ : state) {
        osd->Update(XcardOsd::Refresh, picture.data(), nullptr, nullptr);
        osd->WaitIdle();
    }
}
BENCHMARK(InterfaceUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void VideoWindowUpdate(benchmark::State& state)
{
    XcardOsd* osd = SizedOsd();
    const std::vector<std::uint32_t> picture = Picture();
    const std::vector<std::uint32_t> frameBuffer(720 * 480, 0x01000000);
    for (auto _ : state) {
        osd->Update(XcardOsd::Refresh, nullptr, frameBuffer.data(), picture.data());
        osd->WaitIdle();
    }
}
BENCHMARK(VideoWindowUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

}
