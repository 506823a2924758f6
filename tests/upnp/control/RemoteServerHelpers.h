#pragma once
// A scripted media server on a test web server (127.0.0.1, manual clock) and a control
// point without SSDP on the same chain, joined by a RemoteServerEntry: the server
// serves a description with the given model name, the ContentDirectory and
// ConnectionManager descriptions, canned SOAP answers (sort capabilities dc:title and
// upnp:artist, search capabilities dc:title and upnp:class, empty Browse and Search
// results) and scripted answers to the event subscription requests. Every request is
// recorded. Nothing here asserts, so a child process in a network namespace can use it.
#include "ControlPointHelpers.h"
#include "idl/ContentDirectoryClient.h"
#include "upnp/control/RemoteServerEntry.h"

#include <deque>
#include <string>
#include <vector>

namespace control_test {

inline constexpr const char* EventPath = "/cds/event";
inline constexpr const char* ContentDirectoryControl = "/cds/control";

class ScriptedMediaServer {
public:
    // extraServices: more <service> elements for the description.
    explicit ScriptedMediaServer(const std::string& modelName, const std::string& extraServices = "");
    ~ScriptedMediaServer();

    // Discovers the server and fills the entry; true once the entry exists and both
    // capability answers have arrived.
    bool Connect();
    // Raw answers to the next requests on the event path, in order; 412 once they are
    // used up.
    void QueueEventAnswers(std::vector<std::string> answers);
    // "HTTP/1.1 200 OK" with the header lines given (each without CR LF), and 412. Both
    // close the connection, so that a renewal long after never meets a closed one.
    static std::string Granted(const std::vector<std::string>& headers);
    static std::string Refused();

    ComPtr<IContentDirectoryClient> ContentDirectory();
    std::vector<HttpMessage> RequestsTo(const std::string& path);
    // The SOAPACTION action names of the ContentDirectory requests, in order.
    std::vector<std::string> ActionsSent();
    // The service record of that type on the server's device (read on the chain).
    UpnpService* Service(const std::string& type);
    std::string SubscriptionId(const std::string& type);
    bool HasRenewal(const std::string& type);
    void AdvanceSeconds(ULONGLONG seconds);
    std::string Url(const std::string& path) const;

private:
    void Answer(WebConnection& connection, const HttpMessage& request);

    // Before the server: its chain thread answers requests until the server is gone.
    std::string modelName_;
    std::string extraServices_;
    std::mutex lock_;
    std::vector<HttpMessage> requests_;
    std::deque<std::string> eventAnswers_;

public:
    RecordingDeviceSink sink;
    std::shared_ptr<UpnpControlPoint> controlPoint;
    ComPtr<RemoteServerEntry> entry;
    // Last, so that its chain stops first.
    web_test::TestServer server;
};

// A body of a SOAP answer for the ContentDirectory action with these argument elements.
std::string ContentDirectoryAnswer(const std::string& action, const std::string& arguments);

} // namespace control_test
