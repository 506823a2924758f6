#pragma once
// A scripted HTTP server for tests: raw sockets on 127.0.0.1 and a free port, one
// connection at a time on its own thread. Each request is recorded exactly as received
// (request line, header lines in order, body by its Content-Length) and answered by the
// first queued reply whose path prefix matches it (404 when none does); the server then
// closes the connection. A reply may stall before its status line or after its body
// chunks, pause between chunks, or announce more body than it sends (a dropped
// connection). Stalls end early when the server is destroyed; pauses after the status
// line also end when the client closes the connection. Creating a server unsets
// the proxy variables of the process, so that a machine's proxy never sees the requests.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct HttpReply {
    // Requests whose path starts with this; empty matches every request.
    std::string pathPrefix;
    // Answers every later matching request too instead of being used up.
    bool repeat = false;
    std::chrono::milliseconds stallBeforeStatus{0};
    std::string status = "200 OK";
    // Header lines without CR LF, in this order.
    std::vector<std::string> headers;
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkDelay{0};
    // Called on the server's thread before each chunk but the first, with its index: it
    // may hold the rest of the body until the test has seen what it waits for.
    std::function<void(std::size_t)> beforeChunk;
    std::chrono::milliseconds stallAfterChunks{0};
    // When set, the reply is made for each request from this resource: "206 Partial
    // Content" with the bytes from a "Range: bytes=N-" header on (416 past the end),
    // else 200 with all of it; the status, length and range headers and the chunks
    // come from it.
    std::shared_ptr<const std::string> rangedBody;

    // 200 with the body, its type and its length.
    static HttpReply Ok(std::string body, const std::string& contentType = "text/plain");
    // Every request answered from the resource, ranged.
    static HttpReply Ranged(std::string body, const std::string& contentType);
    // 302 to the location.
    static HttpReply Redirect(const std::string& location);
};

struct RecordedRequest {
    std::string requestLine;
    std::vector<std::string> headerLines;
    std::string body;
    // The stamp function's value when the request had arrived (0 without one).
    long long stamp = 0;

    // The request target of the request line ("/path?query").
    std::string Target() const;
};

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // 0 when the server could not start.
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path = "") const;

    void Add(HttpReply reply);
    // What stamps each recorded request.
    void SetStamp(std::function<long long()> stamp);

    std::vector<RecordedRequest> Requests() const;
    // Waits until at least count requests were recorded; false after the limit.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // True while a reply is stalling.
    bool IsStalling() const;

private:
    void Run();
    void Serve(int connection);
    bool ReadRequest(int connection, RecordedRequest& request);
    bool Send(int connection, const std::string& bytes);
    // Waits for the time unless the server stops or, with a connection, the client
    // closes it; false when the wait ended early.
    bool Pause(std::chrono::milliseconds time, int connection = -1);
    HttpReply TakeReply(const std::string& target);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool stalling_ = false;
    std::vector<HttpReply> replies_;
    std::vector<RecordedRequest> requests_;
    std::function<long long()> stamp_;
    std::thread thread_;
};

} // namespace test_support
