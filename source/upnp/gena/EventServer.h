#pragma once
// The control point's event server: an HTTP server on the control point's chain,
// bound to every address on a random port from 50000 up, admitting only the peers
// the allow-list admits. Each complete request is taken as a GENA NOTIFY: the first
// header named "SID" (in any case, exactly three characters) is looked up through
// the server's owner. A known SID is answered "200 OK" after its body has gone
// through the decoder of its service's type (ContentDirectory or the recorder
// service; other types are ignored); no SID or an unknown one gets "412 Failed". The
// method, NT, NTS and SEQ play no part.
#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/WebServer.h"
#include "upnp/gena/ServiceEvents.h"

#include <cstdint>
#include <memory>
#include <string>

// What the event server asks its owner (the control point) about each NOTIFY; called
// on the chain thread.
class IEventSubscriptionLookup {
public:
    // The service subscribed under the SID: its type and its sink (none when it has
    // none); false for a SID that is not subscribed.
    virtual bool FindSubscription(const std::string& sid, std::string& serviceType,
                                  ComPtr<IServiceEventSink>& sink) = 0;

protected:
    ~IEventSubscriptionLookup() = default;
};

class EventConnection final : public WebConnectionHandler {
public:
    explicit EventConnection(std::weak_ptr<IEventSubscriptionLookup> owner) : owner_(std::move(owner)) {}
    void OnRequest(WebConnection& connection, const HttpMessage& request) override;

    // The answer to a NOTIFY, status line to the empty line.
    static std::string Answer(bool known);

private:
    std::weak_ptr<IEventSubscriptionLookup> owner_;
};

class EventServer {
public:
    static constexpr int Slots = 12;
    static constexpr std::size_t BufferSize = 2048;

    static HRESULT Create(EventChain& chain, std::weak_ptr<IEventSubscriptionLookup> owner,
                          std::shared_ptr<EventServer>* server);
    explicit EventServer(std::shared_ptr<WebServer> web) : web_(std::move(web)) {}

    std::uint16_t Port() const { return web_->Port(); }

private:
    std::shared_ptr<WebServer> web_;
};
