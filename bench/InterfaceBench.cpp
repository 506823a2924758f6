// The interface's speed as a user meets it: the main program's interface in-process (the
// full-screen frame, the main engine with the real application object "lumaro", the real
// player and the default theme with the build's control plug-in) over a library of
// generated music tracks whose files are real MP3s, driven by the commands its keys give,
// the frame ticked by its own window timers from the thread's message loop. It runs in
// a private network namespace (re-running itself through the namespace launcher): the
// application object's media server and device discovery start as in the program but
// reach no other machine. Sound goes to SDL's disk driver, whose output file tells when
// the first sound left. Fonts are the system's.
//
// For each display method (the software overlay composition and Direct3D on this
// machine's Mesa renderer), at 1920 x 1080:
// - Idle: the home page left alone for 30 s (after it settled): the processor time the
//   whole process used as a share of one core, beside the goal of 0.05, with the part
//   Mesa's llvmpipe threads used (the page is composed and presented by the real frame;
//   there is no X server, whose own time would come on top).
// - Grid: from Music's "Albums" entry, the time from the Select key to the end of the
//   first display tick that shows the albums page with its grid filled (the page
//   bound to the library's search of every album, 1,000 by default), and to the tick
//   in which every album is there. It includes the wait for the frame's next tick;
//   how long the key's handling held the interface thread, when the last tick
//   without albums ended and how long the first frame's tick took are printed
//   beside it.
// - Scroll: on Music's "Tracks" page (a List of every track), Down once a tick for
//   300 ticks; a frame's time is the key's handling and the tick that follows it (the
//   engine's tick, then composing and painting the picture: in the Direct3D method the
//   render thread then presents it). Its 95th percentile against the 16.7 ms of 60
//   frames/s, the rows scrolled, and the frame timer's period.
// - Audio: on an album's page, the time from the Select key on its first track (the
//   album becomes the play queue and the now-playing page opens) to the first sound the
//   player's device writes; the first play after the interface started, then the
//   median of three more after a Stop and Back; and how long the key's handling held
//   the interface thread.
// Each figure is printed beside its goal and whether it meets it, with the machine's
// load average before and after.
// Arguments: the number of tracks (10,000 by default; ten to an album), then "overlay"
// or "direct3d" for one display method only.
#include "AudioOutWatch.h"
#include "FrameFigures.h"
#include "InterfaceFrame.h"
#include "InterfaceProcess.h"
#include "MachineLoad.h"
#include "MusicLibraryFiles.h"
#include "PrivateNetworkMain.h"

#include "idl/Vmsg.h"
#include "platform/window/WindowPosition.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Milliseconds;
using bench::Percentile;
using bench::PrintFigure;
using bench::PrintTime;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDefaultTracks = 10000;
constexpr LONG kWidth = 1920;
constexpr LONG kHeight = 1080;
constexpr double kGridGoal = 100;
constexpr double kAudioGoal = 300;
constexpr int kScrollFrames = 300;
constexpr int kReplays = 3;
constexpr milliseconds kSettle{1000};
constexpr milliseconds kListLimit{60000};
constexpr milliseconds kIdleTime{30000};
constexpr double kIdleGoal = 0.05;

// From the home page to Music, with an entry of its menu highlighted (0 artists, 1
// albums, 3 tracks); false when a page did not come.
bool HighlightMusicEntry(bench::InterfaceFrame& ui, int entry)
{
    ui.Key(vmsgHome);
    if (!ui.AwaitPage(L"main.page", kSettle))
        return false;
    ui.Key(vmsgSelect);
    if (!ui.AwaitPage(L"music.page", kSettle))
        return false;
    for (int step = 0; step < entry; ++step) {
        ui.Key(vmsgDown);
        ui.RunFor(milliseconds(300));
    }
    ui.RunFor(kSettle);
    return true;
}

// The entry's page, opened with Select.
bool OpenMusicEntry(bench::InterfaceFrame& ui, int entry, const std::wstring& page)
{
    if (!HighlightMusicEntry(ui, entry))
        return false;
    ui.Key(vmsgSelect);
    return ui.AwaitPage(page, milliseconds(0));
}

// The home page, which the interface shows, left alone.
void MeasureIdle(bench::InterfaceFrame& ui)
{
    ui.RunFor(2 * kSettle);
    const double processBefore = bench::ProcessCpuSeconds();
    const double pipesBefore = bench::ThreadsCpuSeconds("llvmpipe");
    const auto threadsBefore = bench::CpuSecondsByThreadName();
    const Clock::time_point start = Clock::now();
    ui.RunFor(kIdleTime);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cores = (bench::ProcessCpuSeconds() - processBefore) / seconds;
    const double pipes = (bench::ThreadsCpuSeconds("llvmpipe") - pipesBefore) / seconds;
    std::printf("  idle on the home page for %.0f s: %.3f of a core (llvmpipe's threads %.3f, the rest %.3f; load "
                "average %.2f) (goal <= %.2f: %s)\n",
                seconds, cores, pipes, cores - pipes, bench::LoadAverage(), kIdleGoal,
                cores <= kIdleGoal ? "met" : "not met");
    std::printf("    the busiest threads: %s\n",
                bench::BusiestThreads(threadsBefore, bench::CpuSecondsByThreadName(), seconds, 5).c_str());
}

// Music's "Albums" entry highlighted, then Select until the grid is drawn.
void MeasureGrid(bench::InterfaceFrame& ui, int albums)
{
    double firstFrame = -1;
    double everyAlbum = -1;
    double handled = -1;
    // The first frame's tick, and the end of the last tick before it (the albums were
    // not there yet: the library's search answered between the two).
    double firstTick = -1;
    double emptyUntil = -1;
    LONG shownFirst = 0;
    if (HighlightMusicEntry(ui, 1)) {
        const Clock::time_point key = Clock::now();
        ui.Key(vmsgSelect);
        handled = Milliseconds(Clock::now() - key);
        ui.Run([&] { return everyAlbum >= 0; }, kListLimit,
               [&](double tick, Clock::time_point end) {
                   const LONG count = ui.CurrentPage() == L"albums.page" ? ui.ControlCount(L"albums") : 0;
                   if (count <= 0) {
                       if (firstFrame < 0)
                           emptyUntil = Milliseconds(end - key);
                       return;
                   }
                   if (firstFrame < 0) {
                       firstFrame = Milliseconds(end - key);
                       firstTick = tick;
                       shownFirst = count;
                   }
                   if (count >= albums)
                       everyAlbum = Milliseconds(end - key);
               });
    }
    if (firstFrame < 0)
        std::printf("  the grid did not come: the interface shows \"%ls\" (%ld albums)\n", ui.CurrentPage().c_str(),
                    static_cast<long>(ui.ControlCount(L"albums")));
    std::printf("  albums in the grid at its first frame: %ld of %d; the Select key's handling on the interface "
                "thread: %.1f ms; the last tick without albums ended %.1f ms after the key, the first frame's tick "
                "took %.1f ms\n",
                static_cast<long>(shownFirst), albums, handled, emptyUntil, firstTick);
    PrintFigure("Select -> first frame of the album grid", firstFrame, "<= 100 ms", firstFrame <= kGridGoal);
    PrintTime("Select -> every album in the grid", everyAlbum);
}

// Down once a tick over the list of every track.
void MeasureScroll(bench::InterfaceFrame& ui, int tracks)
{
    if (!OpenMusicEntry(ui, 3, L"tracks.page")
        || !ui.Run([&] { return ui.ControlCount(L"tracks") >= tracks; }, kListLimit)) {
        std::printf("  the list of every track did not fill (%ld rows)\n",
                    static_cast<long>(ui.ControlCount(L"tracks")));
        return;
    }
    ui.RunFor(kSettle);
    bench::PrintScrolledFrames(bench::ScrollRowByRow(ui, L"tracks", kScrollFrames), tracks, kScrollFrames);
}

struct Play {
    // From the key to the first sound; -1 when none came.
    double heard = -1;
    // The key's handling on the interface thread (the page's script starting the play).
    double handled = -1;
};

// Select on the album page's first track until the first sound.
Play PlayFirstTrack(bench::InterfaceFrame& ui, bench::AudioOutWatch& audio)
{
    Play play;
    audio.Arm();
    const Clock::time_point key = Clock::now();
    ui.Key(vmsgSelect);
    play.handled = Milliseconds(Clock::now() - key);
    if (ui.Run([&] { return audio.HeardAt().has_value(); }, milliseconds(10000)))
        play.heard = Milliseconds(*audio.HeardAt() - key);
    return play;
}

void MeasureAudio(bench::InterfaceFrame& ui, bench::AudioOutWatch& audio)
{
    std::vector<double> plays;
    std::vector<double> handled;
    if (OpenMusicEntry(ui, 1, L"albums.page") && ui.Run([&] { return ui.ControlCount(L"albums") > 0; }, kListLimit)) {
        ui.RunFor(kSettle);
        ui.Key(vmsgSelect);
        if (ui.AwaitPage(L"album.page", kSettle)
            && ui.Run([&] { return ui.ControlCount(L"tracks") > 0; }, kListLimit)) {
            ui.RunFor(kSettle);
            for (int play = 0; play <= kReplays; ++play) {
                const Play played = PlayFirstTrack(ui, audio);
                if (played.heard < 0)
                    break;
                plays.push_back(played.heard);
                handled.push_back(played.handled);
                ui.AwaitPage(L"nowplaying.page", kSettle);
                ui.Key(vmsgStop);
                ui.RunFor(kSettle);
                ui.Key(vmsgBack);
                if (!ui.AwaitPage(L"album.page", kSettle))
                    break;
            }
        }
    }
    const double first = plays.empty() ? -1 : plays.front();
    PrintFigure("Select on a track -> first sound, first play", first, "<= 300 ms", first >= 0 && first <= kAudioGoal);
    if (!handled.empty())
        std::printf("  the Select key's handling on the interface thread: %.1f ms at the first play, then %.1f ms "
                    "(median)\n",
                    handled.front(), Percentile(std::vector<double>(handled.begin() + 1, handled.end()), 0.5));
    const std::vector<double> again(plays.size() > 1 ? plays.begin() + 1 : plays.end(), plays.end());
    const double median = again.size() == static_cast<std::size_t>(kReplays) ? Percentile(again, 0.5) : -1;
    PrintFigure("Select on a track -> first sound, median of 3", median, "<= 300 ms",
                median >= 0 && median <= kAudioGoal);
}

bool MeasureMethod(DWORD method, const char* name, const std::string& dataFolder, int tracks,
                   bench::AudioOutWatch& audio)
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
    RECT client{};
    GetClientRect(ui.Frame().Window(), &client);
    std::printf("  the interface started in %.0f ms; its window is %ld x %ld, %ld pixels of its picture lit\n",
                Milliseconds(Clock::now() - start), static_cast<long>(client.right - client.left),
                static_cast<long>(client.bottom - client.top), lit);
    if (lit == 0) {
        std::printf("  the picture is black: the figures would time drawing nothing\n");
        return false;
    }
    MeasureIdle(ui);
    MeasureGrid(ui, tracks / 10);
    MeasureScroll(ui, tracks);
    MeasureAudio(ui, audio);
    std::printf("  load average after: %.2f\n", bench::LoadAverage());
    return true;
}

int RunInNamespace(int argc, char** argv)
{
    const bench::InterfaceBenchArguments run = bench::ReadInterfaceBenchArguments(argc, argv, kDefaultTracks, 10);
    const int tracks = run.count;
    test_support::TemporaryFolder work{"lumaro-interface-bench"};
    const std::string dataFolder = bench::PrepareInterfaceProcess(work.Path());
    const std::string mediaFolder = work.Path() + "/media/";
    // Sound into a file.
    bench::AudioOutWatch audio(work.Path() + "/audio-out.raw");
    std::printf("interface_bench: %d tracks in %d albums (load average %.2f)\n", tracks, tracks / 10,
                bench::LoadAverage());
    const Clock::time_point built = Clock::now();
    if (!bench::BuildMusicLibraryFiles(dataFolder, mediaFolder, tracks))
        return 1;
    std::printf("the library and its files were made in %.0f ms\n", Milliseconds(Clock::now() - built));
    bool ok = true;
    if (run.Measures("overlay"))
        ok = MeasureMethod(osmOverlay, "Software overlay composition (display method 0)", dataFolder, tracks, audio)
            && ok;
    if (run.Measures("direct3d"))
        ok = MeasureMethod(osmVMR9, "Direct3D on the Mesa renderer", dataFolder, tracks, audio) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Each figure shows as soon as it is measured, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return bench::RunInPrivateNetwork("interface_bench", LUMARO_NAMESPACE_LAUNCHER, argv,
                                      [&] { return RunInNamespace(argc, argv); });
}
