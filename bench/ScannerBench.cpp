// Entries per second that the real scanner program drains when no entry needs work
// (requests of Type 0 that report a deletion), started and ended as the main program
// does it through the test launcher.
#include "support/ScannerLauncher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kEntries = 10000;

void DrainNoWorkEntries(benchmark::State& state)
{
    for (auto _ : state) {
        test_support::ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
        launcher.NewSession();
        FileQueue* queue = launcher.Queue();
        if (!queue) {
            state.SkipWithError("the queue cannot be opened");
            return;
        }
        for (int i = 0; i < kEntries; ++i)
            queue->Add(L"/media/gone/" + std::to_wstring(i) + L".mp3", L"", fctDelete, FileQueueRequest);
        const auto start = std::chrono::steady_clock::now();
        if (!launcher.Start() || !launcher.WaitUntilEmpty(std::chrono::minutes(10))) {
            state.SkipWithError("the scanner did not drain the queue");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        launcher.ReplaceSession();
        launcher.Wait();
    }
    state.counters["entries/s"] = benchmark::Counter(
        static_cast<double>(kEntries) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(DrainNoWorkEntries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
