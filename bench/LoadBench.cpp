// The media server under a bounded load, in a private network namespace of its own:
// the real LumaroDMS over a container of 10,000 generated tracks and a 256 MiB file,
// with 50 clients for a number of seconds (the argument, 60 by default). 40 browse the
// container in pages of 200 (unsorted and by +dc:title, from random starting indexes)
// and fetch single tracks with BrowseMetadata, thinking between requests; 10 play the
// file in ranges at a bounded rate, as players do. Each client is a thread with a source
// address of its own on 127.0.0.0/8, since the server caps the connections of one peer,
// and a keep-alive connection; every fourth browser opens a new connection per request.
// Prints requests and errors per kind, the Browse latency percentiles, the streaming
// rate and the server's memory at the start, the middle and the end, beside the goals.
#include "LoopbackClient.h"
#include "PrivateNetworkMain.h"
#include "ProcessMemory.h"
#include "ServedTracks.h"

#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 10000;
// 268,435,456 bytes, which is exactly 256 ranges of kRangeBytes. Stream relies on a whole
// multiple: its offsets step by one range and wrap at the file size, so no range runs past the
// end.
constexpr std::size_t kStreamFileBytes = std::size_t{256} << 20;
constexpr int kDefaultSeconds = 60;
constexpr int kBrowsers = 40;
constexpr int kStreamers = 10;
constexpr int kPageSize = 200;
// With a mean pause of one second, the 40 browsers together send at most about 40 requests a
// second.
constexpr int kThinkMinMilliseconds = 500;
constexpr int kThinkMaxMilliseconds = 1500;
constexpr std::size_t kRangeBytes = std::size_t{1} << 20;
// At this rate a range of 1,048,576 bytes is due about every 0.26 s, and the ten streamers
// together ask for about 40 MB/s.
constexpr double kStreamBytesPerSecond = 4e6;
// Client n sends from 127.0.0.(kFirstSource + n).
constexpr std::uint32_t kFirstSource = 10;

// The values index the arrays of Figures and kKindNames, so the names must stay in this order.
// kKinds comes last because it is the array size, not a kind.
enum Kind { kChildren, kSortedChildren, kMetadata, kRange, kKinds };
constexpr std::array<const char*, kKinds> kKindNames = {"Browse children, unsorted", "Browse children, +dc:title",
                                                        "BrowseMetadata of a track", "stream range (206)"};

// What one client thread counted. Each thread writes only its own object and the main thread reads
// it after the join, so no lock is needed. Only good answers leave a time, so for each kind the
// requests are the errors plus the number of times.
struct Figures {
    std::array<long, kKinds> requests{};
    std::array<long, kKinds> errors{};
    std::array<std::vector<double>, kKinds> milliseconds;
    std::uint64_t streamedBytes = 0;
    int retries = 0;

    // Appends the times as they come. The result is unsorted, and Percentile needs it sorted
    // first.
    void Add(const Figures& other)
    {
        for (int kind = 0; kind < kKinds; ++kind) {
            requests[kind] += other.requests[kind];
            errors[kind] += other.errors[kind];
            milliseconds[kind].insert(milliseconds[kind].end(), other.milliseconds[kind].begin(),
                                      other.milliseconds[kind].end());
        }
        streamedBytes += other.streamedBytes;
        retries += other.retries;
    }
};

// HTTP/1.1 keeps a connection open unless told otherwise, so dropping the header is enough. The
// request must contain it: without a match, erase would be given npos and throw.
std::string KeptAlive(std::string request)
{
    const std::string close = "Connection: close\r\n";
    request.erase(request.find(close), close.size());
    return request;
}

// The id goes into the XML as it stands; the callers pass decimal numbers. The page size is sent
// for BrowseMetadata too, where the answer is still expected to hold one item.
std::string BrowseRequest(const std::string& id, const char* flag, int start, const char* sort)
{
    return KeptAlive(dms_test::SoapRequestText(
        "/ContentDirectory/control", "Browse",
        dms_test::BrowseBody("", "",
                             "<ObjectID>" + id + "</ObjectID><BrowseFlag>" + flag
                                 + "</BrowseFlag><Filter>*</Filter><StartingIndex>" + std::to_string(start)
                                 + "</StartingIndex><RequestedCount>" + std::to_string(kPageSize)
                                 + "</RequestedCount><SortCriteria>" + sort + "</SortCriteria>")));
}

// A whole 200 answer whose NumberReturned and TotalMatches are the ones asked for.
bool IsBrowseAnswer(const std::string& bytes, int returned, int total)
{
    // The closing envelope tag shows that the body was not cut short. The two counts are compared
    // as text, so they must be written as plain decimal numbers.
    const soap_test::HttpAnswer answer = soap_test::SplitAnswer(bytes);
    return answer.head.starts_with("HTTP/1.1 200") && answer.body.find("</s:Envelope>") != std::string::npos
        && dms_test::ElementText(answer.body, "NumberReturned") == std::to_string(returned)
        && dms_test::ElementText(answer.body, "TotalMatches") == std::to_string(total);
}

// The body of one browsing thread: think, choose a request, send it, check the answer and note the
// result, until the end time. It shares only read-only data with the other threads and writes to
// its own figures.
void Browse(int client, const bench::ServedTracks& served, Clock::time_point end, Figures& figures)
{
    bench::LoopbackConnection connection(dms_test::ServerPort, INADDR_LOOPBACK - 1 + kFirstSource + client);
    // Seeding with the client number gives each client a sequence of its own that repeats from run
    // to run.
    std::mt19937 random(client);
    std::uniform_int_distribution<int> kinds(0, 3);
    std::uniform_int_distribution<int> starts(0, kTracks - 1);
    std::uniform_int_distribution<std::size_t> tracks(0, served.trackIds.size() - 1);
    std::uniform_int_distribution<int> think(kThinkMinMilliseconds, kThinkMaxMilliseconds);
    // True for clients 3, 7 and so on up to 39, ten of the forty.
    const bool newConnections = client % 4 == 3;
    bench::LoopbackAnswer answer;
    while (true) {
        // Thinking first spreads the clients' first requests as in a steady state.
        std::this_thread::sleep_until(std::min(end, Clock::now() + std::chrono::milliseconds(think(random))));
        // The sleep is cut off at the end time, so a client that wakes there leaves without
        // sending one more request.
        if (Clock::now() >= end)
            break;
        // Half unsorted pages, a quarter sorted, a quarter single tracks.
        const int pick = kinds(random);
        const Kind kind = pick < 2 ? kChildren : pick == 2 ? kSortedChildren : kMetadata;
        const int start = starts(random);
        const std::string request = kind == kMetadata
            ? BrowseRequest(std::to_string(served.trackIds[tracks(random)]), "BrowseMetadata", 0, "")
            : BrowseRequest(std::to_string(served.tracks), "BrowseDirectChildren", start,
                            kind == kSortedChildren ? "+dc:title" : "");
        // A page near the end of the container is short: from index 9,900 only 100 tracks remain,
        // while from 5,000 the full 200 are expected.
        const int returned = kind == kMetadata ? 1 : std::min(kPageSize, kTracks - start);
        // A failed exchange and a complete answer with wrong counts are both errors. Neither adds
        // a time, so the percentiles describe good answers only.
        const bool ok = connection.Exchange(request, answer)
            && IsBrowseAnswer(answer.bytes, returned, kind == kMetadata ? 1 : kTracks);
        ++figures.requests[kind];
        if (ok)
            figures.milliseconds[kind].push_back(answer.seconds * 1000);
        else
            ++figures.errors[kind];
        // Closing also clears the connection's reused mark, so these clients always start on a
        // fresh connection and never add to the retries.
        if (newConnections)
            connection.Close();
    }
    figures.retries = connection.Retries();
}

// Plays the file from a random place onwards in ranges, paced to the stream rate, and
// checks each range against the file.
void Stream(int client, const bench::ServedTracks& served, const std::string& urlPath, Clock::time_point end,
            Figures& figures)
{
    bench::LoopbackConnection connection(dms_test::ServerPort, INADDR_LOOPBACK - 1 + kFirstSource + client);
    // Each streamer has a descriptor of its own. If the open fails, pread fails too and every
    // range is counted as an error.
    const int file = open(served.streamPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::string expected(kRangeBytes, '\0');
    std::mt19937 random(client);
    // Starts on a range boundary, from range 0 to 255. Range 255 starts at 267,386,880 and ends
    // with the last byte of the file, and the step after it wraps to 0.
    std::size_t offset =
        std::uniform_int_distribution<std::size_t>(0, kStreamFileBytes / kRangeBytes - 1)(random) * kRangeBytes;
    // Players start within the first second.
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(random() % 1000);
    std::this_thread::sleep_until(start);
    bench::LoopbackAnswer answer;
    while (Clock::now() < end) {
        // Both ends of an HTTP byte range are inclusive, hence the - 1: the first range is
        // bytes=0-1048575.
        const std::string request = "GET " + urlPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes="
            + std::to_string(offset) + "-" + std::to_string(offset + kRangeBytes - 1) + "\r\n\r\n";
        bool ok = connection.Exchange(request, answer);
        if (ok) {
            const soap_test::HttpAnswer split = soap_test::SplitAnswer(answer.bytes);
            // The status and the size are tested first, so the file is read only for an answer
            // that can match. The read happens after the exchange was timed and does not count in
            // the latency.
            ok = split.head.starts_with("HTTP/1.1 206") && split.body.size() == kRangeBytes
                && pread(file, expected.data(), kRangeBytes, static_cast<off_t>(offset))
                    == static_cast<ssize_t>(kRangeBytes)
                && split.body == expected;
        }
        ++figures.requests[kRange];
        if (ok) {
            figures.milliseconds[kRange].push_back(answer.seconds * 1000);
            figures.streamedBytes += kRangeBytes;
        } else {
            ++figures.errors[kRange];
        }
        offset = (offset + kRangeBytes) % kStreamFileBytes;
        // The due time is reckoned from the start, not from the last request, so delays do not add
        // up: after four good ranges it is about 1.05 s after the start. A client that has fallen
        // behind finds it in the past and goes on at once.
        const auto due = start
            + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(figures.streamedBytes / kStreamBytesPerSecond));
        std::this_thread::sleep_until(std::min(end, due));
    }
    close(file);
    figures.retries = connection.Retries();
}

// Nearest rank.
double Percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    // The times must be sorted in ascending order. For 150 times and 0.99 the product is 148.5, so
    // the rank is 149 and the index 148. The clamp keeps a fraction of 0 from giving rank 0.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Divides by 1024, whereas the streaming rate counts a megabyte as 1,000,000 bytes.
double Megabytes(long kilobytes)
{
    return static_cast<double>(kilobytes) / 1024;
}

int RunInNamespace(int seconds)
{
    dms_test::DmsFolders folders;
    bench::ServedTracks served;
    if (!bench::BuildServedTracks(folders, kTracks, kStreamFileBytes, served)
        || !dms_test::AllowPeers(L"127.0.0." + std::to_wstring(kFirstSource) + L"-127.0.0."
                                 + std::to_wstring(kFirstSource + kBrowsers + kStreamers - 1))) {
        std::fputs("load_bench: no library to serve\n", stderr);
        return 1;
    }
    // Declared after the folders and the served tracks, so it is destroyed before them on every
    // return.
    dms_test::DmsProgram program(folders);
    if (!program.Started() || !program.WaitForLog("Service started", std::chrono::seconds(60))) {
        std::fputs("load_bench: LumaroDMS did not start\n", stderr);
        return 1;
    }
    const std::string streamUrlPath = bench::OnlyItemUrlPath(served.streams);
    if (streamUrlPath.empty()) {
        std::fputs("load_bench: the stream's URL was not found\n", stderr);
        return 1;
    }

    std::printf("load_bench: %d clients for %d s against LumaroDMS over a container of %d tracks:\n"
                "  %d browse pages of %d (half unsorted, a quarter +dc:title) and single tracks, thinking %d-%d ms;\n"
                "  %d stream %zu MiB ranges of a %zu MiB file at %.0f MB/s each\n",
                kBrowsers + kStreamers, seconds, kTracks, kBrowsers, kPageSize, kThinkMinMilliseconds,
                kThinkMaxMilliseconds, kStreamers, kRangeBytes >> 20, kStreamFileBytes >> 20,
                kStreamBytesPerSecond / 1e6);
    // The stream file comes from the page cache, as in a steady state.
    bench::StreamMegabytesPerSecond(dms_test::ServerPort, streamUrlPath, 1);
    // Taken after the warm-up request, so whatever memory that request cost is already part of the
    // starting figure.
    const long rssStart = bench::TreeRssKilobytes(program.Pid());
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    // Given its full size before any thread starts and never resized, since the threads hold
    // references to its elements.
    std::vector<Figures> figures(kBrowsers + kStreamers);
    std::vector<std::thread> clients;
    for (int client = 0; client < kBrowsers; ++client)
        clients.emplace_back(Browse, client, std::cref(served), end, std::ref(figures[client]));
    // The numbering goes on from the browsers, so streamers are clients 40 to 49 and no source
    // address is used twice.
    for (int client = kBrowsers; client < kBrowsers + kStreamers; ++client)
        clients.emplace_back(Stream, client, std::cref(served), std::cref(streamUrlPath), end,
                             std::ref(figures[client]));
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds) / 2);
    const long rssMiddle = bench::TreeRssKilobytes(program.Pid());
    // A client finishes the request it has in flight, so the joins can end after the planned time.
    // The streaming rate is therefore divided by the measured time, not by the seconds asked for.
    for (std::thread& client : clients)
        client.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long rssEnd = bench::TreeRssKilobytes(program.Pid());

    Figures all;
    for (const Figures& client : figures)
        all.Add(client);
    long errors = 0;
    std::vector<double> browse;
    std::printf("  %-28s %9s %7s %9s %9s\n", "", "requests", "errors", "p50 ms", "p99 ms");
    for (int kind = 0; kind < kKinds; ++kind) {
        std::vector<double>& times = all.milliseconds[kind];
        std::sort(times.begin(), times.end());
        std::printf("  %-28s %9ld %7ld %9.1f %9.1f\n", kKindNames[kind], all.requests[kind], all.errors[kind],
                    Percentile(times, 0.5), Percentile(times, 0.99));
        errors += all.errors[kind];
        if (kind != kRange)
            browse.insert(browse.end(), times.begin(), times.end());
    }
    // Three sorted lists put one after another are not sorted as a whole, so the pooled times need
    // a sort of their own.
    std::sort(browse.begin(), browse.end());
    std::printf("Browse latency: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms   goal: p99 <= 50 ms\n",
                Percentile(browse, 0.5), Percentile(browse, 0.9), Percentile(browse, 0.99),
                browse.empty() ? 0.0 : browse.back());
    std::printf("errors: %ld of %ld requests   goal: 0 errors\n", errors,
                std::accumulate(all.requests.begin(), all.requests.end(), 0L));
    std::printf("kept-alive connections found closed and the request sent again: %d\n", all.retries);
    std::printf("streamed: %.1f MB/s in all\n", static_cast<double>(all.streamedBytes) / 1e6 / elapsed);
    std::printf("LumaroDMS RSS: start %.1f MB, middle %.1f MB, end %.1f MB   goal: memory flat\n", Megabytes(rssStart),
                Megabytes(rssMiddle), Megabytes(rssEnd));
    // The exit code reflects only how the server stopped. Errors and missed goals are printed but
    // do not change it.
    return program.Stop() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0, and max raises that and negative values to one second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds;
    return bench::RunInPrivateNetwork("load_bench", LUMARO_NAMESPACE_LAUNCHER, argv,
                                      [&] { return RunInNamespace(seconds); });
}
