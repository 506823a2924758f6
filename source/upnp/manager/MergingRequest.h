#pragma once
// What the browse and the search requests share: the ContentDirectory action on each
// server, asked page by page, its answers merged into one live list on the UI thread,
// and the refresh of a server that announces a change.
//
// Pages: each action asks for kPageSize objects from where the server's last page ended;
// a full page that leaves more to come (by the server's TotalMatches, or when it gives
// none) asks for the next one, until the server has given kMaxKeptPerServer objects.
// Objects beyond what a page asked for, or beyond that cap, are dropped and end the
// server's part at once, so a server that ignores the requested count cannot fill the
// list. Only the last page removes what is left of an earlier answer.
//
// Answers arrive on SOAP workers, the device chain thread and the UPnP worker through
// a RemoteResultList per action, which forwards them through a forwarder that drops
// them once the request has gone; they only queue a node (record, object or none, done)
// and, for the answer itself, store its counts under the request lock before the done
// node is queued, so the total is right by the time the UI thread marks the record
// finished. The UI thread drains the queue on WM_USER: an object is merged, a done node
// removes what is left of the record's earlier answer and finishes the record, and a
// node without object or done flag (the server left) removes the record's entries.
//
// Refresh: an update event only notes which server is due and when, under a small lock of
// its own, then posts WM_USER + 2. (The receivers run under the client's lock, and the UI
// thread calls the client with the request lock held, so the request lock is not taken
// there.) On the UI thread the first event of a burst notes
// its tick; while less than 30 s have passed since then, each event restarts the
// record's 2-s timer (id 1000 + record index). When it fires, the record's old action
// is detached and the server asked again; the old entries stay until the new answer
// has merged over them.
#include "upnp/manager/MergedResultList.h"
#include "upnp/manager/NotificationQueue.h"
#include "upnp/manager/RemoteRequest.h"
#include "upnp/manager/RemoteResultList.h"

#include <mutex>
#include <vector>

struct BrowseRecord final : ServiceRecord {
    ULONG updateId = 0;
    ULONG totalMatches = 0;
    ULONG numberReturned = 0;
    // Counts the actions started on the record; nodes of an earlier one are dropped.
    ULONG generation = 0;
    // The starting index of the page under way, the objects it gave and the objects
    // every page of the answer gave.
    ULONG pageStart = 0;
    ULONG pageObjects = 0;
    ULONG kept = 0;
    bool refreshArmed = false;
    ULONGLONG burstTick = 0;
    ComPtr<RemoteResultList> resultList;
};

class ResultSinkForwarder;

class MergingRequest : public RemoteRequest {
public:
    static constexpr UINT_PTR kRefreshTimerBase = 1000;
    static constexpr UINT kRefreshDelay = 2000;
    static constexpr ULONGLONG kRefreshBurstLimit = 30000;
    static constexpr ULONG kPageSize = 200;
    static constexpr ULONG kMaxKeptPerServer = 10000;

    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override;
    HRESULT ServerRemoved(LONG recordIndex) override;
    HRESULT ContainerUpdateIDs(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count) override;

    void OnMessage(UINT index, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR timerId) override;

protected:
    // The target server (none: every server); with one, the records of other servers
    // finish at once.
    MergingRequest(MergedResultList::Options options, IMediaServerEntry* target);
    ~MergingRequest() override;

    void Detaching() override;

    // The class's action on the client for one page, its answers to list.
    virtual HRESULT StartAction(IContentDirectoryClient* client, RemoteResultList* list, ULONG startingIndex,
                                ULONG requestedCount) = 0;
    // Whether an update event from client with these pairs asks for a refresh.
    virtual bool WantsRefresh(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count) = 0;

    std::unique_ptr<ServiceRecord> MakeRecord() override { return std::make_unique<BrowseRecord>(); }
    void StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service) override;

    // Stores an answer's counts, then queues its done node.
    HRESULT Answered(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId);
    bool FromTarget(IUnknown* client);

    // The face operations, under the request lock.
    LONG EntryCount();
    LONG TotalMatches();
    HRESULT EntryTitle(LONG position, BSTR* title);
    HRESULT EntrySortKey(LONG position, LONG keyIndex, BSTR* key);
    HRESULT EntryProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value);
    HRESULT EntryItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin);
    HRESULT RefreshService(IUnknown* service);
    LONG Busy();

private:
    struct Node {
        std::size_t record = 0;
        ULONG generation = 0;
        std::unique_ptr<MediaObject> object;
        bool done = false;
    };

    BrowseRecord& RecordAt(std::size_t index) { return static_cast<BrowseRecord&>(Record(index)); }
    void FinishRecord(std::size_t index);
    // Whether the record's last full page leaves more to ask for.
    bool HasNextPage(const BrowseRecord& record) const;
    void Handle(Node node);
    void ScheduleDueRefreshes();
    // Under the request lock: the rule for one event of the record.
    void ScheduleRefresh(std::size_t index, ULONGLONG tick);
    void RefreshRecord(std::size_t index);

    // What the actions' result lists forward to: it lets go of the request when the
    // request goes, so an action still in flight never keeps it alive.
    ComPtr<ResultSinkForwarder> forwarder_;
    // An update event waiting for the UI thread: the client's identity, only compared.
    struct DueEvent {
        IUnknown* client;
        ULONGLONG tick;
    };

    MergedResultList list_;
    ComPtr<IMediaServerEntry> target_;
    std::mutex dueLock_;
    std::vector<DueEvent> due_;
    NotificationQueue<Node> queue_;
};
