/*
 * Sends one input to a real WebServer over a loopback socket and then hands the same bytes to the
 * datagram parser. The server is made on the first call and serves the later ones too, so whatever
 * one input leaves behind in it is still there for the next. The client writes, half-closes, and
 * drains the answers until the server ends the connection; a false result means that this end was
 * not seen.
 */
#include "HttpFuzzHelpers.h"

#include "platform/microstack/EventChain.h"
#include "platform/microstack/HttpParser.h"
#include "platform/microstack/WebServer.h"

#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz_input {

namespace {

class AnswerEverything : public WebConnectionHandler {
public:
    void OnRequest(WebConnection& connection, const HttpMessage& request) override
    {
        connection.SendRaw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n\r\n"
                               + request.body,
                           true);
    }
};

// One server for the whole run, on its own chain thread.
class FuzzServer {
public:
    FuzzServer()
    {
        // The server and its directory are set up before the chain thread starts, so this setup
        // never runs beside the chain.
        WebServer::Create(
            chain_, 4, 0, 2048, [](WebConnection&) { return std::make_shared<AnswerEverything>(); },
            [](std::uint32_t) { return true; }, &server_, htonl(INADDR_LOOPBACK));
        if (server_) {
            server_->AddVirtualDirectory("media",
                                         [](WebConnection& connection, const HttpMessage&, const std::string& path) {
                                             connection.SendStreamHead(200, "OK", "\r\nContent-Type: audio/mpeg");
                                             connection.SendBody(path, false);
                                             connection.SendBody("", true);
                                         });
        }
        runner_ = std::thread([this] { chain_.Run(); });
    }
    ~FuzzServer()
    {
        // Stop comes first, because join waits until Run returns.
        chain_.Stop();
        runner_.join();
    }
    std::uint16_t Port() const { return server_ ? server_->Port() : 0; }

private:
    EventChain chain_;
    std::shared_ptr<WebServer> server_;
    std::thread runner_;
};

bool SendPieces(int socket, std::span<const std::uint8_t> input)
{
    // The first byte seeds the sizes, so an input is cut the same way on each run. Pieces are 1 to
    // 97 bytes: a first byte of 0 gives 1 byte, then 14.
    std::uint32_t seed = input.empty() ? 1 : input[0];
    std::size_t offset = 0;
    while (offset < input.size()) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(1 + (seed >> 16) % 97, input.size() - offset);
        if (send(socket, input.data() + offset, piece, MSG_NOSIGNAL) <= 0)
            return false;
        offset += piece;
    }
    return true;
}

} // namespace

bool FeedHttpMessage(std::span<const std::uint8_t> input)
{
    static FuzzServer server;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Port());
    bool closed = false;
    if (socket >= 0 && connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        // The result is ignored: the server may close before all bytes are written, and the loop
        // below still sees that close.
        SendPieces(socket, input);
        shutdown(socket, SHUT_WR);
        char buffer[65536];
        for (;;) {
            pollfd entry{socket, POLLIN, 0};
            // Ten quiet seconds end the wait with closed still false. A reset counts as closed,
            // since recv then returns -1.
            if (poll(&entry, 1, 10000) != 1)
                break;
            const ssize_t received = recv(socket, buffer, sizeof(buffer), 0);
            if (received <= 0) {
                closed = true;
                break;
            }
        }
    }
    if (socket >= 0)
        close(socket);
    HttpMessage message;
    ParseHttpDatagram(reinterpret_cast<const char*>(input.data()), input.size(), message);
    return closed;
}

} // namespace fuzz_input
