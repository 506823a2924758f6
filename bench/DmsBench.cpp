// The media server over loopback, in a private network namespace of its own (the
// program re-runs itself through the namespace launcher): the real LumaroDMS over a
// library of 10,000 generated tracks in one container, timed through SOAP Browse pages;
// streaming throughput of a 256 MiB file from the page cache through the program; and,
// for comparison, the product's streamer in this process with 65536- and 4096-byte
// blocks and a plain sendfile server.
#include "LoopbackClient.h"
#include "PrivateNetworkMain.h"
#include "ServedTracks.h"
#include "StreamingServers.h"

#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/streaming/MediaStreamer.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kTracks = 10000;
constexpr int kBrowseRuns = 20;
constexpr std::size_t kStreamFileBytes = std::size_t{256} << 20;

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

void PrintStreaming(const char* what, std::uint16_t port, const std::string& path)
{
    // A first read puts the file into the page cache.
    bench::StreamMegabytesPerSecond(port, path, 1);
    std::printf("%-44s %8.0f MB/s (1 client)  %8.0f MB/s (8 clients)\n", what,
                bench::StreamMegabytesPerSecond(port, path, 1), bench::StreamMegabytesPerSecond(port, path, 8));
}

int RunInNamespace()
{
    dms_test::DmsFolders folders;
    bench::ServedTracks served;
    if (!bench::BuildServedTracks(folders, kTracks, kStreamFileBytes, served)) {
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
    const std::string label = "  LumaroDMS, " + std::to_string(MediaStreamer::FileBlockSize) + "-byte blocks";
    PrintStreaming(label.c_str(), dms_test::ServerPort, streamUrlPath);
    program.Stop();
    {
        bench::StreamerServer server(served.streamPath, 65536);
        PrintStreaming("  streamer in process, 65536-byte blocks", server.Port(), "/R1.mp3");
    }
    {
        bench::StreamerServer server(served.streamPath, 4096);
        PrintStreaming("  streamer in process, 4096-byte blocks", server.Port(), "/R1.mp3");
    }
    {
        bench::SendfileServer server(served.streamPath);
        PrintStreaming("  sendfile reference server", server.Port(), "/R1.mp3");
    }
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("dms_bench", LUMARO_NAMESPACE_LAUNCHER, argv, RunInNamespace);
}
