// Milliseconds from MediaGraph::Open to a running graph, for a 10-second MP3, an MP4
// (H.264 and AAC) and an AVI (MPEG-4 and MP3), on output kind 1 (the VMR-9, which runs
// the graph in Open) and kind 512 (the own renderers, run by the caller after Open).
// Each open starts from a fresh graph; Close is not timed. The MP3 on kind 512 is
// reported as not opening: that kind leaves every audio pin to the probe.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <string>

#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

namespace {

using test_support::RunFfmpeg;

const char* const kFileNames[] = {"song.mp3", "film.mp4", "film.avi"};

class RenderTree {
public:
    RenderTree()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        RegisterGraphLibrary();
        const std::string picture = "-f lavfi -i testsrc=size=640x360:rate=25:duration=10 ";
        const std::string tone = "-f lavfi -i sine=duration=10 ";
        RunFfmpeg(tone + "-c:a libmp3lame " + Path(0));
        RunFfmpeg(picture + tone + "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " + Path(1));
        RunFfmpeg(picture + tone + "-c:v mpeg4 -c:a libmp3lame " + Path(2));
    }
    std::string Path(int file) const { return media_.Path() + "/" + kFileNames[file]; }

private:
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder media_{"lumaro-render-bench"};
};

RenderTree& Tree()
{
    static RenderTree tree;
    return tree;
}

// Open to running: the state the graph reports once Run has been taken.
void RenderToRunning(benchmark::State& state)
{
    const int file = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const std::wstring path = Utf8ToWide(Tree().Path(file));
    state.SetLabel(std::string(kFileNames[file]) + " kind " + std::to_string(kind));
    graph_test::TestGraphHost host(kind);
    for (auto _ : state) {
        MediaGraph graph(&host, 0x8002, false);
        const auto start = std::chrono::steady_clock::now();
        HRESULT hr = graph.Open(path.c_str(), L"", 0);
        if (SUCCEEDED(hr) && (kind & graph::kOwnRendererKinds))
            hr = graph.Control()->Run();
        OAFilterState running = State_Stopped;
        if (SUCCEEDED(hr))
            graph.Control()->GetState(5000, &running);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        graph.Close();
        // Kind 512 renders no audio pin, so an item with nothing else does not open.
        if (FAILED(hr) || running != State_Running) {
            state.SkipWithError(FAILED(hr) ? "the item did not open" : "the graph did not run");
            break;
        }
        state.SetIterationTime(taken.count());
    }
}

} // namespace

BENCHMARK(RenderToRunning)
    ->ArgsProduct({{0, 1, 2}, {1, 512}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
