/*
 * Keeps a list of servers sorted by name and tells a listener about each change by position.
 * Arrivals and departures are posted as window messages, and OnMessage turns them into
 * ServerTakenOn and RemoveRecordEntries, which edit the list under the request lock. The readers
 * take the same lock, so a position stays valid for the length of one call but not between calls.
 */
#include "upnp/manager/ServerListRequest.h"

#include "common/TextEncoders.h"
#include "platform/com/ComIdentity.h"
#include "platform/window/Messages.h"
#include "upnp/manager/ResultRecord.h"

namespace {

constexpr UINT kServerRemovedMessage = 0;
constexpr UINT kServerTakenOnMessage = 1;

// Takes ownership of the text: it is freed here and must not be used by the caller again.
std::wstring TakeText(BSTR text)
{
    std::wstring copy(BstrView(text));
    SysFreeString(text);
    return copy;
}

// Both sides are lowered first, so "alpha" sorts before "Beta", although a plain comparison would
// put the capital B first.
int CompareNames(const std::wstring& first, const std::wstring& second)
{
    return ToLowerText(first).compare(ToLowerText(second));
}

}

void ServerListRequest::StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service)
{
    // This reference travels inside the message. If posting succeeds the handler releases it; if
    // not, it is released below and the record is marked finished here, since no handler will do
    // it.
    if (service)
        service->AddRef();
    if (!service
        || !PostMessageW(Window(), WM_USER + kServerTakenOnMessage, reinterpret_cast<WPARAM>(service),
                         static_cast<LPARAM>(recordIndex))) {
        if (service)
            service->Release();
        Record(recordIndex).finished = true;
    }
    FinishServer();
}

void ServerListRequest::OnMessage(UINT index, WPARAM wParam, LPARAM lParam)
{
    if (index == kServerTakenOnMessage) {
        ComPtr<IUpnpServiceClient> service;
        // Attach takes over the posted reference without adding one, so it is released when this
        // block ends.
        service.Attach(reinterpret_cast<IUpnpServiceClient*>(wParam));
        ServerTakenOn(static_cast<std::size_t>(lParam), service.Get());
    } else if (index == kServerRemovedMessage) {
        RemoveRecordEntries(static_cast<std::size_t>(wParam));
    }
}

ComPtr<IResultListEvents> ServerListRequest::Events()
{
    ComPtr<IResultListEvents> events;
    if (IUnknown* listener = Listener())
        listener->QueryInterface(IResultListEvents::Iid, reinterpret_cast<void**>(events.GetAddressOf()));
    return events;
}

void ServerListRequest::Remove(std::size_t position, IResultListEvents* events)
{
    // Erased before the event goes out, so a listener that reads the list back already sees it
    // without the entry.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    if (events)
        events->OnItemRemoved(static_cast<LONG>(position));
}

// Puts one server in its sorted place and clears the record's older entries. Example: the list is
// A (record 0), C (record 1), and record 1 now reports B. A is passed, B is inserted at 1 before
// C, and the last loop removes C at 2. Had it reported D, C would be removed at 1 during the walk
// and D appended at 1.
void ServerListRequest::ServerTakenOn(std::size_t record, IUpnpServiceClient* service)
{
    ComPtr<IMediaServerEntry> server;
    if (!service || FAILED(service->GetServer(server.GetAddressOf())) || !server)
        return;
    BSTR name = nullptr;
    BSTR udn = nullptr;
    server->GetFriendlyName(&name);
    server->GetUdn(&udn);
    Entry added{record, TakeText(name), TakeText(udn), service};

    CriticalSectionLock hold(RequestLock());
    // The record may have been dropped while the message waited in the queue, so it is checked
    // again under the lock.
    if (record >= RecordCount() || !Record(record).active)
        return;
    const ComPtr<IResultListEvents> events = Events();
    std::size_t at = 0;
    bool placed = false;
    // Each pass places the entry, steps forward or removes an entry, so the walk ends.
    while (at < entries_.size() && !placed) {
        Entry& existing = entries_[at];
        const int compared = CompareNames(existing.friendlyName, added.friendlyName);
        if (compared > 0) {
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
            if (events)
                events->OnItemInserted(static_cast<LONG>(at));
            placed = true;
        } else if (existing.record != record) {
            // Another record's entry with an equal name is passed too, so the newcomer lands
            // behind it.
            ++at;
        } else if (compared == 0 && existing.udn == added.udn) {
            // Names that differ just in case count as equal here, and the replacement brings in
            // the new spelling.
            existing = std::move(added);
            if (events)
                events->OnItemChanged(static_cast<LONG>(at));
            placed = true;
        } else {
            // The position stays put, because erasing moves the next entry into it.
            Remove(at, events.Get());
        }
    }
    if (!placed) {
        entries_.push_back(std::move(added));
        if (events)
            events->OnItemInserted(static_cast<LONG>(at));
    }
    // Runs backwards so that a removal does not shift entries still to be checked, and stops
    // before the entry just placed at position at.
    for (std::size_t later = entries_.size(); later-- > at + 1;) {
        if (entries_[later].record == record)
            Remove(later, events.Get());
    }
    if (ProgressSink())
        ProgressSink()->Update();
    Record(record).finished = true;
}

HRESULT ServerListRequest::ServerRemoved(LONG recordIndex)
{
    // Posted to the same window as the arrival message, so a departure is handled after an arrival
    // posted before it. A negative index means there is no record to clear and is ignored.
    if (recordIndex >= 0)
        PostMessageW(Window(), WM_USER + kServerRemovedMessage, static_cast<WPARAM>(recordIndex), 0);
    return S_OK;
}

void ServerListRequest::RemoveRecordEntries(std::size_t record)
{
    CriticalSectionLock hold(RequestLock());
    const ComPtr<IResultListEvents> events = Events();
    bool removed = false;
    for (std::size_t at = entries_.size(); at-- > 0;) {
        if (entries_[at].record == record) {
            Remove(at, events.Get());
            removed = true;
        }
    }
    // One update is sent however many entries went, and none when the record had no entry.
    if (removed && ProgressSink())
        ProgressSink()->Update();
}

LONG ServerListRequest::GetCount()
{
    CriticalSectionLock hold(RequestLock());
    return static_cast<LONG>(entries_.size());
}

HRESULT ServerListRequest::GetServer(LONG position, BSTR* friendlyName, BSTR* udn, IMediaServerEntry** server)
{
    CriticalSectionLock hold(RequestLock());
    // A position outside the list succeeds with the outputs untouched, so callers have to preset
    // them.
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size())
        return S_OK;
    const Entry& entry = entries_[static_cast<std::size_t>(position)];
    if (friendlyName)
        *friendlyName = ResultAnswers::TextOrNull(entry.friendlyName);
    if (udn)
        *udn = ResultAnswers::TextOrNull(entry.udn);
    if (server) {
        *server = nullptr;
        entry.service->GetServer(server);
    }
    return S_OK;
}

// Looks the server up by object identity, not by name. The result is S_OK whether or not it is
// found; outputs that stay untouched are the sign of a miss.
HRESULT ServerListRequest::FindServer(IMediaServerEntry* server, BSTR* friendlyName, BSTR* udn)
{
    CriticalSectionLock hold(RequestLock());
    for (const Entry& entry : entries_) {
        ComPtr<IMediaServerEntry> owner;
        if (FAILED(entry.service->GetServer(owner.GetAddressOf())) || !IsSameObject(owner.Get(), server))
            continue;
        if (friendlyName)
            *friendlyName = ResultAnswers::TextOrNull(entry.friendlyName);
        if (udn)
            *udn = ResultAnswers::TextOrNull(entry.udn);
        return S_OK;
    }
    return S_OK;
}

HRESULT ServerListRequest::StopEvents()
{
    // The clients are collected with references under the lock and unregistered after it, so those
    // calls do not run while the request lock is held.
    std::vector<ComPtr<IUpnpServiceClient>> services;
    {
        CriticalSectionLock hold(RequestLock());
        for (std::size_t index = 0; index < RecordCount(); ++index) {
            if (Record(index).service)
                services.push_back(Record(index).service);
        }
    }
    for (const auto& service : services)
        UnregisterEvents(service.Get());
    return S_OK;
}
