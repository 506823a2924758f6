/*
 * Tracks the servers a request works on and counts those not yet finished. AddServer raises
 * outstanding_ and starts the work; ServerFinished, RemoveServer and Cancel lower it through
 * FinishServer, and the record's finished flag keeps a server from being counted off twice. These
 * paths change the records and the count under lock_, but add or remove event receivers with it
 * released. Events come in through RequestEventForwarder, whose own lock lets Release cut them off
 * before the object goes.
 */
#include "upnp/manager/RemoteRequest.h"

#include "platform/com/ComIdentity.h"

#include <limits>
#include <mutex>

namespace {

// Set on the count by the last release: references taken during destruction are
// counted above it and never destroy the object again.
constexpr ULONG DestroyingMark = std::numeric_limits<ULONG>::max() / 2;

ComPtr<IContentDirectoryClient> ContentDirectoryOf(IUpnpServiceClient* service)
{
    ComPtr<IContentDirectoryClient> client;
    if (service)
        service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    return client;
}

}

// The receiver registered with the servers' ContentDirectory clients: it passes events
// on while the request lives, and holds no reference to it.
class RequestEventForwarder final : public ComObject<IContentDirectoryEvents> {
public:
    explicit RequestEventForwarder(RemoteRequest* request) : request_(request) {}

    // Waits for an event being passed on, then passes none.
    void Detach()
    {
        std::lock_guard hold(lock_);
        request_ = nullptr;
    }

    HRESULT SystemUpdateID(IContentDirectoryClient* client, ULONG value) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->SystemUpdateID(client, value) : S_OK;
    }
    HRESULT ContainerUpdateIDs(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->ContainerUpdateIDs(client, pairs, count) : S_OK;
    }
    HRESULT TransferIDs(IContentDirectoryClient* client, const ULONG* ids, ULONG count) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->TransferIDs(client, ids, count) : S_OK;
    }

private:
    // Held while a handler runs, which is what makes Detach wait. Recursive, since a handler that
    // drops the last reference comes back through Release into Detach on the same thread.
    std::recursive_mutex lock_;
    RemoteRequest* request_;
};

RemoteRequest::RemoteRequest() : events_(MakeComObject<RequestEventForwarder>(this))
{}

RemoteRequest::~RemoteRequest()
{
    for (const auto& record : records_) {
        if (record->service)
            UnregisterEvents(record->service.Get());
    }
    servers_.clear();
    if (owner_)
        owner_->RemovePendingRequest(this);
    records_.clear();
}

ULONG RemoteRequest::AddRef()
{
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG RemoteRequest::Release()
{
    ULONG current = references_.load(std::memory_order_relaxed);
    for (;;) {
        // A failed exchange reloads current, so the choice is made afresh: 2 drops to 1, but 1
        // jumps to DestroyingMark. A reference taken and released during the teardown goes to the
        // mark plus one and back, and never meets 1 again.
        if (current == 1) {
            if (references_.compare_exchange_weak(current, DestroyingMark, std::memory_order_acq_rel))
                break;
        } else if (references_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            return current - 1;
        }
    }
    // Off the pending list first: the manager offers servers to no dying request.
    if (owner_)
        owner_->RemovePendingRequest(this);
    // The servers' event threads call the class's handlers through the forwarder: unhook
    // it (waiting for an event being passed on) before any part of the object goes.
    if (events_)
        events_->Detach();
    // Called here and not from the destructor, where the derived part would already be gone and
    // only the base version would run.
    Detaching();
    ProgressWindow::Destroy(window_);
    delete this;
    return 0;
}

// Has to come before the first AddServer, which looks up the service by serviceIndex_ and reports
// to sink_.
void RemoteRequest::Attach(std::shared_ptr<ManagerCore> owner, UpnpServiceIndex serviceIndex, IQuerySink* sink,
                           ICancelToken* cancel)
{
    CriticalSectionLock hold(lock_);
    owner_ = std::move(owner);
    serviceIndex_ = serviceIndex;
    sink_ = sink;
    cancel_ = cancel;
}

void RemoteRequest::AddServer(IMediaServerEntry* entry)
{
    if (!entry || references_.load() >= DestroyingMark)
        return;
    ComPtr<IUpnpServiceClient> service;
    {
        CriticalSectionLock hold(lock_);
        if (closed_)
            return;
        // Listed even if the service lookup then fails; such an entry has no record and leaves the
        // count alone, and RemoveServer merely erases it.
        servers_.emplace_back(entry);
        if (FAILED(entry->GetService(serviceIndex_, TRUE, service.GetAddressOf())) || !service)
            return;
        // Counted and recorded before the work starts, so an early completion finds a server to
        // finish.
        ReopenServer();
        const std::size_t index = AddServerRecord(service.Get());
        StartOnServer(index, service.Get());
    }
    // Registered outside the request lock: the client delivers events under its own.
    RegisterEvents(service.Get());
}

void RemoteRequest::RemoveServer(IMediaServerEntry* entry, IServerRemovalTarget** target, LONG* recordIndex)
{
    LONG index = -1;
    ComPtr<IUpnpServiceClient> closedService;
    {
        CriticalSectionLock hold(lock_);
        for (auto listed = servers_.begin(); listed != servers_.end(); ++listed) {
            if (!IsSameObject(listed->Get(), entry))
                continue;
            ComPtr<IUpnpServiceClient> service;
            entry->GetService(serviceIndex_, TRUE, service.GetAddressOf());
            const long found = service ? FindRecord(service.Get(), true) : -1;
            if (found >= 0) {
                ServiceRecord& record = *records_[found];
                index = found;
                record.active = false;
                // Moved out so that it can be unregistered after the lock is released; FindRecord
                // no longer matches this record.
                closedService = std::move(record.service);
                if (!record.finished) {
                    record.finished = true;
                    FinishServer();
                }
            }
            servers_.erase(listed);
            break;
        }
    }
    if (closedService)
        UnregisterEvents(closedService.Get());
    if (target)
        *target = nullptr;
    bool handedOut = false;
    if (index >= 0 && target) {
        // A request that is being destroyed hands out no target.
        ULONG current = references_.load();
        // Raises the count only from a live value, so an object whose last release has begun is
        // not handed out. A failed exchange reloads current and the limits are tested again. If no
        // reference is taken, the caller gets -1 although the record was closed.
        while (current != 0 && current < DestroyingMark && !handedOut)
            handedOut = references_.compare_exchange_weak(current, current + 1);
        if (handedOut)
            *target = static_cast<IServerRemovalTarget*>(this);
    }
    if (recordIndex)
        *recordIndex = handedOut ? index : -1;
}

bool RemoteRequest::FindPending(std::size_t* recordIndex)
{
    CriticalSectionLock hold(lock_);
    for (std::size_t index = 0; index < records_.size(); ++index) {
        if (records_[index]->active && !records_[index]->finished) {
            if (recordIndex)
                *recordIndex = index;
            return true;
        }
    }
    return false;
}

// Copies the services and takes the actions under the lock, then calls them with it released; the
// copied references keep them alive meanwhile.
HRESULT RemoteRequest::Cancel()
{
    std::vector<ComPtr<IUpnpServiceClient>> services;
    {
        CriticalSectionLock hold(lock_);
        for (const auto& record : records_) {
            if (record->service)
                services.push_back(record->service);
        }
    }
    for (const auto& service : services)
        UnregisterEvents(service.Get());

    std::vector<ComPtr<IRequestAction>> actions;
    {
        CriticalSectionLock hold(lock_);
        for (const auto& record : records_) {
            if (!record->active)
                continue;
            if (record->action)
                actions.push_back(std::move(record->action));
            record->auxiliary = nullptr;
            if (!record->finished) {
                record->finished = true;
                FinishServer();
            }
        }
        // Set in the same hold of the lock that finishes the records, so a server arriving at the
        // same time is either finished above or turned away by AddServer.
        closed_ = true;
    }
    // A completion arriving from here on finds its record finished and counts nothing.
    for (const auto& action : actions)
        action->Cancel();
    return S_OK;
}

HRESULT RemoteRequest::SetListener(IUnknown* listener)
{
    CriticalSectionLock hold(lock_);
    listener_ = listener;
    return S_OK;
}

// Records are only appended until the destructor clears them, so an index stays valid for the life
// of the request.
std::size_t RemoteRequest::AddServerRecord(IUpnpServiceClient* service)
{
    std::unique_ptr<ServiceRecord> record = MakeRecord();
    record->service = service;
    records_.push_back(std::move(record));
    return records_.size() - 1;
}

// The result is ignored: a failed action finishes its server just as a successful one does.
HRESULT RemoteRequest::ServerFinished(IUnknown* service, HRESULT)
{
    CriticalSectionLock hold(lock_);
    const long found = FindRecord(service, false);
    if (found >= 0 && !records_[found]->finished) {
        records_[found]->finished = true;
        FinishServer();
    }
    return S_OK;
}

// With two servers outstanding, the first call leaves 1 and the second reaches 0 and reports
// Finished. The test for zero keeps the unsigned count from wrapping round.
void RemoteRequest::FinishServer()
{
    if (outstanding_ == 0)
        return;
    if (--outstanding_ == 0 && sink_)
        sink_->Finished();
}

// A server taken on after all others have finished raises the count from 0 again, so the sink can
// hear Started more than once.
void RemoteRequest::ReopenServer()
{
    if (outstanding_ == 0 && sink_)
        sink_->Started();
    ++outstanding_;
}

long RemoteRequest::FindRecord(IUnknown* service, bool activeOnly)
{
    // Pointers to different interfaces of one object may differ, so both sides are reduced to
    // their identity before comparing.
    const ComPtr<IUnknown> wanted = ComIdentity(service);
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const ServiceRecord& record = *records_[index];
        if (activeOnly && !record.active)
            continue;
        if (record.service && ComIdentity(record.service.Get()).Get() == wanted.Get())
            return static_cast<long>(index);
    }
    return -1;
}

// A service without a ContentDirectory client is passed over silently.
void RemoteRequest::RegisterEvents(IUpnpServiceClient* service)
{
    if (const ComPtr<IContentDirectoryClient> client = ContentDirectoryOf(service); client && events_)
        client->AddEventReceiver(events_.Get());
}

void RemoteRequest::UnregisterEvents(IUpnpServiceClient* service)
{
    if (const ComPtr<IContentDirectoryClient> client = ContentDirectoryOf(service); client && events_)
        client->RemoveEventReceiver(events_.Get());
}
