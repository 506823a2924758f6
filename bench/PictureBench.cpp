// The pictures as a user meets them: the main program's interface in-process (as in
// interface_bench: the full-screen frame, the main engine with the application object,
// the real player and the default theme with the build's control plug-in) over a library
// of generated pictures whose files are real 1920 x 1080 JPEGs, in a private network
// namespace, driven by the commands its keys give.
//
// For each display method (the software overlay composition and Direct3D on this
// machine's Mesa renderer), at 1920 x 1080:
// - Grid: from the pictures menu's "All pictures" entry, the time from the Select key to
//   the end of the first display tick that shows the picture grid filled, and to the
//   tick from which the grid shows every picture it shows once its loads are over (the
//   screen's cells and the neighbours it reads ahead); the first visit, then again after
//   Back (the files and the interface's caches warm) against the 500 ms goal.
// - Scroll: Down once a tick for 300 ticks over the grid; a frame's time is the key's
//   handling and the tick that follows it. Its 95th percentile against the 16.7 ms of
//   60 frames/s.
// - Slideshow: Play on the focused picture starts the player's slideshow (two seconds a
//   picture, cross-faded); every display tick of three cross-fades is timed against the
//   33 ms goal. In the overlay method the tick paints the slideshow's picture under the
//   pages; in the Direct3D method the render thread draws it and the ticks time the
//   slideshow's steps and the pages.
// Each figure is printed beside its goal, with the machine's load average before and after.
// Arguments: the number of pictures (5,000 by default), then "overlay" or "direct3d" for
// one display method only.
#include "FrameFigures.h"
#include "InterfaceFrame.h"
#include "InterfaceProcess.h"
#include "MachineLoad.h"
#include "PictureLibraryFiles.h"
#include "PrivateNetworkMain.h"

#include "Lumaro/settings/MainSettings.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Milliseconds;
using bench::Percentile;
using bench::PrintFigure;
using bench::PrintTime;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDefaultPictures = 5000;
constexpr LONG kWidth = 1920;
constexpr LONG kHeight = 1080;
constexpr double kScreenGoal = 500;
constexpr double kSlideshowGoal = 33;
constexpr int kScrollFrames = 300;
constexpr DWORD kSlideSeconds = 2;
constexpr int kCrossFades = 3;
constexpr milliseconds kSettle{1000};
// The grid's pictures count as all there once their number held this long.
constexpr milliseconds kPicturesSteady{2000};
constexpr milliseconds kGridLimit{60000};

struct GridVisit {
    double handled = -1;
    double firstFrame = -1;
    double everyPicture = -1;
    LONG rows = 0;
    LONG pictures = 0;
};

// Select on the pictures menu's "All pictures" entry (highlighted), then the ticks until
// the grid shows pictures and their number held for kPicturesSteady.
GridVisit OpenPictures(bench::InterfaceFrame& ui, const std::wstring& pictureFolder)
{
    struct Tick {
        double end;
        LONG pictures;
    };
    GridVisit visit;
    std::vector<Tick> ticks;
    Clock::time_point lastChange = Clock::now();
    const Clock::time_point key = Clock::now();
    ui.Key(vmsgSelect);
    visit.handled = Milliseconds(Clock::now() - key);
    ui.Run([&] { return !ticks.empty() && ticks.back().pictures > 0 && Clock::now() - lastChange >= kPicturesSteady; },
           kGridLimit,
           [&](double, Clock::time_point end) {
               if (ui.CurrentPage() != L"picturegrid.page")
                   return;
               const LONG rows = ui.ControlCount(L"pictures");
               if (rows <= 0)
                   return;
               if (visit.firstFrame < 0) {
                   visit.firstFrame = Milliseconds(end - key);
                   visit.rows = rows;
               }
               const LONG pictures = ui.PicturesShown(pictureFolder);
               if (ticks.empty() || pictures != ticks.back().pictures)
                   lastChange = end;
               ticks.push_back({Milliseconds(end - key), pictures});
           });
    if (!ticks.empty() && ticks.back().pictures > 0) {
        visit.pictures = ticks.back().pictures;
        visit.everyPicture = std::find_if(ticks.begin(), ticks.end(), [&](const Tick& tick) {
                                 return tick.pictures >= visit.pictures;
                             })->end;
    }
    return visit;
}

void PrintVisit(const char* name, const GridVisit& visit, bool goal)
{
    std::printf("  %s: %ld pictures in the grid at its first frame, %ld pictures shown; the Select key's handling "
                "on the interface thread: %.1f ms\n",
                name, static_cast<long>(visit.rows), static_cast<long>(visit.pictures), visit.handled);
    PrintTime("Select -> first frame of the grid", visit.firstFrame);
    if (goal)
        PrintFigure("Select -> the grid's pictures all shown", visit.everyPicture, "<= 500 ms",
                    visit.everyPicture >= 0 && visit.everyPicture <= kScreenGoal);
    else
        PrintTime("Select -> the grid's pictures all shown", visit.everyPicture);
}

// The pictures menu with its "All pictures" entry (below the slideshow's) highlighted;
// false when a page did not come.
bool HighlightAllPictures(bench::InterfaceFrame& ui)
{
    ui.Key(vmsgHome);
    if (!ui.AwaitPage(L"main.page", kSettle))
        return false;
    ui.Key(vmsgDown);
    ui.RunFor(kSettle);
    ui.Key(vmsgSelect);
    if (!ui.AwaitPage(L"pictures.page", kSettle))
        return false;
    ui.Key(vmsgDown);
    ui.RunFor(kSettle);
    return true;
}

bool MeasureGrid(bench::InterfaceFrame& ui, const std::wstring& pictureFolder)
{
    if (!HighlightAllPictures(ui))
        return false;
    const GridVisit first = OpenPictures(ui, pictureFolder);
    PrintVisit("first visit", first, false);
    if (first.firstFrame < 0)
        return false;
    ui.Key(vmsgBack);
    if (!ui.AwaitPage(L"pictures.page", kSettle))
        return false;
    ui.RunFor(kSettle);
    const GridVisit again = OpenPictures(ui, pictureFolder);
    PrintVisit("again, after Back", again, true);
    return again.firstFrame >= 0;
}

// Play on the focused picture, then every tick of kCrossFades cross-fades.
void MeasureSlideshow(bench::InterfaceFrame& ui)
{
    Settings::MainProcessRecord().slideShowDelay = kSlideSeconds;
    Settings::MainProcessRecord().slideShowEffect = 1;
    ui.Key(vmsgPlay);
    if (!ui.Run([&] { return ui.SlideshowActive(); }, milliseconds(10000))) {
        std::printf("  the slideshow did not start\n");
        PrintFigure("slideshow frame time, longest", -1, "<= 33 ms", false);
        return;
    }
    std::vector<double> ticks;
    std::vector<double> gaps;
    Clock::time_point previous{};
    const Clock::time_point until = Clock::now() + std::chrono::seconds(kSlideSeconds * kCrossFades);
    ui.Run([&] { return Clock::now() >= until; }, std::chrono::seconds(kSlideSeconds * kCrossFades + 5),
           [&](double tick, Clock::time_point end) {
               ticks.push_back(tick);
               if (previous != Clock::time_point{})
                   gaps.push_back(Milliseconds(end - previous));
               previous = end;
           });
    const bool active = ui.SlideshowActive();
    ui.Key(vmsgStop);
    ui.RunFor(kSettle);
    if (!active) {
        std::printf("  the slideshow ended early\n");
        ticks.clear();
    }
    const double longest = ticks.empty() ? -1 : *std::max_element(ticks.begin(), ticks.end());
    std::printf(
        "  %zu ticks over %d cross-fades: median %.1f ms, 95th percentile %.1f ms, %ld over 33 ms; from one "
        "tick's end to the next: median %.1f ms, longest %.1f ms\n",
        ticks.size(), kCrossFades, Percentile(ticks, 0.5), Percentile(ticks, 0.95),
        static_cast<long>(std::count_if(ticks.begin(), ticks.end(), [](double t) { return t > kSlideshowGoal; })),
        Percentile(gaps, 0.5), gaps.empty() ? -1 : *std::max_element(gaps.begin(), gaps.end()));
    PrintFigure("slideshow frame time, longest", longest, "<= 33 ms", longest >= 0 && longest <= kSlideshowGoal);
}

bool MeasureMethod(DWORD method, const char* name, const std::string& dataFolder, const std::wstring& pictureFolder,
                   int pictures)
{
    std::printf("%s at %ld x %ld (load average %.2f):\n", name, static_cast<long>(kWidth), static_cast<long>(kHeight),
                bench::LoadAverage());
    const Clock::time_point start = Clock::now();
    bench::InterfaceFrame ui(method, kWidth, kHeight, dataFolder);
    if (!ui.Ready() || !ui.AwaitPage(L"main.page", kSettle)) {
        std::printf("  the interface did not start (page \"%ls\")\n", ui.Ready() ? ui.CurrentPage().c_str() : L"");
        return false;
    }
    const long lit = ui.LitPixels();
    std::printf("  the interface started in %.0f ms, %ld pixels of its picture lit\n",
                Milliseconds(Clock::now() - start), lit);
    if (lit == 0) {
        std::printf("  the picture is black: the figures would time drawing nothing\n");
        return false;
    }
    if (!MeasureGrid(ui, pictureFolder)) {
        std::printf("  the grid did not come: the interface shows \"%ls\"\n", ui.CurrentPage().c_str());
        return false;
    }
    bench::PrintScrolledFrames(bench::ScrollRowByRow(ui, L"pictures", kScrollFrames), pictures, kScrollFrames);
    MeasureSlideshow(ui);
    std::printf("  load average after: %.2f\n", bench::LoadAverage());
    return true;
}

int RunInNamespace(int argc, char** argv)
{
    const bench::InterfaceBenchArguments run = bench::ReadInterfaceBenchArguments(argc, argv, kDefaultPictures, 20);
    const int pictures = run.count;
    test_support::TemporaryFolder work{"lumaro-picture-bench"};
    const std::string dataFolder = bench::PrepareInterfaceProcess(work.Path());
    const std::string mediaFolder = work.Path() + "/pictures/";
    // No sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("picture_bench: %d pictures (load average %.2f)\n", pictures, bench::LoadAverage());
    const Clock::time_point built = Clock::now();
    if (!bench::BuildPictureLibraryFiles(dataFolder, mediaFolder, pictures))
        return 1;
    std::printf("the library and its files were made in %.0f ms\n", Milliseconds(Clock::now() - built));
    const std::wstring pictureFolder = Utf8ToWide(mediaFolder);
    bool ok = true;
    if (run.Measures("overlay"))
        ok = MeasureMethod(osmOverlay, "Software overlay composition (display method 0)", dataFolder, pictureFolder,
                           pictures)
            && ok;
    if (run.Measures("direct3d"))
        ok = MeasureMethod(osmVMR9, "Direct3D on the Mesa renderer", dataFolder, pictureFolder, pictures) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Each figure shows as soon as it is measured, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return bench::RunInPrivateNetwork("picture_bench", LUMARO_NAMESPACE_LAUNCHER, argv,
                                      [&] { return RunInNamespace(argc, argv); });
}
