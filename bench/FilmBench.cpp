// A film as a user watches it: 60 s of 1080p H.264 at 25 frames/s (a moving test
// picture, made once with ffmpeg and kept in the data folder beside the program) played
// by the real player in the main program's interface in-process at 1920 x 1080, the
// screen's size, in the Direct3D display method (the renderless VMR-9 and the render
// thread on this machine's Mesa renderer) and in the software overlay method (display
// method 0). For each it prints the pictures the video decoder delivered (planar YV12
// for the GPU's conversion, or RGB32), the frames the video renderer presented of the film's,
// the frames it never got (dropped on the way: late frames the graph left out), the
// play's wall time and the process's CPU seconds per second of video, with the load
// average before and after. It runs in a private network namespace, as interface_bench
// does: the application object's media server and discovery reach no other machine.
// Arguments: "overlay" or "direct3d" for one method only; a number for other seconds.
#include "InterfaceFrame.h"
#include "InterfaceProcess.h"
#include "MachineLoad.h"
#include "PrivateNetworkMain.h"

#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/player/engine/PlayRequest.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr LONG kWidth = 1920;
constexpr LONG kHeight = 1080;
constexpr int kFrameRate = 25;
constexpr int kDefaultSeconds = 60;
// The play has ended, or stalled, when no frame came for this long.
constexpr auto kStall = std::chrono::seconds(3);

double Seconds(Clock::duration time)
{
    return std::chrono::duration<double>(time).count();
}

// The process's user and system CPU time.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The film in the data folder beside the program, made when it is not there yet.
std::string Film(int seconds)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path() / "data";
    std::filesystem::create_directories(folder, error);
    const std::string film = (folder / ("film-1080p-" + std::to_string(seconds) + "s.mp4")).string();
    if (std::filesystem::exists(film))
        return film;
    const std::string making = film + ".part.mp4";
    const Clock::time_point start = Clock::now();
    if (!test_support::RunFfmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=" + std::to_string(kFrameRate)
                                 + ":duration=" + std::to_string(seconds)
                                 + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" + making + "'")) {
        std::printf("ffmpeg could not make the film\n");
        return {};
    }
    std::filesystem::rename(making, film, error);
    std::printf("the film was made in %.0f s: %s\n", Seconds(Clock::now() - start), film.c_str());
    return error ? std::string() : film;
}

// The video renderer of the graph: the filter that counts the frames it drew.
ComPtr<IQualProp> VideoRendererOf(IGraphBuilder* graph)
{
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
        return nullptr;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IQualProp> quality;
        if (SUCCEEDED(filter.As(&quality)))
            return quality;
    }
    return nullptr;
}

// The pictures the video decoder delivers, read from its output's connection: the
// FOURCC of a planar type (converted to RGB on the GPU) or "RGB32".
std::string DecodedPictureFormat(IGraphBuilder* graph)
{
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
        return "unknown";
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        CLSID clsid{};
        ComPtr<IPin> output;
        AM_MEDIA_TYPE type{};
        if (FAILED(filter->GetClassID(&clsid)) || clsid != FfmpegVideoDecoder::Clsid
            || FAILED(filter->FindPin(L"XForm Out", output.GetAddressOf()))
            || FAILED(output->ConnectionMediaType(&type)))
            continue;
        std::string name = "RGB32";
        if (type.subtype != MEDIASUBTYPE_RGB32)
            name.assign(reinterpret_cast<const char*>(&type.subtype.Data1), 4);
        FreeMediaType(type);
        return name;
    }
    return "unknown";
}

bool MeasureMethod(DWORD method, const char* name, const std::string& dataFolder, const std::string& film, int seconds)
{
    std::printf("%s at %ld x %ld (load average %.2f):\n", name, static_cast<long>(kWidth), static_cast<long>(kHeight),
                bench::LoadAverage());
    bench::InterfaceFrame ui(method, kWidth, kHeight, dataFolder);
    if (!ui.Ready() || !ui.AwaitPage(L"main.page", std::chrono::seconds(1))) {
        std::printf("  the interface did not start\n");
        return false;
    }
    PlaybackEngine& engine = ui.Player().Engine();
    PlayRequest request;
    request.type = prtItem;
    request.path = Utf8ToWide(film);
    const double cpuBefore = CpuSeconds();
    const Clock::time_point start = Clock::now();
    const HRESULT played = engine.StartPlay(&request, &ui.Frame());
    const ComPtr<IQualProp> renderer =
        SUCCEEDED(played) ? VideoRendererOf(EngineCommandsProbe(engine).Graph(nullptr).Builder()) : nullptr;
    if (!renderer) {
        std::printf("  the film did not play (0x%08X)\n", static_cast<unsigned>(played));
        return false;
    }
    std::printf("  pictures the decoder delivered: %s\n",
                DecodedPictureFormat(EngineCommandsProbe(engine).Graph(nullptr).Builder()).c_str());
    const int frames = seconds * kFrameRate;
    int drawn = 0;
    Clock::time_point lastFrame = Clock::now();
    double cpuAtLastFrame = CpuSeconds();
    ui.Run(
        [&] {
            int now = 0;
            renderer->get_FramesDrawn(&now);
            if (now != drawn) {
                drawn = now;
                lastFrame = Clock::now();
                cpuAtLastFrame = CpuSeconds();
            }
            return drawn >= frames || (drawn > 0 && Clock::now() - lastFrame > kStall);
        },
        std::chrono::seconds(2 * seconds + 30));
    engine.Stop(0, 0);
    const double cpu = cpuAtLastFrame - cpuBefore;
    std::printf("  frames presented: %d of the film's %d\n", drawn, frames);
    std::printf("  frames dropped: %d\n", std::max(0, frames - drawn));
    std::printf("  play time to the last frame: %.1f s for %d s of film\n", Seconds(lastFrame - start), seconds);
    std::printf("  CPU: %.2f s per second of video (%.1f s in all)\n", cpu / seconds, cpu);
    std::printf("  load average after: %.2f\n", bench::LoadAverage());
    return true;
}

int RunInNamespace(int argc, char** argv)
{
    const bench::InterfaceBenchArguments run = bench::ReadInterfaceBenchArguments(argc, argv, kDefaultSeconds, 1);
    const int seconds = run.count;
    const std::string film = Film(seconds);
    if (film.empty())
        return 1;
    test_support::TemporaryFolder work{"lumaro-film-bench"};
    const std::string dataFolder = bench::PrepareInterfaceProcess(work.Path());
    // The film has no sound.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bool ok = true;
    if (run.Measures("direct3d"))
        ok = MeasureMethod(osmVMR9, "Direct3D on the Mesa renderer", dataFolder, film, seconds) && ok;
    if (run.Measures("overlay"))
        ok = MeasureMethod(osmOverlay, "Software overlay composition (display method 0)", dataFolder, film, seconds)
            && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return bench::RunInPrivateNetwork("film_bench", LUMARO_NAMESPACE_LAUNCHER, argv,
                                      [&] { return RunInNamespace(argc, argv); });
}
