#pragma once
// One accepted connection of the device's web server: dispatches each complete
// request by method (exact, case-sensitive) and path (whole, exact) through a table
// of rows, and answers what the web layer refuses to parse with the table's 400.
//
// The rows: HEAD of "/" and of the three service descriptions (the head only, no
// body at all), GET of the same (the device description through the response head:
// chunked for HTTP/1.1, raw and closed for HTTP/1.0; the service descriptions written
// raw with their byte length), 404 for other HEAD and GET paths, POST for SOAP control,
// SUBSCRIBE and UNSUBSCRIBE on any path (answered by the stack's event subscriptions, for
// the connection's peer), and 400 for any other method.
#include "platform/microstack/WebConnection.h"
#include "upnp/device/ServerState.h"
#include "upnp/device/UPnPStack.h"
#include "upnp/soap/SoapActionQueue.h"
#include "upnp/streaming/MediaStreamer.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DeviceSession : public WebConnectionHandler {
public:
    DeviceSession(std::shared_ptr<UPnPStack> stack, std::shared_ptr<ServerState> serverState,
                  std::shared_ptr<SoapActionQueue> actionQueue);

    void OnRequest(WebConnection& connection, const HttpMessage& request) override;
    void OnBadRequest(WebConnection& connection, const HttpMessage& partial) override;
    void OnClose(WebConnection& connection) override;
    void OnSendNext(WebConnection& connection) override;

    // The answer under way to a "/media" request of this connection.
    void SetStreamingRequest(std::shared_ptr<MediaStreamer> streamer) { streamer_ = std::move(streamer); }

    // A dispatch row: method and path ("" matches any), the answer, and the line
    // logged before it (none when empty).
    using Answer = void (DeviceSession::*)(WebConnection& connection, const HttpMessage& request);
    struct Row {
        std::string_view method;
        std::string_view path;
        Answer answer;
        std::wstring_view log;
    };

private:
    static const Row DispatchTable[];

    void SendDescriptionHead(WebConnection& connection, const HttpMessage& request);
    void SendDescription(WebConnection& connection, const HttpMessage& request);
    void SendConnectionManagerScpd(WebConnection& connection, const HttpMessage& request);
    void SendContentDirectoryScpd(WebConnection& connection, const HttpMessage& request);
    void SendPvrScpd(WebConnection& connection, const HttpMessage& request);
    void AnswerSubscribe(WebConnection& connection, const HttpMessage& request);
    void AnswerUnsubscribe(WebConnection& connection, const HttpMessage& request);
    void SendNotFound(WebConnection& connection, const HttpMessage& request);
    void SendBadRequest(WebConnection& connection, const HttpMessage& request);
    void AnswerControl(WebConnection& connection, const HttpMessage& request);
    void ReleaseHeldSubscribers();

    std::shared_ptr<UPnPStack> stack_;
    std::shared_ptr<ServerState> serverState_;
    std::shared_ptr<SoapActionQueue> actionQueue_;
    // The queue owns the request; the session only detaches it.
    std::weak_ptr<SoapRequest> pendingRequest_;
    std::shared_ptr<MediaStreamer> streamer_;
    // New subscribers whose answers still wait in the connection's queue.
    std::vector<std::shared_ptr<EventSubscriber>> heldSubscribers_;
};
