#pragma once
// The queue of SOAP control requests, a link of the device chain: requests are appended
// on the server thread and run one by one on the device chain thread. For each request:
// skip it when its client has gone; create the action of its row, parse the body into
// it (failure: "UPnP: Action failed to parse" and the fault 501); give it its service,
// invoke it (failure: "UPnP: Action failed to execute" and the fault of the error table,
// or 501); release the action, then destroy the request. The lock guards only the queue:
// a request runs with the lock released.
#include "platform/microstack/EventChain.h"
#include "upnp/UpnpServiceTable.h"
#include "upnp/soap/SoapRequest.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class SoapActionQueue : public ChainLink {
public:
    // The implementation of a service (ContentDirectory or ConnectionManager) that its
    // actions attach to; null when the service is not there.
    using ServiceLookup = std::function<IUnknown*(UpnpServiceIndex service)>;

    SoapActionQueue(EventChain& chain, ServiceLookup services);

    // From any thread: appends the request and wakes the chain.
    void Append(std::shared_ptr<SoapRequest> request);

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;
    // Drops the requests that still wait.
    void Destroy() override;

private:
    std::shared_ptr<SoapRequest> Take();
    void Run(SoapRequest& request);

    EventChain& chain_;
    ServiceLookup services_;
    std::mutex lock_;
    std::deque<std::shared_ptr<SoapRequest>> requests_;
};
