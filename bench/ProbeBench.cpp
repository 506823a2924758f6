// Files per second that MediaProbe::Create opens and reads, single thread: 1,000
// ffmpeg-made 3-minute MP3s (CBR, VBR with a Xing header, some with a cover picture)
// and 200 short H.264/AAC MP4s, copies of a few distinct files. Then GrabFrame per
// second on a 1080p H.264 clip, each with a probe of its own (open included).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "medialib/metadata/MediaProbe.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include "FileCopies.h"

namespace {

using test_support::RunFfmpeg;

constexpr int kMp3s = 1000;
constexpr int kMp4s = 200;
constexpr int kGrabs = 30;

// Owns the folder with the media files and the probe's settings. The constructor does all the slow
// encoding, so the benchmarks find finished files, and the destructor removes the whole folder.
class ProbeTree {
public:
    ProbeTree()
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/lumaro-probe-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // The probe reads its time-out setting from a hive of the bench's own.
        ::setenv("LUMARO_CONFIG_DIR", root_.c_str(), 1);
        ::setenv("LUMARO_DATA_DIR", root_.c_str(), 1);
        const std::string tone = "-f lavfi -i sine=frequency=440:duration=180 ";
        const std::string tags =
            "-id3v2_version 3 -metadata title='Song' -metadata artist='Artist' -metadata album='Album' ";
        const std::vector<std::string> mp3Kinds = {
            tone + "-c:a libmp3lame -b:a 192k -write_xing 0 " + tags,
            tone + "-c:a libmp3lame -q:a 2 " + tags,
            tone
                + "-f lavfi -i testsrc=size=500x500:d=0.1 -map 0:a -map 1:v -frames:v 1 -c:v mjpeg "
                  "-disposition:v:0 attached_pic -c:a libmp3lame -b:a 256k "
                + tags,
        };
        for (size_t kind = 0; kind < mp3Kinds.size(); ++kind) {
            const std::string file = root_ + "/kind" + std::to_string(kind) + ".mp3";
            RunFfmpeg(mp3Kinds[kind] + file);
            // The division's remainder goes to the first kind, so the total is exact: 334 + 333 +
            // 333 = 1000. The literal 3 has to match the number of entries in mp3Kinds.
            Copy(file, "mp3", kind, kMp3s / static_cast<int>(mp3Kinds.size()) + (kind == 0 ? kMp3s % 3 : 0), mp3s_);
        }
        const std::string mp4 = root_ + "/clip.mp4";
        RunFfmpeg("-f lavfi -i testsrc=size=640x360:rate=25:duration=10 -f lavfi -i sine=duration=10 "
                  "-c:v libx264 -preset veryfast -c:a aac "
                  + mp4);
        Copy(mp4, "mp4", 0, kMp4s, mp4s_);
        hd_ = Utf8ToWide(root_ + "/hd.mp4");
        // With -g 250 at 25 frames per second, keyframes may lie up to 10 seconds apart; reaching
        // a frame between two of them means decoding from the earlier one.
        RunFfmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 -c:v libx264 -preset veryfast -g 250 "
                  + WideToUtf8(hd_));
    }
    ~ProbeTree() { std::filesystem::remove_all(root_); }

    const std::vector<std::wstring>& Mp3s() const { return mp3s_; }
    const std::vector<std::wstring>& Mp4s() const { return mp4s_; }
    const std::wstring& HdClip() const { return hd_; }
    // The grabs all get this same path, so they share one output name.
    std::wstring Still() const { return Utf8ToWide(root_ + "/still.jpg"); }

private:
    // The kind's number goes into the name prefix (mp30, mp31, mp32), which keeps the copies of
    // different kinds from colliding in the one folder.
    void Copy(const std::string& file, const std::string& extension, size_t kind, int copies,
              std::vector<std::wstring>& files)
    {
        bench::AddCopies(file, root_ + "/" + extension + std::to_string(kind), "." + extension, copies, files);
    }

    std::string root_;
    std::vector<std::wstring> mp3s_;
    std::vector<std::wstring> mp4s_;
    std::wstring hd_;
};

// Built on the first call and shared by the three benchmarks; the folder goes when the process
// exits and the static is destroyed.
ProbeTree& Tree()
{
    static ProbeTree tree;
    return tree;
}

// Opens the files in turn, one per iteration. The list must not be empty, as it is indexed at once
// and its size is the divisor for the wrap-around. The probe lives inside the loop body, so
// letting go of it is timed along with opening.
void ProbeFiles(benchmark::State& state, const std::vector<std::wstring>& files, int audio)
{
    size_t next = 0;
    for (auto _ : state) {
        MediaProbePtr probe;
        const HRESULT hr = MediaProbe::Create(audio, files[next].c_str(), &probe);
        if (FAILED(hr)) {
            state.SkipWithError("probe failed");
            break;
        }
        benchmark::DoNotOptimize(probe->GetDuration());
        next = (next + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void ProbeMp3s(benchmark::State& state)
{
    ProbeFiles(state, Tree().Mp3s(), 1);
}

void ProbeMp4s(benchmark::State& state)
{
    ProbeFiles(state, Tree().Mp4s(), 0);
}

// A fresh probe per iteration keeps a grab from profiting from an earlier one's open file or
// decoder.
void GrabFrame1080p(benchmark::State& state)
{
    for (auto _ : state) {
        MediaProbePtr probe;
        ThumbnailRecord frame;
        if (FAILED(MediaProbe::Create(0, Tree().HdClip().c_str(), &probe))
            || FAILED(probe->GrabFrame(Tree().Still().c_str(), &frame))) {
            state.SkipWithError("grab failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// As many iterations as files, so a run opens each file once and none is measured again after an
// earlier probe has warmed it.
BENCHMARK(ProbeMp3s)->Iterations(kMp3s)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProbeMp4s)->Iterations(kMp4s)->Unit(benchmark::kMicrosecond);
BENCHMARK(GrabFrame1080p)->Iterations(kGrabs)->Unit(benchmark::kMillisecond);
