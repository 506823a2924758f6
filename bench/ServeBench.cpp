// Lumaro beside MiniDLNA on one generated music collection (12 tagged MP3s and a
// "folder.jpg" per album): the first scan until every track is found by a Search and
// until the import is over, a second start on the same library and folder, the memory
// of each server's processes (each process, and all together with each page counted
// once; when the import is over, and again once the processes have been idle for a
// while after it) and, once the first scan is over, a Search page of 200 audio items
// near the end, sorted by title and unsorted, as the median of repeats of one request,
// and sorted by title once more as the first such request, which the server answers
// without an order kept from before. Both run in turn in the bench's private
// network namespace, over two rounds (MiniDLNA first in the first, Lumaro first in the
// second); then both first scans run at once under a CPU load of one busy thread per
// core that the bench makes itself. Each figure is printed with the machine's one-minute
// load average when it was taken; a plain program that prints its figures. Lumaro's
// second start runs twice: on the idle machine and under the same CPU load.
// Arguments: the number of tracks; "second-start" runs Lumaro alone, for its first scan
// and its second starts.
#include "LoopbackClient.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "MachineLoad.h"
#include "PrivateNetworkMain.h"
#include "ProcessMemory.h"
#include "TaggedTree.h"
#include "integration/IntegrationHelpers.h"
#include "support/TemporaryFolder.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTracks = 10000;
// The unchanged files a second start gets through in a second, at least.
constexpr double kSecondStartRate = 5000;
// The same under a CPU load of one busy thread per core.
constexpr double kLoadedSecondStartRate = 2500;
constexpr std::uint16_t kLumaroPort = 61210;
constexpr std::uint16_t kMiniDlnaPort = 8200;
constexpr char kMiniDlna[] = "/usr/sbin/minidlnad";
constexpr auto kScanLimit = std::chrono::minutes(30);
// Searches poll at this pace, so that they cost the scan little.
constexpr auto kSearchPause = std::chrono::milliseconds(250);
constexpr char kQueueEmpty[] = "Import queue is empty";
// The timed Search page: 200 audio items from 9800 on (nearer the start in a smaller
// collection), the first run alone and the median of 20 runs after 2 warm-ups.
constexpr int kPageStart = 9800;
constexpr int kPageSize = 200;
constexpr int kWarmUps = 2;
constexpr int kTimedSearches = 20;
// The memory is sampled when the import is over (Lumaro: its queue's count fell to 0;
// MiniDLNA: its log says the scan finished) and again, for both servers alike, once the
// server's processes have together used under kIdleAllowance of processor time in the
// last kIdleWindow, so that what a server keeps while it waits counts, not its last
// steps.
constexpr auto kIdleWindow = std::chrono::seconds(10);
constexpr auto kIdleAllowance = std::chrono::milliseconds(200);
constexpr auto kIdleLimit = std::chrono::minutes(3);

// A figure and the load average when it was taken.
struct Figure {
    double value = -1;
    double load = -1;
};

Figure Taken(double value)
{
    return {value, bench::LoadAverage()};
}

struct MemorySample {
    double load = -1;
    std::vector<bench::ProcessRss> processes;
    long kilobytes = 0;
    // The pages of the processes counted once, or -1 when they cannot be read.
    long distinctKilobytes = -1;
    // False when the processes were not idle within the limit (sampled then anyway).
    bool idle = true;
};

struct ServerFigures {
    Figure searchable;
    Figure queueEmpty;
    Figure secondStart;
    // Lumaro's second start again under a CPU load of one busy thread per core.
    Figure loadedSecondStart;
    MemorySample importOver;
    MemorySample idle;
    // Milliseconds, or -1 when the answers were not whole.
    Figure firstSortedPage;
    Figure sortedPage;
    Figure unsortedPage;
};

// The collection's album folders, of 12 tracks each.
int Albums(int tracks)
{
    return (tracks + 11) / 12;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A Search for every audio item below the root.
std::string AudioSearchRequest(const std::string& controlPath, const std::string& filter, int start, int count,
                               const std::string& sort)
{
    const std::string arguments =
        "<ContainerID>0</ContainerID><SearchCriteria>upnp:class derivedfrom &quot;object.item.audioItem&quot;"
        "</SearchCriteria><Filter>"
        + filter + "</Filter><StartingIndex>" + std::to_string(start) + "</StartingIndex><RequestedCount>"
        + std::to_string(count) + "</RequestedCount><SortCriteria>" + sort + "</SortCriteria>";
    return dms_test::SoapRequestText(controlPath, "Search",
                                     dms_test::ActionBody("ContentDirectory", "Search", arguments));
}

// TotalMatches of a Search for every audio item, or -1 when the server does not answer.
long AudioItems(std::uint16_t port, const std::string& controlPath)
{
    const std::string request = AudioSearchRequest(controlPath, "dc:title", 0, 1, "");
    const soap_test::HttpAnswer answer = soap_test::SplitAnswer(bench::Exchange(port, request, true).bytes);
    if (!answer.head.starts_with("HTTP/1.1 200"))
        return -1;
    const std::string total = dms_test::ElementText(answer.body, "TotalMatches");
    return total.empty() ? -1 : std::atol(total.c_str());
}

// Seconds from start until every track is found, or -1 after the limit.
Figure AwaitSearchable(Clock::time_point start, std::uint16_t port, const std::string& controlPath, int tracks)
{
    while (AudioItems(port, controlPath) < tracks) {
        if (Clock::now() - start > kScanLimit)
            return Taken(-1);
        std::this_thread::sleep_for(kSearchPause);
    }
    return Taken(SecondsSince(start));
}

int PageStart(int tracks)
{
    return std::max(0, std::min(tracks - kPageSize, kPageStart));
}

// The milliseconds of a Search page of audio items: the first request and the median of
// the repeats, each answer a whole 200 with every item asked for; -1 when one was not.
// The first is the server's first request of that order only when nothing asked for it
// before (the sorted page: the searches that wait for the scan are unsorted).
struct PageTimes {
    double first = -1;
    double median = -1;
};

PageTimes SearchPageMilliseconds(std::uint16_t port, const std::string& controlPath, int tracks,
                                 const std::string& sort)
{
    PageTimes figures;
    const int start = PageStart(tracks);
    const std::string request = AudioSearchRequest(controlPath, "*", start, kPageSize, sort);
    std::vector<double> times;
    for (int run = -kWarmUps; run < kTimedSearches; ++run) {
        const bench::LoopbackAnswer answer = bench::Exchange(port, request, true);
        const soap_test::HttpAnswer split = soap_test::SplitAnswer(answer.bytes);
        const std::string result = dms_test::ElementText(split.body, "Result");
        int items = 0;
        for (std::size_t at = result.find("<item"); at != std::string::npos; at = result.find("<item", at + 1))
            ++items;
        if (!split.head.starts_with("HTTP/1.1 200") || split.body.find("Envelope>") == std::string::npos
            || items != std::min(kPageSize, tracks - start))
            return {};
        if (run == -kWarmUps)
            figures.first = answer.seconds * 1000;
        if (run >= 0)
            times.push_back(answer.seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    figures.median = (times[(times.size() - 1) / 2] + times[times.size() / 2]) / 2;
    return figures;
}

void TimeSearchPages(std::uint16_t port, const std::string& controlPath, int tracks, ServerFigures& figures)
{
    const PageTimes sorted = SearchPageMilliseconds(port, controlPath, tracks, "+dc:title");
    figures.firstSortedPage = Taken(sorted.first);
    figures.sortedPage = Taken(sorted.median);
    figures.unsortedPage = Taken(SearchPageMilliseconds(port, controlPath, tracks, "").median);
}

MemorySample SampleMemory(pid_t root)
{
    MemorySample sample;
    sample.load = bench::LoadAverage();
    sample.processes = bench::TreeRss(root);
    for (const bench::ProcessRss& process : sample.processes)
        sample.kilobytes += process.rss;
    sample.distinctKilobytes = bench::DistinctResidentKilobytes(sample.processes);
    return sample;
}

void RecordMemory(pid_t root, ServerFigures& figures)
{
    figures.importOver = SampleMemory(root);
    const bool idle = bench::AwaitTreeIdle(root, kIdleWindow, kIdleAllowance, kIdleLimit);
    figures.idle = SampleMemory(root);
    figures.idle.idle = idle;
}

bool AwaitQueueEmpty(integration::ServedLibrary& library, int times)
{
    return library.WaitForOutput(kQueueEmpty, times, std::chrono::duration_cast<std::chrono::milliseconds>(kScanLimit));
}

// Seconds from a start of lumaro-serve on the library it imported before until its
// queue is empty again with every track searchable, or -1; the server is stopped after.
Figure TimeSecondStart(integration::ServedLibrary& library, const std::string& media, int tracks)
{
    // The output file holds every run.
    const std::string output = library.Output();
    int lines = 0;
    for (size_t at = output.find(kQueueEmpty); at != std::string::npos; at = output.find(kQueueEmpty, at + 1))
        ++lines;
    Figure figure;
    const Clock::time_point again = Clock::now();
    if (library.Start(media) && AwaitQueueEmpty(library, lines + 1)
        && AudioItems(kLumaroPort, "/ContentDirectory/control") >= tracks)
        figure = Taken(SecondsSince(again));
    library.Stop();
    return figure;
}

ServerFigures RunLumaro(const std::string& media, int tracks)
{
    ServerFigures figures;
    integration::ServedLibrary library;
    const Clock::time_point start = Clock::now();
    if (!library.Start(media)) {
        std::printf("lumaro-serve did not start:\n%s\n", library.Output().c_str());
        return figures;
    }
    figures.searchable = AwaitSearchable(start, kLumaroPort, "/ContentDirectory/control", tracks);
    if (AwaitQueueEmpty(library, 1))
        figures.queueEmpty = Taken(SecondsSince(start));
    RecordMemory(library.Pid(), figures);
    TimeSearchPages(kLumaroPort, "/ContentDirectory/control", tracks, figures);
    library.Stop();

    figures.secondStart = TimeSecondStart(library, media, tracks);
    {
        const bench::BusyCores load;
        figures.loadedSecondStart = TimeSecondStart(library, media, tracks);
    }
    return figures;
}

// MiniDLNA's configuration in a folder of its own, on the media folder.
class PeerServer {
public:
    explicit PeerServer(const std::string& media)
    {
        for (const char* name : {"db", "log"})
            std::filesystem::create_directory(folder_.File(name));
        std::ofstream(folder_.File("minidlna.conf"))
            << "port=" << kMiniDlnaPort << "\nnetwork_interface=lo\nmedia_dir=A," << media
            << "\ndb_dir=" << folder_.File("db") << "\nlog_dir=" << folder_.File("log") << "\ninotify=no\n";
    }

    std::unique_ptr<integration::BackgroundClient> Start() const
    {
        return std::make_unique<integration::BackgroundClient>(
            std::vector<std::string>{kMiniDlna, "-f", folder_.File("minidlna.conf"), "-S", "-P",
                                     folder_.File("minidlna.pid")},
            folder_.File("output.txt"));
    }

    // Its log, on standard output or in the log folder as the build decides, says the
    // scan finished.
    bool Scanned() const
    {
        return (test_support::ReadText(folder_.File("output.txt"))
                + test_support::ReadText(folder_.File("log/minidlna.log")))
                   .find(" finished (")
            != std::string::npos;
    }

    // Seconds from start until the scan finished, or -1 after the limit.
    Figure AwaitScanned(Clock::time_point start) const
    {
        return integration::WaitUntil([&] { return Scanned(); },
                                      std::chrono::duration_cast<std::chrono::milliseconds>(kScanLimit))
            ? Taken(SecondsSince(start))
            : Taken(-1);
    }

private:
    const test_support::TemporaryFolder folder_{"lumaro-serve-bench-peer"};
};

ServerFigures RunMiniDlna(const std::string& media, int tracks)
{
    ServerFigures figures;
    const PeerServer peer(media);
    {
        const Clock::time_point start = Clock::now();
        const auto server = peer.Start();
        figures.searchable = AwaitSearchable(start, kMiniDlnaPort, "/ctl/ContentDir", tracks);
        figures.queueEmpty = peer.AwaitScanned(start);
        RecordMemory(server->Pid(), figures);
        TimeSearchPages(kMiniDlnaPort, "/ctl/ContentDir", tracks, figures);
    }
    const Clock::time_point again = Clock::now();
    const auto server = peer.Start();
    figures.secondStart = AwaitSearchable(again, kMiniDlnaPort, "/ctl/ContentDir", tracks);
    return figures;
}

// Both first scans at once on fresh libraries, under a load of one busy thread per core.
struct LoadedScans {
    int busyThreads = 0;
    ServerFigures lumaro;
    ServerFigures peer;
};

LoadedScans RunBothUnderLoad(const std::string& media, int tracks)
{
    LoadedScans scans;
    const bench::BusyCores load;
    scans.busyThreads = load.Count();
    const PeerServer peer(media);
    integration::ServedLibrary library;
    const Clock::time_point start = Clock::now();
    const auto server = peer.Start();
    if (!library.Start(media)) {
        std::printf("lumaro-serve did not start:\n%s\n", library.Output().c_str());
        return scans;
    }
    std::thread peerWait([&] {
        scans.peer.searchable = AwaitSearchable(start, kMiniDlnaPort, "/ctl/ContentDir", tracks);
        scans.peer.queueEmpty = peer.AwaitScanned(start);
    });
    scans.lumaro.searchable = AwaitSearchable(start, kLumaroPort, "/ContentDirectory/control", tracks);
    if (AwaitQueueEmpty(library, 1))
        scans.lumaro.queueEmpty = Taken(SecondsSince(start));
    peerWait.join();
    library.Stop();
    return scans;
}

// A goal a row is held to, and whether the row meets it.
struct Goal {
    std::string text;
    bool met = false;
};

double Ratio(double lumaro, double peer)
{
    return lumaro > 0 && peer > 0 ? peer / lumaro : 0.0;
}

// The goal that peer/Lumaro is at least the least ratio.
Goal RatioGoal(const char* text, double lumaro, double peer, double least)
{
    return {text, Ratio(lumaro, peer) >= least};
}

// Ends a row with its goal, if it has one.
void PrintGoal(const std::optional<Goal>& goal)
{
    if (goal)
        std::printf("  goal: %s, %s", goal->text.c_str(), goal->met ? "met" : "not met");
    std::printf("\n");
}

// A figure with the load when it was taken.
void PrintFigure(const Figure& figure, const char* unit)
{
    if (figure.value < 0)
        std::printf(" %15s (load %5.1f)", "failed", figure.load);
    else
        std::printf(" %10.1f %-4s (load %5.1f)", figure.value, unit, figure.load);
}

void PrintRow(const char* what, const Figure& lumaro, const Figure& peer, const char* unit,
              const std::optional<Goal>& goal = {})
{
    std::printf("%-34s", what);
    PrintFigure(lumaro, unit);
    PrintFigure(peer, unit);
    std::printf("  peer/Lumaro %.2f", Ratio(lumaro.value, peer.value));
    PrintGoal(goal);
}

// A Search page's time for each server, or "failed".
void PrintPageRow(const char* order, int tracks, const Figure& lumaro, const Figure& peer,
                  const std::optional<Goal>& goal)
{
    char label[64];
    std::snprintf(label, sizeof label, "Search %d at %d, %s", kPageSize, PageStart(tracks), order);
    PrintRow(label, lumaro, peer, "ms", goal);
}

// The memory of the servers' processes, every process counted whole.
void PrintMemoryRow(const char* what, const MemorySample& lumaro, const MemorySample& peer, const char* goal = nullptr)
{
    const double lumaroMegabytes = lumaro.kilobytes / 1024.0;
    const double peerMegabytes = peer.kilobytes / 1024.0;
    PrintRow(what, {lumaroMegabytes, lumaro.load}, {peerMegabytes, peer.load}, "MB",
             goal ? std::optional(RatioGoal(goal, lumaroMegabytes, peerMegabytes, 0.5)) : std::nullopt);
}

// The same, each page once (a library that several processes map counts once, as it
// does for a server of one process).
void PrintDistinctRow(const char* what, const MemorySample& lumaro, const MemorySample& peer,
                      const char* goal = nullptr)
{
    if (lumaro.distinctKilobytes < 0 || peer.distinctKilobytes < 0) {
        std::printf("%-34s the page maps need a privileged reader\n", what);
        return;
    }
    const double lumaroMegabytes = lumaro.distinctKilobytes / 1024.0;
    const double peerMegabytes = peer.distinctKilobytes / 1024.0;
    PrintRow(what, {lumaroMegabytes, lumaro.load}, {peerMegabytes, peer.load}, "MB",
             goal ? std::optional(RatioGoal(goal, lumaroMegabytes, peerMegabytes, 0.5)) : std::nullopt);
}

// Each process of a server's tree in a sample, in MB, and the tree's proportional sum,
// in which the pages of the libraries they share count once.
void PrintProcesses(const char* server, const MemorySample& sample)
{
    if (!sample.idle)
        std::printf("  %-9s not idle within %lld minutes; sampled then\n", server,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::minutes>(kIdleLimit).count()));
    long proportional = 0;
    for (const bench::ProcessRss& process : sample.processes) {
        std::printf("  %-9s %-16s %6.1f MB (anonymous %.1f, file %.1f, proportional %.1f)\n", server,
                    process.name.c_str(), process.rss / 1024.0, process.anonymous / 1024.0, process.file / 1024.0,
                    process.proportional / 1024.0);
        proportional += process.proportional;
    }
    std::printf("  %-9s %-16s %6.1f MB proportional\n", server, "all", proportional / 1024.0);
}

// The processor time a process of the sample's tree had used, or -1 when it is not there.
long CpuMilliseconds(const MemorySample& sample, const std::string& name)
{
    for (const bench::ProcessRss& process : sample.processes) {
        if (process.name == name)
            return process.cpuMilliseconds;
    }
    return -1;
}

// The scanner's processor time from the end of the import until it was idle: the folder
// and category pictures, which it makes once the queue is empty, and its clean-up.
void PrintFolderArtCost(const ServerFigures& lumaro, int albums)
{
    // The sample's process names are cut to the kernel's 15 characters.
    const long before = CpuMilliseconds(lumaro.importOver, "LumaroMediaScan");
    const long after = CpuMilliseconds(lumaro.idle, "LumaroMediaScan");
    if (before < 0 || after < 0) {
        std::printf("scanner after the import: not sampled\n");
        return;
    }
    std::printf("scanner after the import (folder art): %ld ms of CPU, %.2f ms per album folder (load %.1f)\n",
                after - before, static_cast<double>(after - before) / albums, lumaro.idle.load);
}

// A row of Lumaro's figure alone, with the load and its goal.
void PrintLumaroRow(const char* what, const Figure& lumaro, const char* unit, const std::optional<Goal>& goal = {})
{
    std::printf("%-34s", what);
    PrintFigure(lumaro, unit);
    PrintGoal(goal);
}

// The second start's goal at that many tracks and that many a second.
Goal SecondStartGoal(int tracks, double rate, const Figure& figure)
{
    const double limit = tracks / rate;
    char text[80];
    std::snprintf(text, sizeof text, "Lumaro >= %.0f tracks/s (<= %.1f s)", rate, limit);
    return {text, figure.value > 0 && figure.value <= limit};
}

// Lumaro's second start under one busy thread per core, against its goal.
void PrintLoadedSecondStart(int tracks, const ServerFigures& lumaro)
{
    PrintLumaroRow("  the same, one busy thread per core", lumaro.loadedSecondStart, "s",
                   SecondStartGoal(tracks, kLoadedSecondStartRate, lumaro.loadedSecondStart));
}

constexpr char kIdleScanGoal[] = "Lumaro <= MiniDLNA / 1.5 (peer/Lumaro >= 1.5)";
constexpr double kIdleScanRatio = 1.5;
constexpr char kLoadedScanGoal[] = "Lumaro <= MiniDLNA (peer/Lumaro >= 1)";
constexpr double kLoadedScanRatio = 1.0;

// One round's figures: the servers one after the other, in the order given.
void PrintRound(int round, bool peerFirst, int tracks, const ServerFigures& lumaro, const ServerFigures& peer)
{
    std::printf("round %d (%s first): figures Lumaro, MiniDLNA, each with the one-minute load average\n", round,
                peerFirst ? "MiniDLNA" : "Lumaro");
    PrintRow("first scan, all tracks searchable", lumaro.searchable, peer.searchable, "s",
             RatioGoal(kIdleScanGoal, lumaro.searchable.value, peer.searchable.value, kIdleScanRatio));
    PrintRow(
        "first scan, import over", lumaro.queueEmpty, peer.queueEmpty, "s",
        RatioGoal("Lumaro <= 2x MiniDLNA (peer/Lumaro >= 0.5)", lumaro.queueEmpty.value, peer.queueEmpty.value, 0.5));
    PrintRow("second start, all searchable", lumaro.secondStart, peer.secondStart, "s",
             SecondStartGoal(tracks, kSecondStartRate, lumaro.secondStart));
    PrintLoadedSecondStart(tracks, lumaro);
    PrintMemoryRow("memory when the import was over", lumaro.importOver, peer.importOver);
    PrintDistinctRow("  the same, each page once", lumaro.importOver, peer.importOver);
    PrintProcesses("Lumaro", lumaro.importOver);
    PrintProcesses("MiniDLNA", peer.importOver);
    PrintMemoryRow("memory once idle after it", lumaro.idle, peer.idle, "Lumaro <= 2x MiniDLNA (peer/Lumaro >= 0.5)");
    PrintDistinctRow("  the same, each page once", lumaro.idle, peer.idle,
                     "Lumaro <= 2x MiniDLNA (peer/Lumaro >= 0.5)");
    PrintProcesses("Lumaro", lumaro.idle);
    PrintProcesses("MiniDLNA", peer.idle);
    const char* const pageGoal = "Lumaro <= 0.5x MiniDLNA (peer/Lumaro >= 2)";
    PrintPageRow("+dc:title, first", tracks, lumaro.firstSortedPage, peer.firstSortedPage,
                 RatioGoal(pageGoal, lumaro.firstSortedPage.value, peer.firstSortedPage.value, 2.0));
    PrintPageRow("+dc:title, median", tracks, lumaro.sortedPage, peer.sortedPage,
                 RatioGoal(pageGoal, lumaro.sortedPage.value, peer.sortedPage.value, 2.0));
    PrintPageRow("unsorted, median", tracks, lumaro.unsortedPage, peer.unsortedPage, std::nullopt);
    PrintFolderArtCost(lumaro, Albums(tracks));
    std::printf("first scan rate: Lumaro %.0f tracks/s, MiniDLNA %.0f tracks/s\n",
                lumaro.searchable.value > 0 ? tracks / lumaro.searchable.value : 0.0,
                peer.searchable.value > 0 ? tracks / peer.searchable.value : 0.0);
}

// Lumaro alone: its first scan and the scanner's CPU after its import, then its second
// start idle and under load.
int RunSecondStarts(const std::string& media, int tracks)
{
    const ServerFigures lumaro = RunLumaro(media, tracks);
    std::printf("Lumaro alone: figures with the one-minute load average\n");
    PrintLumaroRow("first scan, import over", lumaro.queueEmpty, "s");
    PrintLumaroRow("second start, all searchable", lumaro.secondStart, "s",
                   SecondStartGoal(tracks, kSecondStartRate, lumaro.secondStart));
    PrintLoadedSecondStart(tracks, lumaro);
    PrintFolderArtCost(lumaro, Albums(tracks));
    const auto perTrack = [tracks](const Figure& start) { return start.value > 0 ? start.value * 1e6 / tracks : -1; };
    std::printf("second start per unchanged track: %.0f us, under load %.0f us (-1: failed)\n",
                perTrack(lumaro.secondStart), perTrack(lumaro.loadedSecondStart));
    return 0;
}

int Run(int tracks, bool secondStartsOnly)
{
    const std::unique_ptr<bench::TaggedTree> tree = bench::TaggedTree::Albums(tracks);
    if (tree->Mp3s().size() != static_cast<size_t>(tracks)) {
        std::printf("serve_bench: the collection could not be made\n");
        return 1;
    }
    const std::string media = tree->Root() + "/music";
    std::printf("serve_bench: %d tracks in %d album folders\n", tracks, Albums(tracks));
    std::fflush(stdout);
    if (secondStartsOnly)
        return RunSecondStarts(media, tracks);
    // Each server runs first once, so that neither alone meets a cold page cache or the
    // other's leftover load.
    bool idleGoalMet = true;
    for (int round = 1; round <= 2; ++round) {
        const bool peerFirst = round == 1;
        ServerFigures lumaro;
        ServerFigures peer;
        if (peerFirst) {
            peer = RunMiniDlna(media, tracks);
            lumaro = RunLumaro(media, tracks);
        } else {
            lumaro = RunLumaro(media, tracks);
            peer = RunMiniDlna(media, tracks);
        }
        PrintRound(round, peerFirst, tracks, lumaro, peer);
        std::fflush(stdout);
        idleGoalMet = idleGoalMet && Ratio(lumaro.searchable.value, peer.searchable.value) >= kIdleScanRatio;
    }

    const LoadedScans loaded = RunBothUnderLoad(media, tracks);
    std::printf("under load (%d busy threads at nice 0, one per core), both first scans at once:\n",
                loaded.busyThreads);
    PrintRow(
        "first scan, all tracks searchable", loaded.lumaro.searchable, loaded.peer.searchable, "s",
        RatioGoal(kLoadedScanGoal, loaded.lumaro.searchable.value, loaded.peer.searchable.value, kLoadedScanRatio));
    PrintRow("first scan, import over", loaded.lumaro.queueEmpty, loaded.peer.queueEmpty, "s");
    const bool loadedGoalMet = Ratio(loaded.lumaro.searchable.value, loaded.peer.searchable.value) >= kLoadedScanRatio;
    std::printf("first scan goal: %s in both rounds and %s under load: %s\n", kIdleScanGoal, kLoadedScanGoal,
                idleGoalMet && loadedGoalMet ? "met" : "not met");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultTracks;
    const bool secondStartsOnly = argc > 2 && std::string(argv[2]) == "second-start";
    return bench::RunInPrivateNetwork("serve_bench", LUMARO_NAMESPACE_LAUNCHER, argv,
                                      [&] { return Run(tracks, secondStartsOnly); });
}
