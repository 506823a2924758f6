#pragma once
// A web server on 127.0.0.1 on its own running chain with a manual clock, and a raw
// blocking test client, for the kit's server and client tests.
#include "platform/kernel/Clock.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"
#include "platform/microstack/WebServer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace web_test {

// Answers through the functions it was given; counts connections and closes.
class ScriptedHandler : public WebConnectionHandler {
public:
    std::function<void(WebConnection&, const HttpMessage&)> onRequest;
    std::function<void(WebConnection&, const HttpMessage&)> onBadRequest;
    std::function<void(WebConnection&)> onSendNext;

    void OnRequest(WebConnection& connection, const HttpMessage& request) override;
    void OnBadRequest(WebConnection& connection, const HttpMessage& partial) override;
    void OnSendNext(WebConnection& connection) override;
};

// "HTTP/1.1 200 OK", Content-Length and the body, ending the response.
void AnswerRaw(WebConnection& connection, std::string_view body);

class RunningChain {
public:
    RunningChain();
    ~RunningChain();
    // Runs the body on the chain thread and returns once it ran.
    void OnChain(const std::function<void()>& body);

    ManualClock clock;
    EventChain chain{clock};
    std::shared_ptr<TimerMonitor> timers;

protected:
    // Stops the chain and waits for its thread; a derived class whose members the
    // chain reaches calls it first in its destructor.
    void StopChain();

private:
    std::thread runner_;
};

class TestServer : public RunningChain {
public:
    // Every connection gets the same scripted handler; the peer test admits all.
    explicit TestServer(int slots = 12, WebServerLimits limits = {});
    ~TestServer() { StopChain(); }
    std::uint16_t Port() const { return server->Port(); }

    std::shared_ptr<WebServer> server;
    std::shared_ptr<ScriptedHandler> handler = std::make_shared<ScriptedHandler>();
    std::atomic<int> connections{0};
};

// A blocking client socket to 127.0.0.1; every read gives up after 10 s.
class RawClient {
public:
    // from: the client's own address (network order), as another loopback address
    // such as 127.0.0.2 for a second peer; 0 lets the system choose.
    explicit RawClient(std::uint16_t port, std::uint32_t from = 0);
    bool IsConnected() const { return fd_ >= 0; }
    bool Write(std::string_view bytes);
    // Until count bytes arrived, the peer closed or the time ran out.
    std::string Read(std::size_t count);
    // Everything until the peer closes; closed tells whether it did.
    std::string ReadToClose(bool* closed = nullptr);
    // True when no byte waits to be read right now.
    bool NothingWaiting();
    // Ends the sending side only (a FIN), as some HTTP/1.0 clients do.
    void ShutdownWrite();
    void Close();
    ~RawClient();

private:
    int fd_ = -1;
};

} // namespace web_test
