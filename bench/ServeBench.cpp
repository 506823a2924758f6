// Lumaro beside MiniDLNA on one generated music collection (12 tagged MP3s and a
// "folder.jpg" per album): the first scan until every track is found by a Search and
// until the import is over, a second start on the same library and folder, the memory
// of each server's processes (each process, and all together with each page counted
// once; when the import is over, and again once the processes have been idle for a
// while after it) and, once the first scan is over, a Search page of 200 audio items
// near the end, sorted by title and unsorted, as the median of repeats of one request,
// and sorted by title once more as the first such request, which the server answers
// without an order kept from before. Both run in turn in the bench's private network
// namespace; a plain program that prints its figures.
// Argument: the number of tracks.
#include "LoopbackClient.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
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

struct MemorySample {
    std::vector<bench::ProcessRss> processes;
    long kilobytes = 0;
    // The pages of the processes counted once, or -1 when they cannot be read.
    long distinctKilobytes = -1;
    // False when the processes were not idle within the limit (sampled then anyway).
    bool idle = true;
};

struct ServerFigures {
    double searchable = -1;
    double queueEmpty = -1;
    double secondStart = -1;
    MemorySample importOver;
    MemorySample idle;
    // Milliseconds, or -1 when the answers were not whole.
    struct PageTimes {
        double first = -1;
        double median = -1;
    };
    PageTimes sortedPage;
    PageTimes unsortedPage;
};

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
double AwaitSearchable(Clock::time_point start, std::uint16_t port, const std::string& controlPath, int tracks)
{
    while (AudioItems(port, controlPath) < tracks) {
        if (Clock::now() - start > kScanLimit)
            return -1;
        std::this_thread::sleep_for(kSearchPause);
    }
    return SecondsSince(start);
}

int PageStart(int tracks)
{
    return std::max(0, std::min(tracks - kPageSize, kPageStart));
}

// The milliseconds of the first Search page of audio items and their median over the
// repeats, each answer a whole 200 with every item asked for; -1 when one was not. The
// first is the server's first request of that order only when nothing asked for it
// before (the sorted page: the searches that wait for the scan are unsorted).
ServerFigures::PageTimes SearchPageMilliseconds(std::uint16_t port, const std::string& controlPath, int tracks,
                                                const std::string& sort)
{
    const int start = PageStart(tracks);
    const std::string request = AudioSearchRequest(controlPath, "*", start, kPageSize, sort);
    std::vector<double> times;
    ServerFigures::PageTimes figures;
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
    figures.sortedPage = SearchPageMilliseconds(port, controlPath, tracks, "+dc:title");
    figures.unsortedPage = SearchPageMilliseconds(port, controlPath, tracks, "");
}

MemorySample SampleMemory(pid_t root)
{
    MemorySample sample;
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
        figures.queueEmpty = SecondsSince(start);
    RecordMemory(library.Pid(), figures);
    TimeSearchPages(kLumaroPort, "/ContentDirectory/control", tracks, figures);
    library.Stop();

    // The output file holds both runs.
    const std::string output = library.Output();
    int lines = 0;
    for (size_t at = output.find(kQueueEmpty); at != std::string::npos; at = output.find(kQueueEmpty, at + 1))
        ++lines;
    const Clock::time_point again = Clock::now();
    if (library.Start(media) && AwaitQueueEmpty(library, lines + 1)
        && AudioItems(kLumaroPort, "/ContentDirectory/control") >= tracks)
        figures.secondStart = SecondsSince(again);
    library.Stop();
    return figures;
}

ServerFigures RunMiniDlna(const std::string& media, int tracks)
{
    ServerFigures figures;
    const test_support::TemporaryFolder folder("lumaro-serve-bench-peer");
    for (const char* name : {"db", "log"})
        std::filesystem::create_directory(folder.File(name));
    std::ofstream(folder.File("minidlna.conf"))
        << "port=" << kMiniDlnaPort << "\nnetwork_interface=lo\nmedia_dir=A," << media
        << "\ndb_dir=" << folder.File("db") << "\nlog_dir=" << folder.File("log") << "\ninotify=no\n";
    const std::vector<std::string> commandLine = {kMiniDlna, "-f", folder.File("minidlna.conf"),
                                                  "-S",      "-P", folder.File("minidlna.pid")};
    // Its log goes to standard output or to the log folder, as the build decides.
    const auto scanned = [&] {
        return (test_support::ReadText(folder.File("output.txt"))
                + test_support::ReadText(folder.File("log/minidlna.log")))
                   .find(" finished (")
            != std::string::npos;
    };
    {
        const Clock::time_point start = Clock::now();
        integration::BackgroundClient server(commandLine, folder.File("output.txt"));
        figures.searchable = AwaitSearchable(start, kMiniDlnaPort, "/ctl/ContentDir", tracks);
        if (integration::WaitUntil(scanned, std::chrono::duration_cast<std::chrono::milliseconds>(kScanLimit)))
            figures.queueEmpty = SecondsSince(start);
        RecordMemory(server.Pid(), figures);
        TimeSearchPages(kMiniDlnaPort, "/ctl/ContentDir", tracks, figures);
    }
    const Clock::time_point again = Clock::now();
    integration::BackgroundClient server(commandLine, folder.File("output.txt"));
    figures.secondStart = AwaitSearchable(again, kMiniDlnaPort, "/ctl/ContentDir", tracks);
    return figures;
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

void PrintRow(const char* what, double lumaro, double peer, const char* unit, const std::optional<Goal>& goal = {})
{
    std::printf("%-38s %10.1f %-4s %10.1f %-4s  peer/Lumaro %.2f", what, lumaro, unit, peer, unit, Ratio(lumaro, peer));
    PrintGoal(goal);
}

// A Search page's time for each server, or "failed".
void PrintPageRow(const char* order, int tracks, double lumaro, double peer, const std::optional<Goal>& goal)
{
    char label[64];
    std::snprintf(label, sizeof label, "Search %d at %d, %s", kPageSize, PageStart(tracks), order);
    const auto print = [](double milliseconds) {
        if (milliseconds < 0)
            std::printf(" %15s", "failed");
        else
            std::printf(" %10.1f %-4s", milliseconds, "ms");
    };
    std::printf("%-38s", label);
    print(lumaro);
    print(peer);
    std::printf("  peer/Lumaro %.2f", Ratio(lumaro, peer));
    PrintGoal(goal);
}

// The memory of the servers' processes together, each page once (a library that several
// processes map counts once, as it does for a server of one process).
void PrintDistinctRow(const char* what, const MemorySample& lumaro, const MemorySample& peer,
                      const char* goal = nullptr)
{
    if (lumaro.distinctKilobytes < 0 || peer.distinctKilobytes < 0) {
        std::printf("%-38s the page maps need a privileged reader\n", what);
        return;
    }
    const double lumaroMegabytes = lumaro.distinctKilobytes / 1024.0;
    const double peerMegabytes = peer.distinctKilobytes / 1024.0;
    PrintRow(what, lumaroMegabytes, peerMegabytes, "MB",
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

int Run(int tracks)
{
    const std::unique_ptr<bench::TaggedTree> tree = bench::TaggedTree::Albums(tracks);
    if (tree->Mp3s().size() != static_cast<size_t>(tracks)) {
        std::printf("serve_bench: the collection could not be made\n");
        return 1;
    }
    const std::string media = tree->Root() + "/music";
    const ServerFigures peer = RunMiniDlna(media, tracks);
    const ServerFigures lumaro = RunLumaro(media, tracks);
    std::printf("serve_bench: %d tracks in %d album folders; figures: Lumaro, MiniDLNA, ratio\n", tracks,
                (tracks + 11) / 12);
    PrintRow("first scan, all tracks searchable", lumaro.searchable, peer.searchable, "s",
             RatioGoal("Lumaro <= MiniDLNA (peer/Lumaro >= 1)", lumaro.searchable, peer.searchable, 1.0));
    PrintRow("first scan, import over", lumaro.queueEmpty, peer.queueEmpty, "s",
             RatioGoal("Lumaro <= 2x MiniDLNA (peer/Lumaro >= 0.5)", lumaro.queueEmpty, peer.queueEmpty, 0.5));
    const double secondStartLimit = tracks / kSecondStartRate;
    char secondStartGoal[64];
    std::snprintf(secondStartGoal, sizeof secondStartGoal, "Lumaro >= %.0f tracks/s (<= %.1f s)", kSecondStartRate,
                  secondStartLimit);
    PrintRow("second start, all searchable", lumaro.secondStart, peer.secondStart, "s",
             Goal{secondStartGoal, lumaro.secondStart > 0 && lumaro.secondStart <= secondStartLimit});
    PrintRow("memory when the import was over", lumaro.importOver.kilobytes / 1024.0,
             peer.importOver.kilobytes / 1024.0, "MB");
    PrintDistinctRow("  the same, each page once", lumaro.importOver, peer.importOver);
    PrintProcesses("Lumaro", lumaro.importOver);
    PrintProcesses("MiniDLNA", peer.importOver);
    PrintRow("memory once idle after it", lumaro.idle.kilobytes / 1024.0, peer.idle.kilobytes / 1024.0, "MB");
    PrintDistinctRow("  the same, each page once", lumaro.idle, peer.idle,
                     "Lumaro <= 2x MiniDLNA (peer/Lumaro >= 0.5)");
    PrintProcesses("Lumaro", lumaro.idle);
    PrintProcesses("MiniDLNA", peer.idle);
    const char* const pageGoal = "Lumaro <= 0.5x MiniDLNA (peer/Lumaro >= 2)";
    PrintPageRow("+dc:title, first", tracks, lumaro.sortedPage.first, peer.sortedPage.first,
                 RatioGoal(pageGoal, lumaro.sortedPage.first, peer.sortedPage.first, 2.0));
    PrintPageRow("+dc:title, median", tracks, lumaro.sortedPage.median, peer.sortedPage.median,
                 RatioGoal(pageGoal, lumaro.sortedPage.median, peer.sortedPage.median, 2.0));
    PrintPageRow("unsorted, median", tracks, lumaro.unsortedPage.median, peer.unsortedPage.median, std::nullopt);
    std::printf("first scan rate: Lumaro %.0f tracks/s, MiniDLNA %.0f tracks/s\n",
                lumaro.searchable > 0 ? tracks / lumaro.searchable : 0.0,
                peer.searchable > 0 ? tracks / peer.searchable : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultTracks;
    return bench::RunInPrivateNetwork("serve_bench", LUMARO_NAMESPACE_LAUNCHER, argv, [&] { return Run(tracks); });
}
