#pragma once
// The completion sink of one CreateObject that a page-script call waits for
// (AsyncWait::PumpUntilDone). The completion comes on the request's thread: OnError
// keeps the request's result, OnCreateObject takes the created object, its id and its
// origin (the client that made it); either marks the sink done and sets its done event,
// which the wait watches beside the thread's messages: an event, unlike a message, cannot
// be taken by a message loop that runs inside the wait. Every other completion is
// ignored. A second completion overwrites the first.
//
// The cancel source is the page's wait context (the frame's progress sink): the wait
// ends when its QueryCancel reports cancel.
// A wait that gave up leaves the sink to whoever still holds it; a late completion
// lands in it and is freed with it.
#include "Lumaro/library/HostInterfaces.h"
#include "idl/UpnpServiceClient.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/Handle.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class ChangeSinkEx final : public ComObject<ContentDirectorySinkDefaults> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY; otherwise S_OK with one reference.
    static HRESULT Create(ChangeSinkEx** sink);

    ChangeSinkEx();

    // Set before waiting; null: the wait can't be cancelled.
    void SetCancelSource(IQueryProgressSink* source);
    // True when the cancel source reports cancel.
    bool IsWaitCancelled();

    bool IsDone() const { return done_.load(); }
    // Set (and left set) once the sink is done.
    HANDLE DoneEvent() const { return doneEvent_.Get(); }
    // The error OnError delivered; S_OK otherwise.
    HRESULT Result() const { return result_.load(); }
    // Hands over what OnCreateObject delivered: the object (null when none came), its id
    // and its origin with a reference (null when the requester was no service client).
    // Any out pointer may be null.
    void TakeCreated(std::unique_ptr<MediaObject>* object, std::wstring* objectId, IUpnpServiceClient** origin);

    HRESULT OnError(IUnknown* requester, HRESULT error) override;
    HRESULT OnCreateObject(IUnknown* requester, const std::wstring& objectId,
                           std::unique_ptr<MediaObject>&& result) override;

private:
    void MarkDone();

    const UniqueHandle doneEvent_;
    std::mutex lock_;
    std::unique_ptr<MediaObject> created_;
    std::wstring createdId_;
    ComPtr<IUpnpServiceClient> origin_;
    ComPtr<IQueryProgressSink> cancelSource_;
    std::atomic<HRESULT> result_{S_OK};
    std::atomic<bool> done_{false};
};
