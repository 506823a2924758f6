// The media server over loopback, in a private network namespace of its own (the
// program re-runs itself through the namespace launcher): the real LumaroDMS over a
// library of 10,000 generated tracks in one container, timed through SOAP Browse pages;
// streaming throughput of a 256 MiB file from the page cache through the program against
// a plain sendfile server (one thread per connection), in alternating rounds, with the
// medians and their ratio; and, for comparison, the product's streamer in this process
// with 65536- and 4096-byte blocks. Each of the 8 concurrent clients sends from an
// address of its own, as separate players do, since the server caps one peer's
// connections.
#include "LoopbackClient.h"
#include "PrivateNetworkMain.h"
#include "ServedTracks.h"
#include "StreamingServers.h"

#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/streaming/MediaStreamer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace {

constexpr int kTracks = 10000;
constexpr int kBrowseRuns = 20;
constexpr std::size_t kStreamFileBytes = std::size_t{256} << 20;
constexpr int kStreamRounds = 5;
constexpr int kStreamClients = 8;
// Streaming client n sends from 127.0.0.(kFirstStreamSource + n).
constexpr std::uint32_t kFirstStreamSource = 20;

struct BrowseFigures {
    double milliseconds = 0;
    std::size_t bytes = 0;
    int chunks = 0;
    bool ok = false;
};

BrowseFigures TimeBrowse(std::int64_t container, int start, int count, const std::string& sort)
{
    const std::string body = dms_test::BrowseBody(
        "", "",
        "<ObjectID>" + std::to_string(container)
            + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>"
            + std::to_string(start) + "</StartingIndex><RequestedCount>" + std::to_string(count)
            + "</RequestedCount><SortCriteria>" + sort + "</SortCriteria>");
    const std::string request = dms_test::SoapRequestText("/ContentDirectory/control", "Browse", body);
    BrowseFigures figures;
    double total = 0;
    for (int run = -2; run < kBrowseRuns; ++run) {
        const bench::LoopbackAnswer answer = bench::Exchange(dms_test::ServerPort, request, true);
        const soap_test::HttpAnswer split = soap_test::SplitAnswer(answer.bytes);
        figures.ok = split.complete && split.head.starts_with("HTTP/1.1 200 OK");
        if (!figures.ok)
            return figures;
        // Two warm-up runs first.
        if (run >= 0)
            total += answer.seconds;
        figures.bytes = split.body.size();
        figures.chunks = split.chunks;
    }
    figures.milliseconds = total * 1000 / kBrowseRuns;
    return figures;
}

constexpr std::uint32_t FirstStreamSource()
{
    return INADDR_LOOPBACK - 1 + kFirstStreamSource;
}

struct StreamFigures {
    double one = 0;
    double many = 0;
};

StreamFigures MeasureStreaming(std::uint16_t port, const std::string& path)
{
    return {bench::StreamMegabytesPerSecond(port, path, 1, FirstStreamSource()),
            bench::StreamMegabytesPerSecond(port, path, kStreamClients, FirstStreamSource())};
}

void PrintStreaming(const char* what, const StreamFigures& figures)
{
    std::printf("%-44s %8.0f MB/s (1 client)  %8.0f MB/s (%d clients)\n", what, figures.one, figures.many,
                kStreamClients);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The program and the reference server take turns, so that a load that comes and goes on
// the machine weighs on both alike.
void CompareWithReference(std::uint16_t programPort, const std::string& programPath, const std::string& filePath)
{
    bench::SendfileServer reference(filePath);
    // A first read puts the file into the page cache.
    bench::StreamMegabytesPerSecond(programPort, programPath, 1, FirstStreamSource());
    std::vector<double> programOne, programMany, referenceOne, referenceMany;
    for (int round = 0; round < kStreamRounds; ++round) {
        const StreamFigures program = MeasureStreaming(programPort, programPath);
        const StreamFigures plain = MeasureStreaming(reference.Port(), "/R1.mp3");
        programOne.push_back(program.one);
        programMany.push_back(program.many);
        referenceOne.push_back(plain.one);
        referenceMany.push_back(plain.many);
    }
    std::printf("Medians of %d alternating rounds:\n", kStreamRounds);
    const std::string label = "  LumaroDMS, " + std::to_string(MediaStreamer::FileBlockSize) + "-byte blocks";
    PrintStreaming(label.c_str(), {Median(programOne), Median(programMany)});
    PrintStreaming("  sendfile reference server", {Median(referenceOne), Median(referenceMany)});
    std::printf("  ratio LumaroDMS / reference: %.2f (1 client), %.2f (%d clients; goal: at least 0.80)\n",
                Median(programOne) / Median(referenceOne), Median(programMany) / Median(referenceMany), kStreamClients);
}

int RunInNamespace()
{
    dms_test::DmsFolders folders;
    bench::ServedTracks served;
    if (!bench::BuildServedTracks(folders, kTracks, kStreamFileBytes, served)
        || !dms_test::AllowPeers(L"127.0.0." + std::to_wstring(kFirstStreamSource) + L"-127.0.0."
                                 + std::to_wstring(kFirstStreamSource + kStreamClients - 1))) {
        std::fputs("dms_bench: no library to serve\n", stderr);
        return 1;
    }

    dms_test::DmsProgram program(folders);
    if (!program.Started() || !program.WaitForLog("Service started", std::chrono::seconds(60))) {
        std::fputs("dms_bench: LumaroDMS did not start\n", stderr);
        return 1;
    }

    std::printf("Browse of a container of %d tracks over loopback, mean of %d runs:\n", kTracks, kBrowseRuns);
    struct Page {
        const char* what;
        int start;
        int count;
        const char* sort;
    };
    const Page pages[] = {
        {"200 at 0, unsorted", 0, 200, ""},
        {"200 at 9800, unsorted", 9800, 200, ""},
        {"200 at 0, +dc:title", 0, 200, "+dc:title"},
        {"200 at 9800, +dc:title", 9800, 200, "+dc:title"},
        {"all (RequestedCount 0), unsorted", 0, 0, ""},
    };
    for (const Page& page : pages) {
        const BrowseFigures figures = TimeBrowse(served.tracks, page.start, page.count, page.sort);
        if (!figures.ok) {
            std::printf("  %-36s failed\n", page.what);
            continue;
        }
        std::printf("  %-36s %8.2f ms  %9zu bytes  %5d chunks\n", page.what, figures.milliseconds, figures.bytes,
                    figures.chunks);
    }

    const std::string streamUrlPath = bench::OnlyItemUrlPath(served.streams);
    if (streamUrlPath.empty()) {
        std::fputs("dms_bench: the stream's URL was not found\n", stderr);
        return 1;
    }
    std::printf("Streaming a %zu MiB file from the page cache over loopback:\n", kStreamFileBytes >> 20);
    CompareWithReference(dms_test::ServerPort, streamUrlPath, served.streamPath);
    program.Stop();
    std::printf("One round each:\n");
    for (const std::size_t blockSize : {std::size_t{65536}, std::size_t{4096}}) {
        bench::StreamerServer server(served.streamPath, blockSize);
        const std::string label = "  streamer in process, " + std::to_string(blockSize) + "-byte blocks";
        PrintStreaming(label.c_str(), MeasureStreaming(server.Port(), "/R1.mp3"));
    }
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("dms_bench", LUMARO_NAMESPACE_LAUNCHER, argv, RunInNamespace);
}
