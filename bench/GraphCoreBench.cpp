// Samples per second through a push source -> in-place transform -> null renderer
// chain of the graph layer, with 4 KB and 64 KB samples. The graph runs on a manual
// clock set past the last sample's time, so the renderer holds nothing back and the
// figure is the chain's own cost: allocation, delivery, the transform and rendering (wall time, as
// the work runs on the streaming thread).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/kernel/Clock.h"

namespace {

using namespace graph_test;

constexpr int kSamples = 2000;

// The first graph writes its registry rows: into a hive of the bench's own, before
// the timing starts.
class BenchFolders {
public:
    BenchFolders()
    {
        char pattern[] = "/tmp/lumaro-graph-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("LUMARO_CONFIG_DIR", root_.c_str(), 1);
        ::setenv("LUMARO_DATA_DIR", root_.c_str(), 1);
        MakeComObject<CFilterGraph>();
    }
    ~BenchFolders() { std::filesystem::remove_all(root_); }

private:
    std::string root_;
};

void MoveSamples(benchmark::State& state)
{
    static BenchFolders folders;
    const auto sampleSize = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        ManualClock clock;
        SetCurrentClock(&clock);
        ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
        auto source =
            MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, kSamples, nullptr, sampleSize);
        auto transform = MakeComObject<CountingTransform>();
        auto renderer = MakeComObject<NullRenderer>();
        graph->AddFilter(source.Get(), L"Source");
        graph->AddFilter(transform.Get(), L"Transform");
        graph->AddFilter(renderer.Get(), L"Renderer");
        graph->ConnectDirect(PinOf(source.Get(), L"Out").Get(), PinOf(transform.Get(), L"XForm In").Get(), nullptr);
        graph->ConnectDirect(PinOf(transform.Get(), L"XForm Out").Get(), PinOf(renderer.Get(), L"In").Get(), nullptr);
        if (FAILED(graph->Run())) {
            state.SkipWithError("the graph did not run");
            break;
        }
        clock.Advance(kSamples * (kFrame / 10000) + 1000);
        const bool rendered = renderer->WaitFor([](const auto& samples) { return samples.size() == kSamples; },
                                                std::chrono::seconds(120));
        graph->Stop();
        graph = nullptr;
        SetCurrentClock(nullptr);
        if (!rendered) {
            state.SkipWithError("not every sample was rendered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * kSamples * sampleSize);
}

} // namespace

BENCHMARK(MoveSamples)->Arg(4 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
