#pragma once
// The base of the manager's requests that run one ContentDirectory operation on several
// servers at once. A request takes servers on as they arrive (AddServer: a record for
// the entry's service at the request's service index, then the class's StartOnServer),
// drops them when they leave (RemoveServer, then ServerRemoved after the manager lock is
// released) and counts the servers still outstanding: the progress sink hears Started
// when the first is taken on and Finished when the last one is finished, with the
// request lock held, on whichever thread got there. Cancel finishes every server and
// takes no further one.
//
// Requests are created on the UI thread by CreateRequest, each with a hidden progress
// window through which the classes hand results to that thread. The last Release
// unhooks the event forwarder, then destroys the window, then the class's part, then
// the base's: the entries, the entry in the manager's pending list, the records, the
// token and the sink.
//
// A request holds the manager's core from Attach until it is destroyed, so it may
// outlive the manager. The receivers registered with the servers' ContentDirectory
// clients are small forwarders that let go of the request when it goes, so a client
// never keeps a request alive.
#include "idl/CancelToken.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/ContentDirectoryEvents.h"
#include "idl/ContentDirectorySink.h"
#include "idl/MediaServerEntry.h"
#include "idl/QuerySink.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <atomic>
#include <memory>
#include <vector>

// An action a request has outstanding on a server; Cancel stops it.
struct IRequestAction : IUnknown {
    static constexpr GUID Iid = MakeGuid("B1D0F3C2-6A4E-4F58-9C21-7E3A5D8B0F64");
    virtual HRESULT Cancel() = 0;
};

// Told, after the manager lock is released, which record a leaving server closed.
struct IServerRemovalTarget : IUnknown {
    static constexpr GUID Iid = MakeGuid("5E2C8A17-93D4-4B6F-A0E1-C4F7B2D95A38");
    virtual HRESULT ServerRemoved(LONG recordIndex) = 0;
};

// One server taken on; the classes derive their own records from it.
struct ServiceRecord {
    virtual ~ServiceRecord() = default;

    ComPtr<IUpnpServiceClient> service;
    bool finished = false;
    bool active = true;
    ComPtr<IRequestAction> action;
    ComPtr<IUnknown> auxiliary;
};

class RequestEventForwarder;

class RemoteRequest : public ComObject<IServerRemovalTarget, ContentDirectorySinkDefaults, IContentDirectoryEvents>,
                      public IProgressWindowSink {
public:
    ULONG AddRef() override;
    // The last release destroys the window, then the object.
    ULONG Release() override;

    // Stores the four; the sink and token replace earlier ones.
    void Attach(std::shared_ptr<ManagerCore> owner, UpnpServiceIndex serviceIndex, IQuerySink* sink,
                ICancelToken* cancel);

    // Called with the manager lock held.
    virtual void AddServer(IMediaServerEntry* entry);
    // The target (with a reference) and the closed record's index when the request held
    // the entry; else no target and -1. Called with the manager lock held.
    virtual void RemoveServer(IMediaServerEntry* entry, IServerRemovalTarget** target, LONG* recordIndex);

    // The first record that is active and not finished; false when there is none.
    bool FindPending(std::size_t* recordIndex);
    // Finishes every server, stops their outstanding actions and takes no further server.
    HRESULT Cancel();
    // Keeps an object of the caller's for the class's use (one reference, replacing).
    HRESULT SetListener(IUnknown* listener);

    // IServerRemovalTarget: the base does nothing.
    HRESULT ServerRemoved(LONG) override { return S_OK; }

    // IContentDirectorySink: a failure finishes its server; the results are the classes'
    // (the other outcomes keep the defaults).
    HRESULT OnError(IUnknown* requester, HRESULT error) override { return ServerFinished(requester, error); }
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&&) override { return E_NOTIMPL; }

    // IContentDirectoryEvents: the classes' handlers.
    HRESULT SystemUpdateID(IContentDirectoryClient*, ULONG) override { return S_OK; }
    HRESULT ContainerUpdateIDs(IContentDirectoryClient*, const ContainerUpdatePair*, ULONG) override { return S_OK; }
    HRESULT TransferIDs(IContentDirectoryClient*, const ULONG*, ULONG) override { return S_OK; }

    // IProgressWindowSink: OnTimer does nothing in any request.
    void OnMessage(UINT, WPARAM, LPARAM) override {}
    void OnTimer(UINT_PTR) override {}

    HWND Window() const { return window_; }

protected:
    RemoteRequest();
    ~RemoteRequest() override;

    // Called by the last release before anything is destroyed: a class lets go of what
    // still calls into it from other threads.
    virtual void Detaching() {}
    // The class's work on a newly taken server, under the request lock.
    virtual void StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service) = 0;
    // A new record for the service; the classes give their own kind.
    virtual std::unique_ptr<ServiceRecord> MakeRecord() { return std::make_unique<ServiceRecord>(); }
    std::size_t AddServerRecord(IUpnpServiceClient* service);

    // The completion of a server's action: its first unfinished record with that service
    // is finished once; a second completion counts nothing.
    HRESULT ServerFinished(IUnknown* service, HRESULT result);
    // One server less outstanding; Finished when none is left. Under the request lock.
    void FinishServer();
    // One server more outstanding; Started when none was. Under the request lock.
    void ReopenServer();
    // The first record with that service (COM identity), or -1. Under the request lock.
    long FindRecord(IUnknown* service, bool activeOnly);
    bool IsClosed() const { return closed_; }
    // Takes the request's event receiver off the service's ContentDirectory client.
    void UnregisterEvents(IUpnpServiceClient* service);

    CriticalSection& RequestLock() { return lock_; }
    ServiceRecord& Record(std::size_t index) { return *records_[index]; }
    std::size_t RecordCount() const { return records_.size(); }
    ICancelToken* CancelToken() const { return cancel_.Get(); }
    IQuerySink* ProgressSink() const { return sink_.Get(); }
    IUnknown* Listener() const { return listener_.Get(); }
    const std::shared_ptr<ManagerCore>& Owner() const { return owner_; }

private:
    template <class Request>
    friend HRESULT CreateWindowFor(Request& request);

    void RegisterEvents(IUpnpServiceClient* service);

    std::atomic<ULONG> references_{0};
    HWND window_ = nullptr;
    CriticalSection lock_;
    std::shared_ptr<ManagerCore> owner_;
    UpnpServiceIndex serviceIndex_ = static_cast<UpnpServiceIndex>(-1);
    ComPtr<IQuerySink> sink_;
    ComPtr<ICancelToken> cancel_;
    ComPtr<IUnknown> listener_;
    ComPtr<RequestEventForwarder> events_;
    std::vector<std::unique_ptr<ServiceRecord>> records_;
    std::vector<ComPtr<IMediaServerEntry>> servers_;
    ULONG outstanding_ = 0;
    bool closed_ = false;
};

// A request class with its result face: answers the face's interface and forwards its
// IUnknown operations to the request (Base, a RemoteRequest kind).
template <class ResultFace, class Base = RemoteRequest>
class RemoteRequestWith : public Base, public ResultFace {
public:
    using Base::Base;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == ResultFace::Iid) {
            *object = static_cast<ResultFace*>(this);
            AddRef();
            return S_OK;
        }
        return Base::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
};

template <class Request>
HRESULT CreateWindowFor(Request& request)
{
    return ProgressWindow::Create(&request, &request.window_);
}

// The factory protocol: the object is made with one reference and its window created on
// the calling thread; E_OUTOFMEMORY when it cannot be made, E_FAIL (and nothing left)
// when the window cannot.
template <class Request, class... Args>
HRESULT CreateRequest(ComPtr<Request>& request, Args&&... args)
{
    ComPtr<Request> made = MakeComObject<Request>(std::forward<Args>(args)...);
    if (!made)
        return E_OUTOFMEMORY;
    if (FAILED(CreateWindowFor(*made)))
        return E_FAIL;
    request = std::move(made);
    return S_OK;
}
