/*
 * Answers HTTP requests on loopback with one file, by two independent routes. StreamerServer runs
 * an event chain on its own thread; its web server's factory makes a StreamingSession for a
 * connection, and all sessions draw on the one StreamReader. SendfileServer polls its listener on
 * an acceptor thread and gives each accepted connection a thread that reads the request head and
 * sends the file. Both destructors join the threads started here before the members go.
 */
#include "StreamingServers.h"

#include "upnp/streaming/MediaResponseText.h"
#include "upnp/streaming/MediaStreamer.h"

#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

class StreamingSession : public WebConnectionHandler {
public:
    StreamingSession(const std::string& path, std::size_t blockSize, StreamReader& reader)
            : path_(path),
              blockSize_(blockSize),
              reader_(reader)
    {}

    void OnRequest(WebConnection& connection, const HttpMessage& request) override
    {
        MediaSource source;
        if (!OpenMediaFile(path_, source)) {
            connection.SendRaw(MediaResponseText::NotFoundAnswer(), true);
            return;
        }
        streamer_ = MediaStreamer::Start(connection.shared_from_this(), request, std::move(source),
                                         "application/octet-stream", reader_, blockSize_);
    }
    void OnSendNext(WebConnection&) override
    {
        // Null after a failed open and once OnClose has run, so a send event then does nothing.
        if (streamer_)
            streamer_->SendNext();
    }
    void OnClose(WebConnection&) override { streamer_.reset(); }

private:
    std::string path_;
    std::size_t blockSize_;
    StreamReader& reader_;
    std::shared_ptr<MediaStreamer> streamer_;
};

} // namespace

StreamerServer::StreamerServer(std::string path, std::size_t blockSize)
{
    reader_.Start();
    auto sharedPath = std::make_shared<std::string>(std::move(path));
    WebServer::Create(
        chain_, 16, 0, 4096,
        [this, sharedPath, blockSize](WebConnection&) {
            // The reader is passed by reference, so it has to outlive every session.
            return std::make_shared<StreamingSession>(*sharedPath, blockSize, reader_);
        },
        [](std::uint32_t) { return true; }, &server_, htonl(INADDR_LOOPBACK));
    runner_ = std::thread([this] { chain_.Run(); });
}

StreamerServer::~StreamerServer()
{
    // The order matters: with the chain's thread joined, no session callback can still run there
    // and use reader_ when it is stopped.
    chain_.Stop();
    runner_.join();
    reader_.Stop();
}

SendfileServer::SendfileServer(std::string path) : path_(std::move(path))
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address leaves the port at zero, so the kernel picks a free one and getsockname writes
    // it back. On any failure Port() stays 0 and no acceptor starts.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

SendfileServer::~SendfileServer()
{
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    if (listener_ >= 0)
        close(listener_);
}

void SendfileServer::Accept()
{
    std::vector<std::thread> connections;
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        // The 100 ms limit lets the loop see stopping_ even when no client connects.
        if (poll(&entry, 1, 100) != 1)
            continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        connections.emplace_back([this, client] {
            char request[4096];
            std::string head;
            // recv may deliver the head in pieces, so they are gathered until the blank line; the
            // request is never parsed.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, request, sizeof request, 0);
                if (n <= 0)
                    break;
                head.append(request, static_cast<std::size_t>(n));
            }
            const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status {};
            if (file >= 0 && fstat(file, &status) == 0) {
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(status.st_size) + "\r\n\r\n";
                send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                off_t offset = 0;
                // sendfile may send less than asked and advances offset itself, so the loop asks
                // for the rest until all is sent or a call returns zero or less.
                while (offset < status.st_size
                       && sendfile(client, file, &offset, static_cast<std::size_t>(status.st_size - offset)) > 0) {
                }
            }
            if (file >= 0)
                close(file);
            close(client);
        });
    }
    // Destroying a joinable std::thread ends the process, so all are joined before the vector
    // goes.
    for (std::thread& connection : connections)
        connection.join();
}

}
