#pragma once
// One invocation of one UPnP AV action, in any of three roles: a remote client's request
// (the control point writes the request and streams the response in through
// OnResponseData), the in-process server (Invoke without a responder, then Deliver or
// Fail) and the media server answering a peer (Invoke with a responder, which writes the
// SOAP response).
//
// Lifetime: an intrusive, atomic holder count that starts at 0. Every party that keeps
// the action (the control point's request list, the in-process server's queue, the
// response parse job) adds a holder and releases it when done; the release that brings
// the count to 0 destroys the action. A creator that still touches the action after
// handing it on holds a count of its own; one that never handed it on may delete it.
#include "platform/com/ComPtr.h"
#include "platform/kernel/CriticalSection.h"
#include "upnp/soap/SoapPipeStream.h"
#include "upnp/soap/SoapWorkerPool.h"
#include "upnp/soap/UpnpActionTable.h"
#include "upnp/soap/UpnpResponder.h"

#include <atomic>
#include <cstddef>

class SoapResponseHandler;

// The code Fail is given for a response that cannot be read or lacks an argument.
inline constexpr int UpnpUnreadableResponse = -2;

class UpnpAction : public SoapPipeOwner, public SoapJob {
public:
    virtual ~UpnpAction();
    UpnpAction(const UpnpAction&) = delete;
    UpnpAction& operator=(const UpnpAction&) = delete;

    UpnpActionId Id() const { return id_; }
    UpnpServiceIndex Service() const { return service_; }
    const UpnpActionRow& Row() const { return UpnpActionTable::Row(id_); }
    UpnpResponder* Responder() const { return responder_; }
    IUnknown* Requester() const { return requester_.Get(); }
    bool IsStreamed() const { return streamed_; }
    bool ResultStarted() const { return resultStarted_; }

    // Non-zero when the requester gave up (Browse and Search ask their cancel token).
    BOOL IsCancelled() override { return FALSE; }
    // The body, for the in-process and server roles.
    virtual HRESULT Invoke() = 0;
    // Browse, Search and CreateObject begin the response and its Result argument; the
    // others do nothing.
    virtual HRESULT BeginResult() { return S_OK; }
    // Keeps the implementation's service interface of this action's service.
    virtual HRESULT AttachService(IUnknown* implementation) = 0;
    // Keeps the requester and the sink's interface of this action's service.
    virtual HRESULT SetSink(IUnknown* requester, IUnknown* sink) = 0;
    // Reports the UPnP error code to the sink as the HRESULT of its row for this
    // service; -2 and codes without a row give E_FAIL.
    virtual void Fail(int upnpCode) = 0;
    // Hands the out-arguments to the sink's result operation.
    virtual void Deliver() = 0;

    // Server role: the out-arguments through the responder, in table order, skipping the
    // first (the Result the body wrote already) when asked. The first failure is returned.
    HRESULT WriteArguments(bool skipFirst);

    ULONG AddHolder();
    // Destroys the action when the count reaches 0; the count left.
    ULONG ReleaseHolder();
    ULONG Holders() const { return holders_.load(); }

    // The control point passes a 200 answer's body through here. An action that is not
    // streamed gets the whole body with the end flag and is parsed on the calling thread;
    // Browse and Search get it piece by piece and are parsed on the worker pool while it
    // arrives (E_FAIL when the parse cannot be submitted). The caller holds a count.
    HRESULT OnResponseData(const void* bytes, std::size_t count, bool end);
    // True once the parse job of a streamed response was submitted: from then on that
    // job alone completes the action (Deliver or Fail), whatever the caller sees.
    bool ParseStarted() const { return parseStarted_.load(); }
    // Stops a running response parse from any thread: the parse ends in Fail (-2).
    void CancelResponse();
    // The parse job: reads the response pipe, then Deliver or Fail (-2), then releases
    // the holder the parse took.
    void ParseResponse();
    void Run() override { ParseResponse(); }

protected:
    UpnpAction(UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service, bool streamed);
    // The Result's start for the classes that have one: begin-response, then
    // begin-argument "Result".
    HRESULT StartResultArgument();
    // The end of a server-capable body: on success in the server role, begin-response,
    // the out-arguments (when the action has any) and end-response. The first failure
    // is returned; the in-process role returns hr as it is.
    HRESULT Answer(HRESULT hr);
    // The end of a server-role body that writes a Result (Browse, Search, CreateObject):
    // success without a started Result begins an empty one, a failure after the Result
    // started counts as success (its head went out); then end-argument "Result", the
    // out-arguments after it and end-response. The first failure is returned.
    HRESULT FinishResult(HRESULT hr);
    // The local flag the bodies pass to the service: 1 in the in-process role.
    BOOL IsLocalCall() const { return responder_ ? FALSE : TRUE; }

    ComPtr<IUnknown> requester_;

private:
    UpnpResponder* responder_;
    UpnpActionId id_;
    UpnpServiceIndex service_;
    bool resultStarted_ = false;
    bool streamed_;
    SoapPipeStream responsePipe_;
    std::atomic<bool> parseStarted_{false};
    std::atomic<ULONG> holders_{0};
    CriticalSection lock_;
    SoapResponseHandler* currentHandler_ = nullptr;
};

// The HRESULT of a UPnP error code for a service; E_FAIL when the code has no row.
HRESULT UpnpErrorForService(UpnpServiceIndex service, int upnpCode);

// The part shared by the ContentDirectory and ConnectionManager classes: the service
// implementation and the sink of one interface pair.
template <class ServiceInterface, class SinkInterface>
class UpnpServiceAction : public UpnpAction {
public:
    UpnpServiceAction(UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service, bool streamed = false)
            : UpnpAction(responder, id, service, streamed)
    {}

    HRESULT AttachService(IUnknown* implementation) override
    {
        if (!implementation)
            return E_POINTER;
        ComPtr<ServiceInterface> service;
        HRESULT hr =
            implementation->QueryInterface(ServiceInterface::Iid, reinterpret_cast<void**>(service.GetAddressOf()));
        if (SUCCEEDED(hr))
            service_ = std::move(service);
        return hr;
    }

    HRESULT SetSink(IUnknown* requester, IUnknown* sink) override
    {
        requester_ = requester;
        sink_ = nullptr;
        if (!sink)
            return E_POINTER;
        return sink->QueryInterface(SinkInterface::Iid, reinterpret_cast<void**>(sink_.GetAddressOf()));
    }

    void Fail(int upnpCode) override
    {
        if (sink_)
            sink_->OnError(Requester(), UpnpErrorForService(Service(), upnpCode));
    }

protected:
    ComPtr<ServiceInterface> service_;
    ComPtr<SinkInterface> sink_;
};
