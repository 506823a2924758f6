#pragma once
// The main program's one way to media servers. Its worker thread runs the control point
// on the main event chain and keeps the server list: the program's own library first
// (the in-process server, when enabled), then every media server the control point
// announces, except a media server program of this system on this same machine while
// the in-process server stands for it. Requests are started on the UI thread (the
// thread that pumps their windows' messages) and are offered every server that
// arrives while they are pending, and told of each one that leaves.
//
// Readiness: the request operations, the finds and the local lookup fail with
// UPNP_E_MANAGER_NOT_READY until the worker has set up; after Stop they still succeed
// but find no servers. Stop waits for the worker while delivering the messages other
// threads send to the caller, so a worker sending to the caller's windows cannot
// deadlock it. Destroying the manager stops a worker still running; requests that
// outlive it find no servers.
#include "idl/CancelToken.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/MediaDataResult.h"
#include "idl/MediaServerEntry.h"
#include "idl/QuerySink.h"
#include "idl/ResultList.h"
#include "idl/ServerList.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"
#include "upnp/UpnpArgValue.h"
#include "upnp/control/UpnpControlPoint.h"
#include "upnp/manager/InProcessDevice.h"
#include "upnp/manager/LocalServerEntry.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/RemoteRequest.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

class UpnpManager final : private IUpnpDeviceSink {
public:
    // Test seams of the worker's set-up.
    struct Seams {
        // The worker fails to make its main chain.
        bool failChainCreation = false;
        // The worker waits for this event before it sets the ready flag.
        HANDLE holdSetup = nullptr;
        // The device chain's clock (the tick's).
        Clock* deviceClock = nullptr;
    };

    // How the request-start procedure treats a request of RemoteRequest's kind.
    struct RequestStart {
        enum class Offer { Pending, OnlyEntry, None };
        // Attach with these (no attach for the classes that set themselves up).
        bool attach = true;
        UpnpServiceIndex serviceIndex = usiContentDirectory;
        IQuerySink* sink = nullptr;
        ICancelToken* cancel = nullptr;
        Offer offer = Offer::Pending;
        IMediaServerEntry* entry = nullptr;
        // A failed set-up is returned without the result being asked for.
        bool failOnSetup = false;
    };

    // Registers the progress window class (its result ignored) and makes the process's
    // release queue on first use.
    static HRESULT CreateInstance(std::unique_ptr<UpnpManager>* manager);

    UpnpManager();
    ~UpnpManager();
    UpnpManager(const UpnpManager&) = delete;
    UpnpManager& operator=(const UpnpManager&) = delete;

    void SetSeams(const Seams& seams) { seams_ = seams; }

    // Starts the worker; S_OK even when the thread cannot start (WaitReady tells).
    HRESULT Start(const std::wstring& dataFolder, bool enableLocalServer);
    // True when the worker set up or ended within the time; false without a worker.
    bool WaitReady(DWORD milliseconds);
    HRESULT Stop();
    // Nothing before the main chain exists.
    void Suspend();
    void Resume();
    // Every known server is reported gone and a new search goes out, on the worker.
    HRESULT Rescan();
    HRESULT FindServerByName(const wchar_t* name, IMediaServerEntry** entry);
    HRESULT FindServerByUdn(const wchar_t* udn, IMediaServerEntry** entry);
    // Slot 0 of the first entry on this machine; S_OK with nothing when none is.
    HRESULT GetLocalContentDirectory(IUpnpServiceClient** service);
    // The merged media-data records of one media id, its IMediaDataResult in result.
    HRESULT QueryMediaData(const std::wstring& mediaId, IQuerySink* sink, ICancelToken* cancel,
                           IMediaDataResult** result);
    // The objects of the (server unique device name, object id) pairs, in the order
    // given, its IResultList in result.
    HRESULT StartItemsQuery(const std::vector<std::wstring>& udns, const std::vector<std::wstring>& objectIds,
                            IQuerySink* sink, ICancelToken* cancel, IResultList** result);
    // The audio and video entries of the playlist at location, its IResultList in result.
    HRESULT StartRemoteQuery(const std::wstring& location, IQuerySink* sink, ICancelToken* cancel,
                             IResultList** result);
    // The servers offering the service, its IServerList in result.
    HRESULT StartServerList(UpnpServiceIndex serviceIndex, IQuerySink* sink, IServerList** result);
    // A search over every server (or the one given), its ISortedResultList in result.
    HRESULT StartSearch(IMediaServerEntry* server, BOOL allowDuplicates, BOOL resourceKey,
                        std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
                        std::vector<SortCriterion> sortCriteria, IQuerySink* sink, ICancelToken* cancel,
                        ISortedResultList** result);
    // A browse of one container on the given server, its IResultList in result.
    HRESULT StartBrowse(IMediaServerEntry* server, const std::wstring& objectId, BOOL browseChildren,
                        UpnpFilterList filter, std::vector<SortCriterion> sortCriteria, IQuerySink* sink,
                        ICancelToken* cancel, IResultList** result);
    // A new parsing info's ILumaroWebServiceResultParsingInfo (needs no readiness).
    HRESULT CreateWebServiceParserInfo(IUnknown** info);
    // The web-service request: its ISortedResultList in result; with a document pointer
    // given it runs in document mode and hands out its IXMLDOMDocument there.
    HRESULT GetWebServiceResult(const std::wstring& url, BOOL cachable, BOOL asynchronous, IUnknown* parsingInfo,
                                IQuerySink* sink, ICancelToken* cancel, IUnknown** result, IUnknown** document);

    // The request-start procedure: under the manager lock, fails when not ready, makes
    // the request by the factory protocol with args, attaches it (RemoteRequest kinds),
    // runs setup(request), asks it for the result interface, offers it servers, and
    // drops the creation reference.
    template <class Request, class Setup, class... Args>
    HRESULT StartRequest(const RequestStart& start, Setup setup, REFIID resultIid, void** result, Args&&... args);

    // Removes the request from the pending list; nothing when it is not there.
    void RemovePendingRequest(RemoteRequest* request) { core_->RemovePendingRequest(request); }
    const std::shared_ptr<ManagerCore>& Core() const { return core_; }
    // The device chain thread of the in-process server (0 without one).
    DWORD DeviceChainThreadId();

private:
    static DWORD UpnpWorkerThread(void* parameter);
    void WorkerMain();
    void CleanUpWorker();
    void OnDeviceChange(UpnpDevice* device, bool added) override;
    void AddDevice(UpnpDevice* device);
    void RemoveDevice(UpnpDevice* device);
    bool WorkerRunning();

    std::shared_ptr<ManagerCore> core_ = std::make_shared<ManagerCore>();
    // Under the core's lock: false from the stop's taking of the servers on, so that a
    // device the worker reports after it gets no entry that nothing would disconnect.
    bool acceptingServers_ = true;
    std::wstring dataFolder_;
    bool enableLocalServer_ = false;
    Seams seams_;
    UniqueHandle thread_;
    UniqueHandle ready_;
    // Guards the chain, the control point, the timers and the stop request against the
    // worker's set-up and clean-up.
    std::mutex chainLock_;
    std::unique_ptr<EventChain> chain_;
    std::shared_ptr<UpnpControlPoint> controlPoint_;
    std::shared_ptr<TimerMonitor> timers_;
    std::shared_ptr<InProcessDevice> device_;
    ComPtr<LocalServerEntry> localEntry_;
    bool stopRequested_ = false;
};

template <class Request, class Setup, class... Args>
HRESULT UpnpManager::StartRequest(const RequestStart& start, Setup setup, REFIID resultIid, void** result,
                                  Args&&... args)
{
    CriticalSectionLock hold(core_->Lock());
    HRESULT hr = core_->ReadyResult();
    if (FAILED(hr))
        return hr;
    ComPtr<Request> request;
    hr = CreateRequest(request, std::forward<Args>(args)...);
    if (FAILED(hr))
        return hr;
    constexpr bool multiServer = std::is_base_of_v<RemoteRequest, Request>;
    if constexpr (multiServer) {
        if (start.attach)
            request->Attach(core_, start.serviceIndex, start.sink, start.cancel);
    }
    const HRESULT setUp = setup(*request);
    if (start.failOnSetup && FAILED(setUp))
        return setUp;
    hr = request->QueryInterface(resultIid, result);
    if constexpr (multiServer) {
        if (start.offer == RequestStart::Offer::Pending) {
            core_->AddPending(request.Get());
            for (const ComPtr<IMediaServerEntry>& entry : core_->Servers())
                request->AddServer(entry.Get());
        } else if (start.offer == RequestStart::Offer::OnlyEntry) {
            request->AddServer(start.entry);
        }
    }
    return hr;
}
