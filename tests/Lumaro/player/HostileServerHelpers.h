#pragma once
// Peers that behave as a hostile neighbour's would, on 127.0.0.1 inside a private network
// namespace: a port that accepts connections and never answers, and a media server that
// announces itself by SSDP and lists a folder of 100,000 tracks beside folders whose
// answers are huge, broken or endless. Nothing here asserts, so the benchmarks use them
// too.
#include "platform/com/UniqueFd.h"
#include "platform/microstack/WebHelpers.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hostile_peer {

inline constexpr unsigned long kBigFolder = 100000;
// The bytes of the long title, and what an endless answer sends at most: far beyond what
// a reader that cuts it would take.
inline constexpr std::size_t kLongTitleBytes = 1 << 20;
inline constexpr std::size_t kEndlessLimit = 64 << 20;

// "Long title Long title ..." of kLongTitleBytes.
std::string LongTitle();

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
// goes. Its root holds "Big" (kBigFolder tracks of about 300 bytes each), "Stalled"
// (tracks "Stall One" and "Stall Two", on stalledBase + "/one.mp3" and "/two.mp3") and
// three folders of tracks whose Browse answers a reader must survive:
// - "Long Title": "Before", a track whose title is LongTitle(), and "After";
// - "Bad Bytes": "Before", a track whose title holds bytes that are no UTF-8, and "After";
// - "Endless": "Before", then a track whose title never ends: an answer of 10 GB whose
//   body goes on slowly (64 KiB every 10 ms) until the reader closes the connection or
//   kEndlessLimit bytes went.
// An obliging server answers a Browse of "Big" with what it asks for (all of it for a
// requested count of 0); a greedy one always with all of it, 30 MB.
class HostileMediaServer {
public:
    HostileMediaServer(std::string friendlyName, std::string udn, bool greedy, std::string stalledBase);
    ~HostileMediaServer();
    HostileMediaServer(const HostileMediaServer&) = delete;
    HostileMediaServer& operator=(const HostileMediaServer&) = delete;

    // The StartingIndex and RequestedCount of every Browse of the object so far.
    std::vector<std::pair<unsigned long, unsigned long>> Browses(const std::string& objectId);
    // The body bytes the endless answers sent, and whether each one's reader closed it
    // (in the order they began).
    std::vector<std::pair<std::size_t, bool>> EndlessAnswers();

private:
    std::string Url(const std::string& path) const;
    void Announce();
    std::string BrowseResult(const std::string& objectId, unsigned long start, unsigned long count) const;
    void Answer(WebConnection& connection, const HttpMessage& request);
    // Sends the endless answer's body on the connection's socket, on a thread of its own.
    void SendEndless(UniqueFd socket, std::size_t answer);

    std::string friendlyName_;
    std::string udn_;
    bool greedy_;
    std::string stalledBase_;
    std::mutex lock_;
    std::map<std::string, std::vector<std::pair<unsigned long, unsigned long>>> browses_;
    std::vector<std::pair<std::size_t, bool>> endless_;
    std::atomic<bool> stop_{false};
    std::thread announcer_;
    std::vector<std::thread> endlessSenders_;

public:
    // Last, so that its chain stops first.
    web_test::TestServer server;
};

} // namespace hostile_peer
