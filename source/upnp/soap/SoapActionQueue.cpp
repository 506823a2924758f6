/*
 * Takes SOAP requests from other threads and runs them on the chain. Append queues a request and
 * wakes the chain, PreSelect keeps it from sleeping while requests wait, and PostSelect empties
 * the queue through Take and Run. Run answers failures itself with a fault.
 */
#include "upnp/soap/SoapActionQueue.h"

#include "common/TraceLog.h"
#include "upnp/UpnpError.h"
#include "upnp/soap/SoapFault.h"
#include "upnp/soap/SoapRequestParser.h"
#include "upnp/soap/UpnpAction.h"

namespace {

// Releases the holder the queue took: the action goes, and with it its back pointer.
struct ActionHolder {
    // Stays null when the factory gives no action, and then there is nothing to release.
    UpnpAction* action = nullptr;
    ~ActionHolder()
    {
        if (action)
            action->ReleaseHolder();
    }
};

} // namespace

SoapActionQueue::SoapActionQueue(EventChain& chain, ServiceLookup services)
        : chain_(chain),
          services_(std::move(services))
{}

void SoapActionQueue::Append(std::shared_ptr<SoapRequest> request)
{
    {
        // The inner scope frees the lock before the wake, so the chain thread does not run into
        // it.
        std::lock_guard hold(lock_);
        requests_.push_back(std::move(request));
    }
    chain_.Wake();
}

std::shared_ptr<SoapRequest> SoapActionQueue::Take()
{
    std::lock_guard hold(lock_);
    if (requests_.empty())
        return nullptr;
    std::shared_ptr<SoapRequest> request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

void SoapActionQueue::Run(SoapRequest& request)
{
    if (!request.IsConnected())
        return;
    const UpnpActionRow& row = UpnpActionTable::Row(request.ActionId());
    ActionHolder holder;
    HRESULT hr = row.factory(&holder.action, &request, row.id, request.ServiceKind());
    if (SUCCEEDED(hr)) {
        // Pairs with the ReleaseHolder in the destructor of ActionHolder, which runs on each way
        // out of this method.
        holder.action->AddHolder();
        hr = SoapRequestParser::Parse(request.Body(), *holder.action, row.in);
    }
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"UPnP: Action failed to parse");
        request.Fail(SoapActionFailed, "action failed");
        return;
    }
    // Calling an empty std::function would throw, so a missing lookup is passed on as a null
    // service.
    hr = holder.action->AttachService(services_ ? services_(request.ServiceKind()) : nullptr);
    if (SUCCEEDED(hr))
        hr = holder.action->Invoke();
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"UPnP: Action failed to execute");
        // The table turns the failure into its UPnP code and text; a result without a row gets the
        // general fault.
        const UpnpErrorRow* error = UpnpError::Find(hr);
        if (error)
            request.Fail(error->code, error->description);
        else
            request.Fail(SoapActionFailed, "action failed");
    }
}

void SoapActionQueue::PreSelect(PollSet&, int& blockMilliseconds)
{
    std::lock_guard hold(lock_);
    // A zero wait makes the poll return at once; with an empty queue the given wait is left alone.
    if (!requests_.empty())
        blockMilliseconds = 0;
}

void SoapActionQueue::PostSelect(int, const PollSet&)
{
    // Take locks for each request separately, so one appended during Run is still handled in this
    // loop.
    while (std::shared_ptr<SoapRequest> request = Take())
        Run(*request);
}

void SoapActionQueue::Destroy()
{
    std::lock_guard hold(lock_);
    requests_.clear();
}
