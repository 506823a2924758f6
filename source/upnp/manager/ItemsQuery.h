#pragma once
// The items query (the manager's StartItemsQuery): one object per (server unique
// device name, object id) pair, fetched with Browse(BrowseMetadata) in batches of at
// most 50; the next batch goes out once every request of the current one has answered.
// The list keeps the requested order with unanswered objects missing: an answered
// pair is inserted at the number of pairs requested before it that have answered. A
// listener offering IItemsQueryEvents hears OnEntryLoaded(position, requested index)
// instead of OnItemInserted. Answers reach the UI thread through the request's queue.
//
// Lock order: the pump holds the request lock while it finds servers, which takes the
// manager lock, the reverse of the usual order. That is safe only because nothing calls
// into an items query while holding the manager lock; keep it so.
#include "common/ReleaseQueue.h"
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "idl/ResultList.h"
#include "idl/ResultListEvents.h"
#include "platform/com/ComObject.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/NotificationQueue.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultRecord.h"
#include "upnp/manager/ResultSinkForwarder.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <memory>
#include <string>
#include <vector>

class ItemsQuery final : public ComObject<IResultList, ContentDirectorySinkDefaults>, public IProgressWindowSink {
public:
    static constexpr std::size_t kBatchSize = 50;

    ItemsQuery();
    ~ItemsQuery() override;

    HRESULT OpenWindow();
    // Keeps the pairs and starts the first batch; Started when nothing was outstanding.
    HRESULT Setup(std::shared_ptr<ManagerCore> manager, const std::vector<std::wstring>& udns,
                  const std::vector<std::wstring>& objectIds, IQuerySink* sink, ICancelToken* cancel);

    HRESULT SetListener(IUnknown* listener) override;
    LONG GetCount() override;
    HRESULT GetTitle(LONG position, BSTR* title) override;
    HRESULT GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin) override;
    HRESULT Refresh(IUnknown*) override { return S_OK; }
    // Finishes the query and starts nothing more.
    HRESULT Cancel() override;
    LONG IsBusy() override;

    HRESULT OnError(IUnknown*, HRESULT) override { return RequestAnswered(); }
    HRESULT OnBrowse(IUnknown*, ULONG, ULONG, ULONG) override { return RequestAnswered(); }
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override;

    void OnMessage(UINT index, WPARAM, LPARAM) override;
    void OnTimer(UINT_PTR) override {}

private:
    struct Pair {
        std::wstring udn;
        std::wstring objectId;
        std::size_t requestedIndex;
    };
    struct Node {
        ComPtr<IUpnpServiceClient> service;
        std::unique_ptr<MediaObject> object;
    };

    HRESULT RequestAnswered();
    // Under the request lock.
    void Pump();
    bool StartBrowse(const Pair& pair);
    void Finish();
    void Place(Node node);

    HWND window_ = nullptr;
    CriticalSection lock_;
    std::shared_ptr<ManagerCore> manager_;
    ComPtr<IQuerySink> sink_;
    ComPtr<ICancelToken> cancel_;
    ComPtr<IResultListEvents> listener_;
    ComPtr<IItemsQueryEvents> itemsListener_;
    ComPtr<ResultSinkForwarder> forwarder_;
    ULONG outstanding_ = 0;
    // In requested order, and the unanswered ones sorted by device name, then object id.
    std::vector<Pair> requested_;
    std::vector<Pair> unanswered_;
    // Per requested index: where its object goes when it arrives.
    std::vector<std::size_t> insertAt_;
    std::size_t cursor_ = 0;
    std::size_t inFlight_ = 0;
    std::unique_ptr<ReleasableArray<ResultRecord>> results_ = std::make_unique<ReleasableArray<ResultRecord>>();
    NotificationQueue<Node> queue_;
};

inline HRESULT CreateWindowFor(ItemsQuery& query)
{
    return query.OpenWindow();
}
