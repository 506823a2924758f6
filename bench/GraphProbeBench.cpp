// Files per second that GraphMediaProbe::Create opens in a private graph and reads,
// single thread: the same 200 short H.264/AAC MP4s as probe_bench's (copies of one
// file), for the figure beside the FFmpeg probe's. Then GrabFrame per second on a
// 1080p H.264 clip, each with a probe of its own (open included).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphMediaProbe.h"
#include "common/playback/FilterPrefs.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include "FileCopies.h"

namespace {

using test_support::RunFfmpeg;

constexpr int kMp4s = 200;
constexpr int kGrabs = 30;

class GraphProbeTree {
public:
    // The environment is set before the library is registered, so code that reads these variables
    // from then on finds the bench's own folder.
    GraphProbeTree()
    {
        // A writable array, because mkdtemp puts the folder's final name over the X's in place.
        char pattern[] = "/tmp/lumaro-graph-probe-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("LUMARO_CONFIG_DIR", root_.c_str(), 1);
        ::setenv("LUMARO_DATA_DIR", root_.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        RegisterGraphLibrary();
        GraphMediaProbe::SetFilterPrefs(&prefs_);
        const std::string mp4 = root_ + "/clip.mp4";
        RunFfmpeg("-f lavfi -i testsrc=size=640x360:rate=25:duration=10 -f lavfi -i sine=duration=10 "
                  "-c:v libx264 -preset veryfast -c:a aac "
                  + mp4);
        bench::AddCopies(mp4, root_ + "/mp4", ".mp4", kMp4s, mp4s_);
        hd_ = Utf8ToWide(root_ + "/hd.mp4");
        // With -g 250 at 25 frames/s, key frames may lie up to 10 s apart in the 30 s clip.
        RunFfmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 -c:v libx264 -preset veryfast -g 250 "
                  + WideToUtf8(hd_));
    }
    ~GraphProbeTree()
    {
        // The probe class was given the address of prefs_, a member that dies right after this
        // body, so the pointer is cleared first.
        GraphMediaProbe::SetFilterPrefs(nullptr);
        std::filesystem::remove_all(root_);
    }

    const std::vector<std::wstring>& Mp4s() const { return mp4s_; }
    const std::wstring& HdClip() const { return hd_; }
    std::wstring Still() const { return Utf8ToWide(root_ + "/still.jpg"); }

private:
    std::string root_;
    FilterPrefs prefs_;
    std::vector<std::wstring> mp4s_;
    std::wstring hd_;
};

GraphProbeTree& Tree()
{
    // Built on the first call and shared by both benchmarks, so the clips are encoded once per
    // process and removed at its exit.
    static GraphProbeTree tree;
    return tree;
}

void GraphProbeMp4s(benchmark::State& state)
{
    // Fetching the files here keeps the tree's building out of the timed loop when this benchmark
    // is the first to ask for it.
    const std::vector<std::wstring>& files = Tree().Mp4s();
    size_t next = 0;
    for (auto _ : state) {
        MediaProbePtr probe;
        if (FAILED(GraphMediaProbe::Create(0, files[next].c_str(), &probe))) {
            state.SkipWithError("probe failed");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        benchmark::DoNotOptimize(probe->GetDuration());
        // Wraps from the last file to the first, so the index stays valid for any iteration count.
        next = (next + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void GraphGrabFrame1080p(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each grab opens a new probe and letting go of it is timed
        // too.
        MediaProbePtr probe;
        ThumbnailRecord frame;
        if (FAILED(GraphMediaProbe::Create(0, Tree().HdClip().c_str(), &probe))
            || FAILED(probe->GrabFrame(Tree().Still().c_str(), &frame))) {
            state.SkipWithError("grab failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The fixed count equals the number of copies, so a run goes through the list once and does not
// reopen a file.
BENCHMARK(GraphProbeMp4s)->Iterations(kMp4s)->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphGrabFrame1080p)->Iterations(kGrabs)->Unit(benchmark::kMillisecond);
