#pragma once
// Peers that behave as a hostile neighbour's would, on 127.0.0.1 inside a private network
// namespace: a port that accepts connections and never answers, and a media server that
// announces itself by SSDP and lists a folder of 100,000 tracks. Nothing here asserts, so
// the benchmarks use them too.
#include "platform/com/UniqueFd.h"
#include "platform/microstack/WebHelpers.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hostile_peer {

inline constexpr unsigned long kBigFolder = 100000;

// A port that accepts every connection, holds it and never reads or answers.
class StalledSocket {
public:
    StalledSocket();
    ~StalledSocket();
    StalledSocket(const StalledSocket&) = delete;
    StalledSocket& operator=(const StalledSocket&) = delete;

    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;
    int Accepted() const { return accepted_; }

private:
    void Run();

    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<UniqueFd> held_;
    std::thread thread_;
};

// A media server, friendly name given, that sends ssdp:alive every half second until it
// goes. Its root holds "Big" (kBigFolder tracks of about 300 bytes each) and "Stalled"
// (tracks "Stall One" and "Stall Two", on stalledBase + "/one.mp3" and "/two.mp3"). An
// obliging server answers a Browse of "Big" with what it asks for (all of it for a
// requested count of 0); a greedy one always with all of it, 30 MB.
class HostileMediaServer {
public:
    HostileMediaServer(std::string friendlyName, std::string udn, bool greedy, std::string stalledBase);
    ~HostileMediaServer();
    HostileMediaServer(const HostileMediaServer&) = delete;
    HostileMediaServer& operator=(const HostileMediaServer&) = delete;

    // The StartingIndex and RequestedCount of every Browse of the object so far.
    std::vector<std::pair<unsigned long, unsigned long>> Browses(const std::string& objectId);

private:
    std::string Url(const std::string& path) const;
    void Announce();
    std::string BrowseResult(const std::string& objectId, unsigned long start, unsigned long count) const;
    void Answer(WebConnection& connection, const HttpMessage& request);

    std::string friendlyName_;
    std::string udn_;
    bool greedy_;
    std::string stalledBase_;
    std::mutex lock_;
    std::map<std::string, std::vector<std::pair<unsigned long, unsigned long>>> browses_;
    std::atomic<bool> stop_{false};
    std::thread announcer_;

public:
    // Last, so that its chain stops first.
    web_test::TestServer server;
};

} // namespace hostile_peer
