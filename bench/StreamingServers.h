#pragma once
// In-process servers of one file on 127.0.0.1, for comparing streaming figures: the
// product's streamer on the kit's web server with a chosen block size, and a plain
// sendfile server as the reference a copy through user space is measured against.
#include "platform/microstack/EventChain.h"
#include "platform/microstack/WebServer.h"
#include "upnp/streaming/StreamReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace bench {

class StreamerServer {
public:
    StreamerServer(std::string path, std::size_t blockSize);
    ~StreamerServer();
    std::uint16_t Port() const { return server_ ? server_->Port() : 0; }

private:
    StreamReader reader_;
    EventChain chain_;
    std::shared_ptr<WebServer> server_;
    std::thread runner_;
};

class SendfileServer {
public:
    explicit SendfileServer(std::string path);
    ~SendfileServer();
    std::uint16_t Port() const { return port_; }

private:
    void Accept();

    std::string path_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

}
