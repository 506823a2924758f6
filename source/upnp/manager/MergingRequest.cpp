/*
 * Runs a paged action on each server and merges the answers into one list. StartOnServer begins a
 * page, OnResultObject and Answered queue what comes back, and Handle merges it on the UI thread,
 * then asks for the next page or finishes the record. Update events take a second path, from
 * ContainerUpdateIDs through a timer to RefreshRecord, which starts the server over. The request
 * lock guards the records and the list, while dueLock_ guards only the waiting events.
 */
#include "upnp/manager/MergingRequest.h"

#include "platform/com/ComIdentity.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Messages.h"
#include "upnp/manager/ResultSinkForwarder.h"

namespace {

// Offsets from WM_USER, as OnMessage receives them.
constexpr UINT kDrainMessage = 0;
constexpr UINT kRefreshDueMessage = 2;

}

MergingRequest::MergingRequest(MergedResultList::Options options, IMediaServerEntry* target)
        : forwarder_(MakeComObject<ResultSinkForwarder>(this)),
          list_(std::move(options)),
          target_(target)
{}

MergingRequest::~MergingRequest()
{
    // In a destructor this call reaches this class's own version, while the records and the
    // forwarder still exist.
    Detaching();
}

void MergingRequest::Detaching()
{
    if (forwarder_)
        forwarder_->Detach();
    // The records' lists answer cancelled from now on, so their actions stop.
    for (std::size_t index = 0; index < RecordCount(); ++index) {
        if (const ComPtr<RemoteResultList> list = RecordAt(index).resultList)
            list->Detach();
    }
}

// Without a target every client passes. With one, a client that cannot name its server counts as
// another server.
bool MergingRequest::FromTarget(IUnknown* client)
{
    if (!target_)
        return true;
    ComPtr<IUpnpServiceClient> service;
    if (client)
        client->QueryInterface(IUpnpServiceClient::Iid, reinterpret_cast<void**>(service.GetAddressOf()));
    ComPtr<IMediaServerEntry> server;
    if (!service || FAILED(service->GetServer(server.GetAddressOf())))
        return false;
    return IsSameObject(server.Get(), target_.Get());
}

// The flag lets FinishServer run once per turn of a record, however many paths end it;
// RefreshRecord clears it for the next turn.
void MergingRequest::FinishRecord(std::size_t index)
{
    BrowseRecord& record = RecordAt(index);
    if (record.finished)
        return;
    record.finished = true;
    FinishServer();
}

// Asks for the page at record.pageStart, which the caller must have set: first page, next page and
// refresh all come through here. A page that cannot be started finishes the record, so the request
// does not wait for it.
void MergingRequest::StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service)
{
    BrowseRecord& record = RecordAt(recordIndex);
    BOOL cancelled = FALSE;
    if (CancelToken())
        CancelToken()->IsCancelled(&cancelled);
    ComPtr<IContentDirectoryClient> client;
    if (service)
        service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    ComPtr<RemoteResultList> list;
    // The order matters: FromTarget is asked only with a client, and a list is created only for a
    // server that will be used.
    if (cancelled || !client || !FromTarget(client.Get()) || FAILED(RemoteResultList::CreateInstance(&list))) {
        FinishRecord(recordIndex);
        return;
    }
    list->Link(forwarder_.Get(), CancelToken());
    // The record is filled in before the action starts, since an answer may arrive while
    // StartAction is still running. Only the page's count restarts; kept runs on over all pages.
    record.resultList = list;
    record.action = list;
    record.pageObjects = 0;
    if (FAILED(StartAction(client.Get(), list.Get(), record.pageStart, kPageSize))) {
        list->Detach();
        FinishRecord(recordIndex);
    }
}

// Only counts and queues, because the list is changed on the UI thread. An object that matches no
// record is dropped with S_OK.
HRESULT MergingRequest::OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object)
{
    CriticalSectionLock hold(RequestLock());
    const long found = FindRecord(requester, false);
    if (found < 0 || !object)
        return S_OK;
    const auto index = static_cast<std::size_t>(found);
    BrowseRecord& record = RecordAt(index);
    // Tested before counting, so the 200th object of a page is still taken and the 201st ends the
    // part.
    if (record.pageObjects >= kPageSize || record.kept >= kMaxKeptPerServer) {
        // More than was asked for: the action stops reading, and the server's part ends
        // with what it gave so far.
        if (ComPtr<RemoteResultList> list = std::move(record.resultList)) {
            list->Detach();
            record.action = nullptr;
            record.kept = kMaxKeptPerServer;
            queue_.Post(Window(), Node{index, record.generation, nullptr, true});
        }
        return S_OK;
    }
    ++record.pageObjects;
    ++record.kept;
    queue_.Post(Window(), Node{index, record.generation, std::move(object), false});
    return S_OK;
}

// With a total of 450, the pages at 0 and 200 are full and leave more, and the one at 400 gives 50
// objects and ends the answer. With a total of 0, full pages go on until a short one or the cap,
// which 50 full pages reach.
bool MergingRequest::HasNextPage(const BrowseRecord& record) const
{
    if (record.pageObjects < kPageSize || record.kept >= kMaxKeptPerServer)
        return false;
    return record.totalMatches == 0 || record.pageStart + record.pageObjects < record.totalMatches;
}

HRESULT MergingRequest::Answered(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    CriticalSectionLock hold(RequestLock());
    const long found = FindRecord(requester, false);
    if (found < 0)
        return S_OK;
    const auto index = static_cast<std::size_t>(found);
    BrowseRecord& record = RecordAt(index);
    // The counts are kept for the total. Paging goes by the objects that really arrived, not by
    // numberReturned.
    record.totalMatches = totalMatches;
    record.numberReturned = numberReturned;
    record.updateId = updateId;
    queue_.Post(Window(), Node{index, record.generation, nullptr, true});
    return S_OK;
}

HRESULT MergingRequest::ServerRemoved(LONG recordIndex)
{
    if (recordIndex < 0)
        return S_OK;
    const auto index = static_cast<std::size_t>(recordIndex);
    CriticalSectionLock hold(RequestLock());
    queue_.Post(Window(), Node{index, RecordAt(index).generation, nullptr, false});
    return S_OK;
}

HRESULT MergingRequest::ContainerUpdateIDs(IContentDirectoryClient* client, const ContainerUpdatePair* pairs,
                                           ULONG count)
{
    if (!WantsRefresh(client, pairs, count))
        return S_OK;
    {
        std::lock_guard hold(dueLock_);
        // The tick is taken on arrival, so a busy UI thread does not stretch the burst.
        due_.push_back(DueEvent{ComIdentity(client).Get(), CurrentClock().Now()});
    }
    PostMessageW(Window(), WM_USER + kRefreshDueMessage, 0, 0);
    return S_OK;
}

void MergingRequest::OnMessage(UINT index, WPARAM, LPARAM)
{
    // A listener, or a message delivered while the queue drains, may let the request go.
    const ComPtr<MergingRequest> alive(this);
    if (index == kDrainMessage)
        queue_.Drain(Window(), [this](Node node) { Handle(std::move(node)); });
    else if (index == kRefreshDueMessage)
        ScheduleDueRefreshes();
}

void MergingRequest::Handle(Node node)
{
    CriticalSectionLock hold(RequestLock());
    // RefreshRecord raises the generation, so nodes queued before a refresh are dropped here.
    // Further pages of one answer keep the same generation.
    if (node.record >= RecordCount() || node.generation != RecordAt(node.record).generation)
        return;
    ComPtr<IResultListEvents> listener;
    if (IUnknown* given = Listener())
        given->QueryInterface(IResultListEvents::Iid, reinterpret_cast<void**>(listener.GetAddressOf()));
    // The list holds a plain pointer, so it is set for this one node and cleared at the end,
    // before the local reference goes.
    list_.SetListener(listener.Get());
    BrowseRecord& record = RecordAt(node.record);
    if (node.object) {
        if (list_.Merge(node.record, std::move(node.object), record.service.Get()) && ProgressSink())
            ProgressSink()->Update();
    } else if (node.done) {
        if (HasNextPage(record) && !IsClosed() && record.service) {
            // Advanced before StartOnServer sets pageObjects back to 0: a full first page moves
            // the start from 0 to 200.
            record.pageStart += record.pageObjects;
            const ComPtr<IUpnpServiceClient> service = record.service;
            StartOnServer(node.record, service.Get());
        } else {
            // Also reached when the request is closed or the record has no service, so the record
            // finishes in those cases too.
            list_.RemoveStale(node.record);
            FinishRecord(node.record);
        }
    } else if (list_.RemoveRecord(node.record) > 0 && ProgressSink()) {
        ProgressSink()->Update();
    }
    list_.SetListener(nullptr);
}

void MergingRequest::ScheduleDueRefreshes()
{
    std::vector<DueEvent> events;
    {
        // The events are taken out under the small lock, which is released before the request lock
        // is taken; the two are not held together. One message handles every waiting event, and
        // later ones may find none.
        std::lock_guard hold(dueLock_);
        events.swap(due_);
    }
    CriticalSectionLock hold(RequestLock());
    if (IsClosed())
        return;
    for (const DueEvent& event : events) {
        for (std::size_t index = 0; index < RecordCount(); ++index) {
            const BrowseRecord& record = RecordAt(index);
            if (record.active && record.service && ComIdentity(record.service.Get()).Get() == event.client) {
                ScheduleRefresh(index, event.tick);
                break;
            }
        }
    }
}

void MergingRequest::ScheduleRefresh(std::size_t index, ULONGLONG tick)
{
    BrowseRecord& record = RecordAt(index);
    if (!record.refreshArmed) {
        record.refreshArmed = true;
        record.burstTick = tick;
    }
    // If the first event comes at tick 1000, one at 30999 still restarts the timer, while one at
    // 31000 leaves it running. A server that keeps announcing changes therefore cannot put off its
    // refresh for ever.
    if (tick - record.burstTick < kRefreshBurstLimit) {
        KillTimer(Window(), kRefreshTimerBase + index);
        SetTimer(Window(), kRefreshTimerBase + index, kRefreshDelay, nullptr);
    }
}

void MergingRequest::OnTimer(UINT_PTR timerId)
{
    // A window timer repeats until it is killed, and the refresh should run once.
    KillTimer(Window(), timerId);
    if (timerId < kRefreshTimerBase)
        return;
    CriticalSectionLock hold(RequestLock());
    const std::size_t index = timerId - kRefreshTimerBase;
    if (index < RecordCount())
        RefreshRecord(index);
}

void MergingRequest::RefreshRecord(std::size_t index)
{
    BrowseRecord& record = RecordAt(index);
    if (IsClosed() || !record.active || !record.service)
        return;
    // The next event starts a new burst with its own tick.
    record.refreshArmed = false;
    if (ComPtr<RemoteResultList> old = std::move(record.resultList))
        old->Detach();
    record.action = nullptr;
    // The new turn is opened before an unfinished old one is closed, so each turn gets its own
    // FinishServer.
    ReopenServer();
    if (!record.finished)
        FinishServer();
    record.finished = false;
    record.totalMatches = 0;
    record.numberReturned = 0;
    record.updateId = 0;
    record.pageStart = 0;
    record.kept = 0;
    // Cuts off nodes still queued from the old answer. The list's entries stay, and ResetRecord
    // makes the new answer merge over them from the top.
    ++record.generation;
    list_.ResetRecord(index);
    const ComPtr<IUpnpServiceClient> service = record.service;
    StartOnServer(index, service.Get());
}

// A service that matches no record is ignored, and the answer is still S_OK.
HRESULT MergingRequest::RefreshService(IUnknown* service)
{
    CriticalSectionLock hold(RequestLock());
    const long found = FindRecord(service, true);
    if (found >= 0)
        RefreshRecord(static_cast<std::size_t>(found));
    return S_OK;
}

LONG MergingRequest::EntryCount()
{
    CriticalSectionLock hold(RequestLock());
    return static_cast<LONG>(list_.Count());
}

// Only active, finished records count, so the total grows as servers finish. A server that gave no
// total adds 0.
LONG MergingRequest::TotalMatches()
{
    CriticalSectionLock hold(RequestLock());
    ULONG total = 0;
    for (std::size_t index = 0; index < RecordCount(); ++index) {
        const BrowseRecord& record = RecordAt(index);
        if (record.active && record.finished)
            total += record.totalMatches;
    }
    return static_cast<LONG>(total);
}

HRESULT MergingRequest::EntryTitle(LONG position, BSTR* title)
{
    CriticalSectionLock hold(RequestLock());
    return ResultAnswers::Title(list_.At(position), title);
}

HRESULT MergingRequest::EntrySortKey(LONG position, LONG keyIndex, BSTR* key)
{
    CriticalSectionLock hold(RequestLock());
    const ResultEntry* entry = list_.At(position);
    // An index equal to the number of sort criteria reads the resource text when the list keys on
    // it. Outside the range *key is left untouched.
    if (entry && key && keyIndex >= 0 && static_cast<std::size_t>(keyIndex) < entry->keys.size())
        *key = ResultAnswers::TextOrNull(entry->keys[static_cast<std::size_t>(keyIndex)]);
    return S_OK;
}

HRESULT MergingRequest::EntryProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    CriticalSectionLock hold(RequestLock());
    return ResultAnswers::Property(list_.At(position), property, attribute, value);
}

HRESULT MergingRequest::EntryItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    CriticalSectionLock hold(RequestLock());
    return ResultAnswers::Item(list_.At(position), copy, origin);
}

LONG MergingRequest::Busy()
{
    return FindPending(nullptr) ? 1 : 0;
}
