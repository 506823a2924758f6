/*
 * Hosts the content services on a dedicated event chain thread and runs queued actions there.
 * Create starts the thread and waits until it has reported whether the services could be made.
 * From then on the chain drives everything: its post-select empties the action queue, and a timer
 * that rearms itself polls the library. Stop ends the chain and waits for the thread before it
 * discards what is still queued.
 */
#include "upnp/manager/InProcessDevice.h"

#include "common/TraceLog.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "upnp/UpnpError.h"
#include "upnp/services/MediaServerServices.h"
#include "upnp/soap/LocalResourceActions.h"

// The chain link whose post-select runs the queued actions.
class InProcessDevice::QueueLink final : public ChainLink {
public:
    explicit QueueLink(InProcessDevice& device) : device_(device) {}
    void PreSelect(PollSet&, int&) override {}
    void PostSelect(int, const PollSet&) override { device_.RunQueued(); }

private:
    InProcessDevice& device_;
};

HRESULT InProcessDevice::Create(const std::wstring& dataFolder, Clock& clock, std::shared_ptr<InProcessDevice>* device)
{
    if (!device)
        return E_POINTER;
    auto made = std::make_shared<InProcessDevice>(clock);
    made->dataFolder_ = dataFolder;
    made->created_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!made->created_)
        return E_OUTOFMEMORY;
    made->thread_.Reset(CreateThread(nullptr, 0, ChainThread, made.get(), 0, &made->chainThreadId_));
    if (!made->thread_)
        return E_FAIL;
    // createResult_ may be read only after this wait, because the chain thread writes it before it
    // sets the event.
    WaitForSingleObject(made->created_.Get(), INFINITE);
    if (FAILED(made->createResult_)) {
        // The thread works on a raw pointer to the device, so it must have ended before `made` is
        // destroyed.
        WaitForSingleObject(made->thread_.Get(), INFINITE);
        return made->createResult_;
    }
    *device = std::move(made);
    return S_OK;
}

InProcessDevice::InProcessDevice(Clock& clock) : chain_(clock), queue_(chain_)
{}

InProcessDevice::~InProcessDevice()
{
    Stop();
}

// Must not be called on the chain thread, which would then wait for itself. Discarding comes last,
// when no thread is left to dequeue. A second call finds no thread and skips the wait.
void InProcessDevice::Stop()
{
    chain_.Stop();
    if (thread_) {
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
    queue_.DiscardAll();
}

ComPtr<IContentDirectoryService> InProcessDevice::ContentDirectory()
{
    std::lock_guard hold(servicesLock_);
    return contentDirectory_;
}

DWORD InProcessDevice::ChainThread(void* parameter)
{
    auto& device = *static_cast<InProcessDevice*>(parameter);
    ComPtr<IContentDirectoryService> contentDirectory;
    ComPtr<IConnectionManagerService> connectionManager;
    device.createResult_ = MediaServerServices::CreateInstance(device.dataFolder_, contentDirectory.GetAddressOf(),
                                                               connectionManager.GetAddressOf());
    if (SUCCEEDED(device.createResult_)) {
        // Other threads may ask for the content directory through ContentDirectory(), hence the
        // lock around the writes.
        std::lock_guard hold(device.servicesLock_);
        device.contentDirectory_ = contentDirectory;
        device.connectionManager_ = connectionManager;
        device.timers_ = TimerMonitor::Create(device.chain_);
        device.chain_.AddLink(std::make_shared<QueueLink>(device));
        device.timers_->AddMilliseconds(&device, TickMilliseconds, 0, [&device](std::intptr_t) { device.Tick(); });
    }
    const bool run = SUCCEEDED(device.createResult_);
    SetEvent(device.created_.Get());
    if (!run)
        return 1;
    device.chain_.Run();
    // The services and their store go on the thread that made them.
    std::lock_guard hold(device.servicesLock_);
    device.contentDirectory_ = nullptr;
    device.connectionManager_ = nullptr;
    return 0;
}

void InProcessDevice::RunQueued()
{
    // Also takes actions that were queued while an earlier one ran. The holder is released after
    // Run, which still uses the action to deliver its result.
    while (UpnpAction* action = queue_.Dequeue()) {
        Run(*action);
        action->ReleaseHolder();
    }
}

// Reads the service pointers without servicesLock_, since the chain thread that runs this is also
// the one that writes them. An action of any other service is invoked with nothing attached.
void InProcessDevice::Run(UpnpAction& action)
{
    HRESULT hr = S_OK;
    if (action.Service() == usiContentDirectory)
        hr = action.AttachService(contentDirectory_.Get());
    else if (action.Service() == usiConnectionManager)
        hr = action.AttachService(connectionManager_.Get());
    if (SUCCEEDED(hr))
        hr = action.Invoke();
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"UPnP: Action failed to execute");
    if (auto* resource = dynamic_cast<LocalResourceAction*>(&action)) {
        // The resource actions report the body's own failure (a cancel among them).
        resource->Complete(hr);
    } else if (SUCCEEDED(hr)) {
        action.Deliver();
    } else {
        // A failure without a row in the error table is reported as 501, the UPnP code for a
        // failed action.
        const UpnpErrorRow* row = UpnpError::Find(hr);
        action.Fail(row ? row->code : 501);
    }
}

void InProcessDevice::Tick()
{
    if (contentDirectory_) {
        contentDirectory_->Poll();
        ++tick_;
        if (tick_ % TicksPerUpdateCheck == 0)
            contentDirectory_->CheckUpdates();
        // The wrap keeps the rhythm of the checks: tick 36000 is a multiple of ten, so it checks
        // for updates, then exceeds 35999 and restarts the count at 0.
        if (tick_ > LastTick)
            tick_ = 0;
    }
    // Rearmed after the work, so a slow poll delays the next tick instead of letting ticks pile
    // up.
    timers_->AddMilliseconds(this, TickMilliseconds, 0, [this](std::intptr_t) { Tick(); });
}
