/*
 * Fetches a list of objects from several servers and shows them in requested order while the
 * answers arrive in any order. Setup records the pairs and Pump starts browses up to the batch
 * size. Answers come back on two paths: RequestAnswered counts them and pumps the next batch,
 * while OnResultObject posts the object to the window, where OnMessage drains the queue and Place
 * inserts it. The request lock guards the counters, the pair lists and the results.
 */
#include "upnp/manager/ItemsQuery.h"

#include "idl/ContentDirectoryClient.h"
#include "upnp/UpnpServiceTable.h"
#include "upnp/manager/RemoteResultList.h"

#include <algorithm>

namespace {

// Setup sorts with this order and Place searches with it, so the two must stay the same.
bool PairBefore(const std::wstring& udn, const std::wstring& objectId, const std::wstring& otherUdn,
                const std::wstring& otherObjectId)
{
    return udn != otherUdn ? udn < otherUdn : objectId < otherObjectId;
}

// Takes over the string and frees it, so the caller must not use it afterwards.
std::wstring TakeText(BSTR text)
{
    std::wstring copy(BstrView(text));
    SysFreeString(text);
    return copy;
}

}

ItemsQuery::ItemsQuery() : forwarder_(MakeComObject<ResultSinkForwarder>(this))
{}

// The window goes first, so that no message is handled during the rest. The forwarder is detached
// because browses still under way may hold it and would otherwise call into a destroyed query.
ItemsQuery::~ItemsQuery()
{
    ProgressWindow::Destroy(window_);
    if (forwarder_)
        forwarder_->Detach();
    queue_.Clear();
    ReleaseQueue::Instance().Push(std::move(results_));
}

HRESULT ItemsQuery::OpenWindow()
{
    return ProgressWindow::Create(this, &window_);
}

HRESULT ItemsQuery::Setup(std::shared_ptr<ManagerCore> manager, const std::vector<std::wstring>& udns,
                          const std::vector<std::wstring>& objectIds, IQuerySink* sink, ICancelToken* cancel)
{
    CriticalSectionLock hold(lock_);
    manager_ = std::move(manager);
    sink_ = sink;
    cancel_ = cancel;
    // Started is paired with the Finished that Finish sends when the count is back at zero; a
    // Setup during a running one sends no second Started.
    if (outstanding_ == 0 && sink_)
        sink_->Started();
    ++outstanding_;
    // The shorter list decides: three device names with two object ids give two pairs.
    const std::size_t count = std::min(udns.size(), objectIds.size());
    for (std::size_t index = 0; index < count; ++index) {
        requested_.push_back(Pair{udns[index], objectIds[index], requested_.size()});
        insertAt_.push_back(0);
    }
    unanswered_ = requested_;
    std::sort(unanswered_.begin(), unanswered_.end(), [](const Pair& first, const Pair& second) {
        return PairBefore(first.udn, first.objectId, second.udn, second.objectId);
    });
    Pump();
    return S_OK;
}

// False means that no browse was started and no answer will come, so the caller has to take back
// its in-flight count.
bool ItemsQuery::StartBrowse(const Pair& pair)
{
    if (pair.udn.empty() || pair.objectId.empty() || !manager_)
        return false;
    ComPtr<IMediaServerEntry> server;
    if (FAILED(manager_->FindServer(pair.udn, ManagerCore::Match::Udn, server.GetAddressOf())) || !server)
        return false;
    ComPtr<IUpnpServiceClient> service;
    server->GetService(usiContentDirectory, TRUE, service.GetAddressOf());
    ComPtr<IContentDirectoryClient> client;
    if (service)
        service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    ComPtr<RemoteResultList> list;
    if (!client || FAILED(RemoteResultList::CreateInstance(list.GetAddressOf())))
        return false;
    // Linked before the browse starts, because the answer may come within the call.
    list->Link(forwarder_.Get(), cancel_.Get());
    return SUCCEEDED(client->Browse(pair.objectId, ubfBrowseMetadata, std::nullopt, {}, 0, 0, list.Get(), list.Get()));
}

void ItemsQuery::Pump()
{
    BOOL cancelled = FALSE;
    if (cancel_)
        cancel_->IsCancelled(&cancelled);
    if (cancelled)
        return;
    while (inFlight_ < kBatchSize && cursor_ < requested_.size()) {
        // A browse may answer at once, on this thread, and pump again.
        const Pair pair = requested_[cursor_++];
        // Counted before the start, since an immediate answer lowers the count inside StartBrowse.
        // The cursor has already moved on, so a nested Pump does not take the same pair again.
        ++inFlight_;
        if (!StartBrowse(pair))
            --inFlight_;
    }
    // The loop stops with nothing in flight only when no pair is left. An empty request, or one
    // whose browses all fail to start, therefore finishes here.
    if (inFlight_ == 0)
        Finish();
}

void ItemsQuery::Finish()
{
    // A nested Pump may have finished the last request already; the outer one then stops here and
    // Finished is not sent twice.
    if (outstanding_ == 0)
        return;
    if (--outstanding_ == 0 && sink_)
        sink_->Finished();
}

HRESULT ItemsQuery::RequestAnswered()
{
    CriticalSectionLock hold(lock_);
    // After Cancel the count is zero, and late answers end here.
    if (inFlight_ == 0)
        return S_OK;
    // Waits for the whole batch: 120 pairs that all start and answer later go out as 50, 50 and
    // 20.
    if (--inFlight_ == 0)
        Pump();
    return S_OK;
}

HRESULT ItemsQuery::OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object)
{
    ComPtr<IUpnpServiceClient> service;
    if (requester)
        requester->QueryInterface(IUpnpServiceClient::Iid, reinterpret_cast<void**>(service.GetAddressOf()));
    // Place needs the service to learn which server the object came from, so an object whose
    // requester offers none is dropped.
    if (service && object)
        queue_.Post(window_, Node{std::move(service), std::move(object)});
    return S_OK;
}

void ItemsQuery::OnMessage(UINT index, WPARAM, LPARAM)
{
    // A listener, or a message delivered while the queue drains, may let it go; and a
    // message that comes while another thread releases the last reference finds it
    // going (its destructor waits for this message, then closes the window).
    const ComPtr<ItemsQuery> alive = ReferenceIfAlive(this);
    if (!alive)
        return;
    if (index == 0)
        queue_.Drain(window_, [this](Node node) { Place(std::move(node)); });
}

void ItemsQuery::Place(Node node)
{
    ComPtr<IMediaServerEntry> server;
    BSTR udn = nullptr;
    if (FAILED(node.service->GetServer(server.GetAddressOf())) || !server || FAILED(server->GetUdn(&udn)))
        return;
    const std::wstring serverUdn = TakeText(udn);
    const std::wstring objectId = node.object->objectId.GetText();

    CriticalSectionLock hold(lock_);
    // The searched value 0 is a dummy; the lambda compares with the captured names instead, which
    // saves building a Pair.
    const auto found = std::lower_bound(unanswered_.begin(), unanswered_.end(), 0, [&](const Pair& pair, int) {
        return PairBefore(pair.udn, pair.objectId, serverUdn, objectId);
    });
    // An object whose server and id match no open pair is dropped. A pair requested twice has two
    // entries here, and each arriving object uses up one.
    if (found == unanswered_.end() || found->udn != serverUdn || found->objectId != objectId)
        return;
    const std::size_t requestedIndex = found->requestedIndex;
    unanswered_.erase(found);
    // For requested A, B, C the positions start as 0, 0, 0. If C arrives first it goes to 0. A
    // then goes to 0 and raises B and C to 1, giving A, C. B goes to 1, giving A, B, C.
    const std::size_t position = insertAt_[requestedIndex];
    auto record = std::make_unique<ResultRecord>(std::move(node.object), node.service.Get());
    results_->records.insert(results_->records.begin() + static_cast<std::ptrdiff_t>(position), std::move(record));
    for (std::size_t later = requestedIndex + 1; later < insertAt_.size(); ++later)
        ++insertAt_[later];
    // The listener is called with the lock held and after the insertion, so the position it hears
    // is already valid.
    if (itemsListener_)
        itemsListener_->OnEntryLoaded(static_cast<LONG>(position), static_cast<LONG>(requestedIndex));
    else if (listener_)
        listener_->OnItemInserted(static_cast<LONG>(position));
    // Reports progress at 1, 101, 201 records and so on, not for every object.
    if (results_->records.size() % 100 == 1 && sink_)
        sink_->Update();
}

HRESULT ItemsQuery::SetListener(IUnknown* listener)
{
    ComPtr<IResultListEvents> events;
    ComPtr<IItemsQueryEvents> itemsEvents;
    if (listener) {
        listener->QueryInterface(IResultListEvents::Iid, reinterpret_cast<void**>(events.GetAddressOf()));
        listener->QueryInterface(IItemsQueryEvents::Iid, reinterpret_cast<void**>(itemsEvents.GetAddressOf()));
    }
    CriticalSectionLock hold(lock_);
    listener_ = std::move(events);
    itemsListener_ = std::move(itemsEvents);
    return S_OK;
}

LONG ItemsQuery::GetCount()
{
    CriticalSectionLock hold(lock_);
    return static_cast<LONG>(results_->records.size());
}

HRESULT ItemsQuery::GetTitle(LONG position, BSTR* title)
{
    CriticalSectionLock hold(lock_);
    return ResultAnswers::Title(results_->At(position), title);
}

HRESULT ItemsQuery::GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    CriticalSectionLock hold(lock_);
    return ResultAnswers::Property(results_->At(position), property, attribute, value);
}

HRESULT ItemsQuery::GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    CriticalSectionLock hold(lock_);
    return ResultAnswers::Item(results_->At(position), copy, origin);
}

// Finishes only if work is in flight or left, so cancelling twice does not finish twice. With the
// count at zero and the cursor at the end, late answers start nothing; objects already posted to
// the window are still inserted.
HRESULT ItemsQuery::Cancel()
{
    CriticalSectionLock hold(lock_);
    if (inFlight_ > 0 || cursor_ < requested_.size())
        Finish();
    inFlight_ = 0;
    cursor_ = requested_.size();
    return S_OK;
}

LONG ItemsQuery::IsBusy()
{
    CriticalSectionLock hold(lock_);
    return outstanding_ != 0 ? 1 : 0;
}
