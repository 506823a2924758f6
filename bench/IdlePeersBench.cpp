// The media server while other peers hold its connections, in a private network
// namespace of its own (the program re-runs itself through the namespace launcher): the
// real LumaroDMS over a container of 100 generated tracks; a load that keeps N
// connections trying from loopback addresses, silent or stalled on half a request line
// (each closed by the server is opened again at once), and a client on 127.0.0.1 that
// browses the container once a second. The load's addresses start at 127.0.0.2, or at
// 127.0.0.1 itself, the address every local client has. Prints, for each load, how many
// Browses were answered, the time they took, how many took longer than 1 s, and the
// load average beside them. Bounded: each load runs for a fixed time and makes a
// bounded number of connects; a Browse gives up after 60 s.
#include "MachineLoad.h"
#include "MusicTrackGenerator.h"
#include "PrivateNetworkMain.h"

#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 100;
constexpr auto kLoadTime = std::chrono::seconds(15);
constexpr auto kBrowseLimit = std::chrono::seconds(60);
constexpr long kMaxConnectsPerLoad = 500000;

// 127.0.0.n in network order.
std::uint32_t Peer(int n)
{
    return htonl(INADDR_LOOPBACK - 1 + static_cast<std::uint32_t>(n));
}

sockaddr_in ServerAddress()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(dms_test::ServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A non-blocking connect from the address; -1 when the socket could not be made.
int StartConnect(std::uint32_t from)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = from;
    const sockaddr_in server = ServerAddress();
    if (bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0
        || (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Half a request line: what a stalled connection sends.
constexpr std::string_view kHalfRequestLine = "GET /ContentDirectory/con";

// Keeps `count` connections open or trying, spread over `peers` addresses from
// 127.0.0.first on, until told to stop; each sends `stall` once connected, and every
// one the server closes is opened again.
class Load {
public:
    Load(int count, int first, int peers, std::string_view stall)
            : count_(count),
              first_(first),
              peers_(peers),
              stall_(stall)
    {}
    ~Load() { Stop(); }

    void Start()
    {
        if (count_ > 0)
            thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    long Connects() const { return connects_; }
    long Closes() const { return closes_; }

private:
    void Run()
    {
        std::vector<pollfd> entries(static_cast<std::size_t>(count_));
        for (std::size_t i = 0; i < entries.size(); ++i)
            Open(entries[i], i);
        while (!stop_) {
            if (poll(entries.data(), entries.size(), 100) < 0 && errno != EINTR)
                break;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                pollfd& entry = entries[i];
                if (entry.fd < 0) {
                    Open(entry, i);
                    continue;
                }
                if (entry.revents == 0)
                    continue;
                if (entry.events == POLLOUT && (entry.revents & POLLOUT) != 0) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error == 0) {
                        // Connected: from now on it waits for the server to close it.
                        if (!stall_.empty())
                            send(entry.fd, stall_.data(), stall_.size(), MSG_NOSIGNAL);
                        entry.events = POLLIN;
                        continue;
                    }
                }
                // Closed by the server, refused or failed: open it again.
                close(entry.fd);
                ++closes_;
                Open(entry, i);
            }
        }
        for (const pollfd& entry : entries)
            if (entry.fd >= 0)
                close(entry.fd);
    }

    void Open(pollfd& entry, std::size_t index)
    {
        entry.fd = connects_ < kMaxConnectsPerLoad ? StartConnect(Peer(first_ + static_cast<int>(index) % peers_)) : -1;
        entry.events = POLLOUT;
        entry.revents = 0;
        if (entry.fd >= 0)
            ++connects_;
    }

    int count_;
    int first_;
    int peers_;
    std::string_view stall_;
    std::atomic<bool> stop_{false};
    std::atomic<long> connects_{0};
    std::atomic<long> closes_{0};
    std::thread thread_;
};

// One request on a new connection from 127.0.0.1, read until the server closes it;
// the seconds it took, or nothing when it failed or the limit passed.
std::optional<double> TimedBrowse(const std::string& request)
{
    const auto start = Clock::now();
    const auto deadline = start + kBrowseLimit;
    auto left = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    const int fd = StartConnect(htonl(INADDR_LOOPBACK));
    if (fd < 0)
        return std::nullopt;
    std::string answer;
    bool ok = false;
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (poll(&entry, 1, left()) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0
        && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        entry.events = POLLIN;
        while (poll(&entry, 1, left()) == 1) {
            const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
            if (received <= 0) {
                ok = received == 0;
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(received));
        }
    }
    close(fd);
    const soap_test::HttpAnswer split = soap_test::SplitAnswer(answer);
    if (!ok || !split.complete || !split.head.starts_with("HTTP/1.1 200 OK"))
        return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Case {
    const char* what;
    int count;
    int first;
    int peers;
    std::string_view stall;
};

void RunLoad(const Case& c, const std::string& request)
{
    Load load(c.count, c.first, c.peers, c.stall);
    load.Start();
    std::vector<double> times;
    int tries = 0;
    const auto end = Clock::now() + kLoadTime;
    while (Clock::now() < end) {
        const auto next = Clock::now() + std::chrono::seconds(1);
        ++tries;
        if (const auto seconds = TimedBrowse(request))
            times.push_back(*seconds * 1000);
        std::this_thread::sleep_until(next);
    }
    load.Stop();
    std::sort(times.begin(), times.end());
    const auto slow = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 1000; });
    std::printf("  %-52s answered %2zu of %2d, %2td over 1 s", c.what, times.size(), tries, slow);
    if (!times.empty())
        std::printf("  min %7.1f ms  median %7.1f ms  max %7.1f ms", times.front(), times[times.size() / 2],
                    times.back());
    std::printf("  (load: %ld connects, %ld closed; load average %.1f)\n", load.Connects(), load.Closes(),
                bench::LoadAverage());
    std::fflush(stdout);
}

// The load's sockets: raises the soft limit of open files to the hard one.
void RaiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int RunInNamespace()
{
    RaiseFileLimit();
    dms_test::DmsFolders folders;
    if (!dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml")
        || !dms_test::AllowPeers(L"127.0.0.1-127.0.0.17")) {
        std::fputs("idle_peers_bench: the settings could not be written\n", stderr);
        return 1;
    }
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(folders.DataFolder()));
    const std::int64_t tracks = store ? dms_test::ImportSharedContainer(*store, L"Tracks") : -1;
    if (tracks < 0 || !bench::ImportMusicTracks(*store, tracks, kTracks)) {
        std::fputs("idle_peers_bench: the library could not be built\n", stderr);
        return 1;
    }
    dms_test::DmsProgram program(folders);
    if (!program.Started() || !program.WaitForLog("Service started", std::chrono::seconds(60))) {
        std::fputs("idle_peers_bench: LumaroDMS did not start\n", stderr);
        return 1;
    }
    const std::string request = dms_test::SoapRequestText(
        "/ContentDirectory/control", "Browse", dms_test::BrowseBody(std::to_string(tracks), "BrowseDirectChildren"));

    std::printf("Browse of %d tracks from 127.0.0.1, once a second for %lld s, while other connections "
                "keep trying (goal: every Browse within 1 s):\n",
                kTracks, static_cast<long long>(kLoadTime.count()));
    const std::string_view silent;
    const Case cases[] = {
        {"no load", 0, 2, 1, silent},
        {"12 silent from 1 peer", 12, 2, 1, silent},
        {"12 silent from each of 3 peers", 36, 2, 3, silent},
        {"2000 silent from 1 peer", 2000, 2, 1, silent},
        {"2000 silent from 8 peers", 2000, 2, 8, silent},
        {"4 stalled from 127.0.0.1 itself", 4, 1, 1, kHalfRequestLine},
        {"12 stalled from 127.0.0.1 itself", 12, 1, 1, kHalfRequestLine},
        {"2000 stalled from 127.0.0.1 itself", 2000, 1, 1, kHalfRequestLine},
        {"12 stalled from 1 peer", 12, 2, 1, kHalfRequestLine},
        {"2000 stalled from 1 peer", 2000, 2, 1, kHalfRequestLine},
        {"12 stalled from each of 3 peers", 36, 2, 3, kHalfRequestLine},
        {"2000 stalled from 3 peers", 2000, 2, 3, kHalfRequestLine},
        {"12 stalled from each of 16 peers, 127.0.0.1 among them", 192, 1, 16, kHalfRequestLine},
        {"2000 stalled from 16 peers, 127.0.0.1 among them", 2000, 1, 16, kHalfRequestLine},
    };
    for (const Case& c : cases)
        RunLoad(c, request);
    program.Stop();
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("idle_peers_bench", LUMARO_NAMESPACE_LAUNCHER, argv, RunInNamespace);
}
