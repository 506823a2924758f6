// A film as a user watches it: 60 s of 1080p H.264 at 25 frames/s (a moving test
// picture, made once with ffmpeg and kept in the data folder beside the program) played
// by the real player in the main program's interface in-process at 1920 x 1080, the
// screen's size, in the Direct3D display method (the renderless VMR-9 and the render
// thread on this machine's Mesa renderer) and in the software overlay method (display
// method 0). For each it prints the pictures the video decoder delivered (planar YV12
// for the GPU's conversion, or RGB32), the frames the video renderer presented of the film's,
// the frames it never got (dropped on the way: late frames the graph left out), the
// play's wall time and the process's CPU seconds per second of video, with the load
// average before and after. Beside the Direct3D method it plays the same film with mpv
// (--vo=gpu, on the X display the bench was started on, as under xvfb-run) when mpv is
// installed: mpv alone, then the Direct3D method alone, then both at once, and prints
// the goal: no frame dropped and no more CPU per second of video than mpv's. It runs in
// a private network namespace, as interface_bench does: the application object's media
// server and discovery reach no other machine.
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

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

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

double RusageSeconds(const rusage& usage)
{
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

// mpv playing the film once at its own rate on the X display, without sound or
// settings of the user's, in a window of the screen's size. Its X server's work is
// not counted, as the Direct3D method's surfaceless device has none.
class MpvPlay {
public:
    // Nothing runs without a display or without mpv.
    MpvPlay(const std::string& display, const std::string& film)
    {
        if (display.empty())
            return;
        const std::string displayVariable = "DISPLAY=" + display;
        std::vector<std::string> environment{displayVariable};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::strncmp(*variable, "DISPLAY=", 8) != 0)
                environment.emplace_back(*variable);
        }
        std::vector<char*> variables;
        for (std::string& variable : environment)
            variables.push_back(variable.data());
        variables.push_back(nullptr);
        // --gpu-sw: mpv refuses a software GL renderer, which is all this machine has, unless told.
        std::string arguments[] = {
            "mpv",         "--no-config",
            "--vo=gpu",    "--gpu-sw",
            "--no-audio",  "--really-quiet",
            "--no-border", "--geometry=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0",
            film};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        start_ = Clock::now();
        if (posix_spawnp(&pid_, "mpv", nullptr, nullptr, argv.data(), variables.data()) != 0)
            pid_ = 0;
    }
    ~MpvPlay()
    {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            Wait();
        }
    }
    MpvPlay(const MpvPlay&) = delete;
    MpvPlay& operator=(const MpvPlay&) = delete;

    bool Started() const { return pid_ != 0; }

    // Waits for the play's end; its CPU seconds, or nothing when it failed.
    std::optional<double> Wait()
    {
        if (pid_ == 0)
            return std::nullopt;
        int status = 0;
        rusage usage{};
        const pid_t ended = wait4(pid_, &status, 0, &usage);
        pid_ = 0;
        wall_ = Clock::now() - start_;
        if (ended <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        return RusageSeconds(usage);
    }
    double WallSeconds() const { return Seconds(wall_); }

private:
    pid_t pid_ = 0;
    Clock::time_point start_;
    Clock::duration wall_{};
};

// Prints mpv's figures of a play that has ended; its CPU seconds per second of video.
std::optional<double> ReportMpv(MpvPlay& mpv, int seconds)
{
    const std::optional<double> cpu = mpv.Wait();
    if (!cpu) {
        std::printf("  mpv --vo=gpu did not play the film to its end\n");
        return std::nullopt;
    }
    std::printf("  mpv --vo=gpu: CPU %.2f s per second of video (%.1f s in all), wall time %.1f s; load average "
                "after %.2f\n",
                *cpu / seconds, *cpu, mpv.WallSeconds(), bench::LoadAverage());
    return *cpu / seconds;
}

struct MethodFigures {
    double cpuPerSecond = 0;
    int dropped = 0;
};

void PrintGoal(const char* when, const MethodFigures& lumaro, double mpv)
{
    const bool met = lumaro.dropped == 0 && lumaro.cpuPerSecond <= mpv;
    std::printf("  goal %s: Direct3D %.2f vs mpv --vo=gpu %.2f CPU-s per second of video, %d dropped: %s\n", when,
                lumaro.cpuPerSecond, mpv, lumaro.dropped, met ? "met" : "missed");
}

std::optional<MethodFigures> MeasureMethod(DWORD method, const char* name, const std::string& dataFolder,
                                           const std::string& film, int seconds)
{
    std::printf("%s at %ld x %ld (load average %.2f):\n", name, static_cast<long>(kWidth), static_cast<long>(kHeight),
                bench::LoadAverage());
    bench::InterfaceFrame ui(method, kWidth, kHeight, dataFolder);
    if (!ui.Ready() || !ui.AwaitPage(L"main.page", std::chrono::seconds(1))) {
        std::printf("  the interface did not start\n");
        return std::nullopt;
    }
    PlaybackEngine& engine = ui.Player().Engine();
    PlayRequest request;
    request.type = prtItem;
    request.path = Utf8ToWide(film);
    const double cpuBefore = bench::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    const HRESULT played = engine.StartPlay(&request, &ui.Frame());
    const ComPtr<IQualProp> renderer =
        SUCCEEDED(played) ? VideoRendererOf(EngineCommandsProbe(engine).Graph(nullptr).Builder()) : nullptr;
    if (!renderer) {
        std::printf("  the film did not play (0x%08X)\n", static_cast<unsigned>(played));
        return std::nullopt;
    }
    std::printf("  pictures the decoder delivered: %s\n",
                DecodedPictureFormat(EngineCommandsProbe(engine).Graph(nullptr).Builder()).c_str());
    const int frames = seconds * kFrameRate;
    int drawn = 0;
    Clock::time_point lastFrame = Clock::now();
    double cpuAtLastFrame = bench::ProcessCpuSeconds();
    ui.Run(
        [&] {
            int now = 0;
            renderer->get_FramesDrawn(&now);
            if (now != drawn) {
                drawn = now;
                lastFrame = Clock::now();
                cpuAtLastFrame = bench::ProcessCpuSeconds();
            }
            return drawn >= frames || (drawn > 0 && Clock::now() - lastFrame > kStall);
        },
        std::chrono::seconds(2 * seconds + 30));
    engine.Stop(0, 0);
    const double cpu = cpuAtLastFrame - cpuBefore;
    std::printf("  frames presented: %d of the film's %d\n", drawn, frames);
    std::printf("  frames dropped: %d\n", std::max(0, frames - drawn));
    std::printf("  play time to the last frame: %.1f s for %d s of film\n", Seconds(lastFrame - start), seconds);
    std::printf("  CPU: %.2f s per second of video (%.1f s in all), %.1f ms per frame presented\n", cpu / seconds, cpu,
                drawn > 0 ? 1000 * cpu / drawn : 0.0);
    std::printf("  load average after: %.2f\n", bench::LoadAverage());
    return MethodFigures{cpu / seconds, std::max(0, frames - drawn)};
}

// mpv alone, the Direct3D method alone, then both at once, each goal beside.
bool MeasureDirect3D(const std::string& display, const std::string& dataFolder, const std::string& film, int seconds)
{
    const char* name = "Direct3D on the Mesa renderer";
    std::optional<double> mpvAlone;
    if (display.empty()) {
        std::printf("no X display: mpv is not measured beside (run under xvfb-run -s \"-screen 0 %ldx%ldx24\")\n",
                    static_cast<long>(kWidth), static_cast<long>(kHeight));
    } else {
        std::printf("mpv --vo=gpu alone on %s (load average %.2f):\n", display.c_str(), bench::LoadAverage());
        MpvPlay mpv(display, film);
        if (mpv.Started())
            mpvAlone = ReportMpv(mpv, seconds);
        else
            std::printf("  mpv is not installed (sudo apt-get install -y mpv): no figure beside\n");
    }
    const std::optional<MethodFigures> alone = MeasureMethod(osmVMR9, name, dataFolder, film, seconds);
    if (!alone)
        return false;
    if (!mpvAlone)
        return true;
    PrintGoal("in turn", *alone, *mpvAlone);
    std::printf("mpv --vo=gpu and the Direct3D method at once:\n");
    MpvPlay mpv(display, film);
    const std::optional<MethodFigures> together = MeasureMethod(osmVMR9, name, dataFolder, film, seconds);
    const std::optional<double> mpvTogether = ReportMpv(mpv, seconds);
    if (together && mpvTogether)
        PrintGoal("at once", *together, *mpvTogether);
    return together.has_value();
}

int RunInNamespace(int argc, char** argv)
{
    const bench::InterfaceBenchArguments run = bench::ReadInterfaceBenchArguments(argc, argv, kDefaultSeconds, 1);
    const int seconds = run.count;
    const std::string film = Film(seconds);
    if (film.empty())
        return 1;
    test_support::TemporaryFolder work{"lumaro-film-bench"};
    const char* display = std::getenv("DISPLAY");
    const std::string mpvDisplay = display != nullptr ? display : "";
    const std::string dataFolder = bench::PrepareInterfaceProcess(work.Path());
    // The film has no sound.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bool ok = true;
    if (run.Measures("direct3d"))
        ok = MeasureDirect3D(mpvDisplay, dataFolder, film, seconds) && ok;
    if (run.Measures("overlay"))
        ok = MeasureMethod(osmOverlay, "Software overlay composition (display method 0)", dataFolder, film, seconds)
                 .has_value()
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
