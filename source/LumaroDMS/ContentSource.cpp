/*
 * Connects the library's services to the device's evented state and drives them from a timer that
 * arms itself again. Update notices pass from the content directory through the listener methods,
 * which turn them into text and set them on the server state under the lock. SOAP actions get
 * their service from the lookup given to the queue. Start comes first; Close takes back the timer
 * and the listener registration that Start made.
 */
#include "LumaroDMS/ContentSource.h"

#include "common/MediaFileTypes.h"

// Container 5 at update 7 followed by container -1 at update 9 gives "5,7,-1,9"; a count of zero
// gives an empty string.
std::string FormatContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count)
{
    std::string text;
    for (ULONG i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(records[i].containerId);
        text += ',';
        text += std::to_string(static_cast<unsigned long>(records[i].updateId));
    }
    return text;
}

ContentSource::ContentSource(ComPtr<IContentDirectoryService> contentDirectory,
                             ComPtr<IConnectionManagerService> connectionManager,
                             std::shared_ptr<ServerState> serverState, FileTypesRefresh refresh)
        : contentDirectory_(std::move(contentDirectory)),
          connectionManager_(std::move(connectionManager)),
          refresh_(std::move(refresh)),
          serverState_(std::move(serverState))
{
    if (!refresh_)
        refresh_ = [] { return MediaFileTypes::RefreshIfChanged(SuffixChangeConsumer::MediaServer); };
}

HRESULT ContentSource::Start(EventChain& chain)
{
    ULONG systemUpdateId = 0;
    const HRESULT hr = contentDirectory_->GetSystemUpdateID(&systemUpdateId);
    if (FAILED(hr))
        return hr;
    // Called directly because the listener is not registered yet; the state thus has a value
    // before the first notice.
    OnSystemUpdateId(systemUpdateId);
    contentDirectory_->SetUpdateListener(this);
    timers_ = TimerMonitor::Create(chain);
    idleRelease_ = std::make_unique<IdleMemoryRelease>(timers_, chain.GetClock());
    idleRelease_->NoteRequest();
    // Asking for a service also counts as a request and restarts the idle spell; any service but
    // the two held here gets null.
    actionQueue_ = std::make_shared<SoapActionQueue>(chain, [this](UpnpServiceIndex service) -> IUnknown* {
        idleRelease_->NoteRequest();
        if (service == usiConnectionManager)
            return connectionManager_.Get();
        return service == usiContentDirectory ? contentDirectory_.Get() : nullptr;
    });
    chain.AddLink(actionQueue_);
    timers_->AddMilliseconds(this, TickMilliseconds, 0, [this](std::intptr_t) { Tick(); });
    return S_OK;
}

void ContentSource::Tick()
{
    refresh_();
    contentDirectory_->Poll();
    // The 20th tick resets the counter, so at 100 ms a tick CheckUpdates runs about every 2
    // seconds, after that tick's Poll.
    if (++tickCounter_ >= TicksPerCheck) {
        tickCounter_ = 0;
        contentDirectory_->CheckUpdates();
    }
    timers_->AddMilliseconds(this, TickMilliseconds, 0, [this](std::intptr_t) { Tick(); });
}

void ContentSource::ClearServerState()
{
    std::lock_guard hold(lock_);
    serverState_.reset();
}

void ContentSource::Close()
{
    // Null when Start failed at GetSystemUpdateID, before the timer monitor was created.
    if (timers_)
        timers_->Remove(this);
    if (contentDirectory_)
        contentDirectory_->RemoveUpdateListener(Identity());
    contentDirectory_.Reset();
    connectionManager_.Reset();
}

HRESULT ContentSource::OnSystemUpdateId(DWORD id)
{
    std::lock_guard hold(lock_);
    if (serverState_)
        serverState_->SetSystemUpdateID(std::to_string(static_cast<unsigned long>(id)));
    return S_OK;
}

HRESULT ContentSource::OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count)
{
    std::lock_guard hold(lock_);
    if (serverState_)
        serverState_->SetContainerUpdateIDs(FormatContainerUpdateIds(records, count));
    return S_OK;
}
