#pragma once
// Raw HTTP over loopback for the media server benchmarks: one request on a new
// connection, the answer read until the server closes, and the time it took; or a
// keep-alive connection from a chosen loopback address that reads one framed answer
// per request.
#include <cstdint>
#include <string>

namespace bench {

struct LoopbackAnswer {
    std::string bytes;
    // Counted instead of kept when the answer is a large body.
    std::uint64_t size = 0;
    double seconds = 0;
};

// keep: whether to keep the bytes (false counts them only). source: the loopback address
// to send from (127.x.y.z in host byte order), 0 for the system's choice.
LoopbackAnswer Exchange(std::uint16_t port, const std::string& request, bool keep, std::uint32_t source = 0);
// The throughput in MB/s of `clients` concurrent GETs of the path, each read to the end.
// Client n sends from firstSource + n (host byte order), so that a server that caps the
// connections of one peer sees as many peers as clients; 0 sends every client from
// the system's choice.
double StreamMegabytesPerSecond(std::uint16_t port, const std::string& path, int clients,
                                std::uint32_t firstSource = 0);

// One client's connection to 127.0.0.1:port, bound to its own source address so that the
// server sees a peer of its own. It connects on first use and again after the server
// closed it; a request that finds a kept-alive connection closed before any byte of its
// answer is sent once more on a new one (Retries counts these), as HTTP clients do.
class LoopbackConnection {
public:
    // source: 127.x.y.z in host byte order.
    LoopbackConnection(std::uint16_t port, std::uint32_t source);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    // Sends the request and reads its answer into `answer.bytes`, with the time from send
    // (or connect) to the answer's last byte; false when the connection failed or closed
    // before the answer was whole.
    bool Exchange(const std::string& request, LoopbackAnswer& answer);
    // Closes, so the next exchange connects anew.
    void Close();
    int Retries() const { return retries_; }

private:
    bool Connect();
    bool ExchangeOnce(const std::string& request, LoopbackAnswer& answer);

    std::uint16_t port_;
    std::uint32_t source_;
    int fd_ = -1;
    bool reused_ = false;
    int retries_ = 0;
};
}
