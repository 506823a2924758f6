// Lumaro beside MiniDLNA on one generated music collection (12 tagged MP3s and a
// "folder.jpg" per album): the first scan until every track is found by a Search and
// until the import is over, a second start on the same library and folder, and the
// memory of each server's processes. Both run in turn in the bench's private network
// namespace; a plain program that prints its figures. Argument: the number of tracks.
#include "LoopbackClient.h"
#include "LumaroDMS/HttpAnswerHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "PrivateNetworkMain.h"
#include "TaggedTree.h"
#include "integration/IntegrationHelpers.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTracks = 10000;
constexpr std::uint16_t kLumaroPort = 61210;
constexpr std::uint16_t kMiniDlnaPort = 8200;
constexpr char kMiniDlna[] = "/usr/sbin/minidlnad";
constexpr auto kScanLimit = std::chrono::minutes(30);
// Searches poll at this pace, so that they cost the scan little.
constexpr auto kSearchPause = std::chrono::milliseconds(250);
constexpr char kQueueEmpty[] = "Import queue is empty";

struct ServerFigures {
    double searchable = -1;
    double queueEmpty = -1;
    double secondStart = -1;
    long rssKilobytes = 0;
};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// TotalMatches of a Search for every audio item, or -1 when the server does not answer.
long AudioItems(std::uint16_t port, const std::string& controlPath)
{
    const std::string arguments =
        "<ContainerID>0</ContainerID><SearchCriteria>upnp:class derivedfrom &quot;object.item.audioItem&quot;"
        "</SearchCriteria><Filter>dc:title</Filter><StartingIndex>0</StartingIndex><RequestedCount>1</RequestedCount>"
        "<SortCriteria></SortCriteria>";
    const std::string request =
        dms_test::SoapRequestText(controlPath, "Search", dms_test::ActionBody("ContentDirectory", "Search", arguments));
    const dms_test::HttpAnswer answer = dms_test::SplitAnswer(bench::Exchange(port, request, true).bytes);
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

bool AwaitQueueEmpty(integration::ServedLibrary& library, int times)
{
    return library.WaitForOutput(kQueueEmpty, times, std::chrono::duration_cast<std::chrono::milliseconds>(kScanLimit));
}

// The resident memory of the process and all its descendants.
long TreeRssKilobytes(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, long> rss;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        const pid_t pid = std::atoi(name.c_str());
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:"))
                parents[pid] = std::atoi(line.c_str() + 5);
            else if (line.starts_with("VmRSS:"))
                rss[pid] = std::atol(line.c_str() + 6);
        }
    }
    long total = 0;
    for (const auto& [pid, kilobytes] : rss) {
        for (pid_t up = pid; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == root) {
                total += kilobytes;
                break;
            }
        }
    }
    return total;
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
    figures.rssKilobytes = TreeRssKilobytes(library.Pid());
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
        figures.rssKilobytes = TreeRssKilobytes(server.Pid());
    }
    const Clock::time_point again = Clock::now();
    integration::BackgroundClient server(commandLine, folder.File("output.txt"));
    figures.secondStart = AwaitSearchable(again, kMiniDlnaPort, "/ctl/ContentDir", tracks);
    return figures;
}

void PrintRow(const char* what, double lumaro, double peer, const char* unit)
{
    std::printf("%-34s %10.1f %-4s %10.1f %-4s  peer/Lumaro %.2f\n", what, lumaro, unit, peer, unit,
                lumaro > 0 && peer > 0 ? peer / lumaro : 0.0);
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
    PrintRow("first scan, all tracks searchable", lumaro.searchable, peer.searchable, "s");
    PrintRow("first scan, import over", lumaro.queueEmpty, peer.queueEmpty, "s");
    PrintRow("second start, all searchable", lumaro.secondStart, peer.secondStart, "s");
    PrintRow("memory after the first scan", lumaro.rssKilobytes / 1024.0, peer.rssKilobytes / 1024.0, "MB");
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
